#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace util {
class SyncDataBuffer;
}

/// One overlay plane: a one-bit graphic with its place on the image (origin in the DICOM sense,
/// first pixel row 1, column 1; right and bottom exclusive), its kind, texts and colours.
class ImageOverlay {
public:
    /// Planes above this many bits get no bit array: a 65535 × 65535 header must not allocate
    /// half a gigabyte.
    static constexpr std::uint64_t kMaxPlaneBits = std::uint64_t{8192} * 8192;

    ImageOverlay();
    virtual ~ImageOverlay();
    ImageOverlay(const ImageOverlay&) = delete;
    ImageOverlay& operator=(const ImageOverlay&) = delete;

    /// Sets the plane up from its type text ("G" graphics, "R" region of interest), origin,
    /// size and bits (null: a zeroed plane). bitsLength is how many bytes bits holds: shorter
    /// data is copied as far as it goes and the rest of the plane is zero. Always true.
    bool setup(const std::string& type, int originColumn, int originRow, int columns, int rows,
               const std::uint8_t* bits, std::size_t bitsLength);
    /// Empty texts, kind and rectangle 0, no plane, white, grey value -1.
    void clear();
    void copyFrom(const ImageOverlay& other);
    std::unique_ptr<ImageOverlay> clone() const;

    /// The plane's bytes (bit n mod 8 of byte n / 8 is pixel n = row × columns + column), null
    /// without a plane.
    std::uint8_t* getBits() const;
    /// Bytes of a plane of that many bits: whole 32-bit words.
    static std::size_t planeBytes(int rows, int columns);

    void setColor(int red, int green, int blue);
    void setGrayValue(int value) { m_grayValue = value; }

    int kind() const { return m_kind; }
    int left() const { return m_left; }
    int top() const { return m_top; }
    int right() const { return m_right; }
    int bottom() const { return m_bottom; }
    int rows() const { return m_bottom - m_top; }
    int columns() const { return m_right - m_left; }
    int grayValue() const { return m_grayValue; }
    /// COLORREF layout: red in the low byte.
    std::uint32_t color() const { return m_color; }
    const std::string& description() const { return m_description; }
    const std::string& label() const { return m_label; }
    const std::string& activationLayer() const { return m_activationLayer; }
    void setDescription(std::string text) { m_description = std::move(text); }
    void setLabel(std::string text) { m_label = std::move(text); }
    void setActivationLayer(std::string text) { m_activationLayer = std::move(text); }

private:
    int m_kind = 0;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    std::unique_ptr<util::SyncDataBuffer> m_bits;
    std::string m_description;
    std::string m_label;
    std::string m_activationLayer;
    int m_grayValue = -1;
    std::uint32_t m_color = 0xFFFFFF;
};
