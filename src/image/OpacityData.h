#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SFElementSet;

/// A look-up table from stored pixel values to output values: a modality LUT, one of the VOI
/// LUTs of an image, or the LUT the image server sends with an image. The table has 2^bits
/// entries indexed by the input value, one byte each up to 8 bits, else one 16-bit value each.
class OpacityData {
public:
    OpacityData() = default;
    virtual ~OpacityData() = default;
    OpacityData(const OpacityData&) = delete;
    OpacityData& operator=(const OpacityData&) = delete;

    /// Builds the table from LUT Data (unsigned 16-bit little-endian entries; data holding fewer
    /// than two bytes per entry is read one byte per entry). False for an entry count or bits
    /// of 0, bits above 16, or too little data.
    bool build(int entryCount, int firstMapped, int bits, const std::uint8_t* data, std::size_t length,
               const std::string& explanation);
    /// The data entry that input j maps to, before scaling, limited to 2^bits - 1.
    std::uint16_t entryValue(int j) const;
    /// An 8-bit value: entry v of a byte table, the low byte of entry v × count / 256 of a
    /// 16-bit table; 0 for other bits.
    std::uint8_t lookup8(std::uint8_t v) const;
    /// v of an input of inputBits: entry v when the bits are the table's (v limited to the
    /// table), else entry (count - 1) × v / m rescaled to m × entry / count, m = 2^inputBits - 1.
    std::uint16_t lookup16(std::uint16_t v, int inputBits) const;
    /// The data entry of an input value counted as the DICOM standard counts it: the first
    /// mapped value signed when signedFirst (inputs that can be negative, such as rescaled CT
    /// values), and inputs of any size, clamped to the first or last entry.
    std::uint16_t lookupValue(int value, bool signedFirst) const;
    void clear();
    std::unique_ptr<OpacityData> clone() const;

    const std::string& getExplanation() const { return m_explanation; }
    int getKind() const { return m_kind; }
    int getEntryCount() const { return m_entryCount; }
    int getBits() const { return m_bits; }
    int getFirstMapped() const { return m_firstMapped; }
    double getScale() const { return m_scale; }
    /// The table bytes: 2^bits entries of 1 byte (bits up to 8) or 2 bytes.
    const std::vector<std::uint8_t>& getTable() const { return m_table; }
    /// Table entry j (a byte or a 16-bit value by the bits); 0 outside the table.
    std::uint16_t tableEntry(int j) const;

    /// The window last used with this LUT, kept by the image record.
    bool hasRememberedWindow() const { return m_windowRemembered; }
    double getRememberedCenter() const { return m_rememberedCenter; }
    double getRememberedWidth() const { return m_rememberedWidth; }
    void rememberWindow(double center, double width);

private:
    std::uint16_t dataEntry(int index) const;

    std::string m_explanation;
    int m_kind = 0;
    int m_entryCount = 0;
    int m_bits = 0;
    int m_firstMapped = 0;
    double m_scale = 1.0;
    std::vector<std::uint8_t> m_table;
    // The data entries in data order, limited to 2^bits - 1: what lookupValue reads.
    std::vector<std::uint16_t> m_entries;
    bool m_windowRemembered = false;
    double m_rememberedCenter = 0;
    double m_rememberedWidth = 0;
    // Where build reads the LUT Data from; valid only during build.
    const std::uint8_t* m_data = nullptr;
    std::size_t m_dataLength = 0;
};

/// The VOI LUTs of an image; with owns set the list deletes them.
class OpacityList : public std::vector<OpacityData*> {
public:
    explicit OpacityList(bool owns) : m_owns(owns) {}
    virtual ~OpacityList();
    OpacityList(const OpacityList&) = delete;
    OpacityList& operator=(const OpacityList&) = delete;
    /// An owning list of clones, in order.
    std::unique_ptr<OpacityList> clone() const;
    bool owns() const { return m_owns; }

private:
    bool m_owns;
};

/// The control record kept beside an image's VOI LUT list: the chosen entry plus one, a window
/// mode and a saved flag, and three pairs of window values. The image record gives them their
/// meaning.
class CVoilutCntrl {
public:
    virtual ~CVoilutCntrl() = default;
    std::unique_ptr<CVoilutCntrl> clone() const { return std::make_unique<CVoilutCntrl>(*this); }

    int chosenPlusOne = 0;
    int windowMode = 0;
    int saved = 0;
    double values[6] = {0, 0, 0, 0, 0, 0};
};

/// The LUT of one item of a Modality LUT Sequence or VOI LUT Sequence; null when the item has no
/// usable LUT Descriptor (at least 6 bytes) and LUT Data.
std::unique_ptr<OpacityData> makeLutFromItem(const SFElementSet& item);
/// The 256-entry 8-bit LUT of the image server's LUT record; null when it is too short.
std::unique_ptr<OpacityData> makeLutFromRecord(const std::uint8_t* bytes, std::size_t length);
