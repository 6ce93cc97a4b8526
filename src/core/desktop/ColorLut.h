#pragma once

#include <array>
#include <cstdint>
#include <memory>

/// One colour of a colour look-up table, in the byte order of a bitmap colour table.
struct ColorLutEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

/// A palette of 256 colours that an 8-bit image can hold; its reversed view serves inverted
/// display.
class ColorLut {
public:
    static constexpr int kEntryCount = 256;
    using Entries = std::array<ColorLutEntry, kEntryCount>;

    ColorLut() = default;
    explicit ColorLut(const Entries& entries) : m_entries(entries) {}

    /// Entry index of the table as stored, or of its reversed view (entry j of the view is
    /// stored entry 255 - j). Entry 0 is the start of all 256 entries. The reversed view is
    /// made at its first use and kept, so the stored entries must be complete by then. The
    /// index is not tested: the caller keeps it within 0 to 255.
    ColorLutEntry* getEntry(int index, bool reversed);

    /// Whether the reversed view has been made.
    bool hasReversedView() const { return m_reversed != nullptr; }

private:
    Entries m_entries{};
    std::unique_ptr<Entries> m_reversed;
};
