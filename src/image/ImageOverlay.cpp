/*
 * Builds, copies and resets a one-bit overlay plane. setup starts from clear, records kind and
 * rectangle, then allocates a word-aligned buffer and copies in the bits the caller has; getBits
 * hands out that buffer, which the overlay keeps owning. clone goes through copyFrom, so a new
 * field has to be added to both copyFrom and clear.
 */
#include "image/ImageOverlay.h"

#include <algorithm>
#include <cstring>

#include "core/system/SyncDataBuffer.h"

// Defined here, not in the header, because deleting the buffer through unique_ptr needs the
// complete SyncDataBuffer type, which the header only forward-declares.
ImageOverlay::ImageOverlay() = default;
ImageOverlay::~ImageOverlay() = default;

std::size_t ImageOverlay::planeBytes(int rows, int columns) {
    const std::int64_t bits = static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(columns);
    if (bits <= 0) {
        return 4; // the formula's value for an empty plane: one word
    }
    // Rounds up to whole words: 32 bits give 31 / 32 * 4 + 4 = 4 bytes, 33 bits give 8.
    return static_cast<std::size_t>((bits - 1) / 32) * 4 + 4;
}

bool ImageOverlay::setup(const std::string& type, int originColumn, int originRow, int columns, int rows,
                         const std::uint8_t* bits, std::size_t bitsLength) {
    clear();
    if (type == "R") {
        m_kind = 1;
    }
    m_left = originColumn;
    m_top = originRow;
    m_right = originColumn + columns;
    m_bottom = originRow + rows;
    const std::int64_t planeBits = static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(columns);
    // The rectangle is already set at this point, so an oversized plane still reports its place
    // but getBits gives null. The negative test comes first because the cast would turn a negative
    // product into a huge one.
    if (planeBits < 0 || static_cast<std::uint64_t>(planeBits) > kMaxPlaneBits) {
        return true;
    }
    const std::size_t size = planeBytes(rows, columns);
    m_bits = std::make_unique<util::SyncDataBuffer>();
    m_bits->resize(static_cast<int>(size), true);
    if (bits != nullptr && m_bits->getData() != nullptr) {
        std::memcpy(m_bits->getData(), bits, std::min(size, bitsLength));
    }
    return true;
}

void ImageOverlay::clear() {
    m_activationLayer.clear();
    m_description.clear();
    m_label.clear();
    m_kind = 0;
    m_left = m_top = m_right = m_bottom = 0;
    m_bits.reset();
    m_color = 0xFFFFFF;
    m_grayValue = -1;
}

void ImageOverlay::copyFrom(const ImageOverlay& other) {
    // Without this test, clear would wipe the source before it is read.
    if (&other == this) {
        return;
    }
    clear();
    m_activationLayer = other.m_activationLayer;
    m_kind = other.m_kind;
    m_left = other.m_left;
    m_top = other.m_top;
    m_right = other.m_right;
    m_bottom = other.m_bottom;
    if (other.m_bits) {
        m_bits = std::make_unique<util::SyncDataBuffer>();
        m_bits->assign(*other.m_bits);
    }
    m_description = other.m_description;
    m_label = other.m_label;
    m_grayValue = other.m_grayValue;
    m_color = other.m_color;
}

std::unique_ptr<ImageOverlay> ImageOverlay::clone() const {
    auto copy = std::make_unique<ImageOverlay>();
    copy->copyFrom(*this);
    return copy;
}

std::uint8_t* ImageOverlay::getBits() const {
    return m_bits && m_bits->getCount() > 0 ? m_bits->getData() : nullptr;
}

void ImageOverlay::setColor(int red, int green, int blue) {
    // Values are masked, not clamped, so 256 becomes 0. Red 255, green 128, blue 0 pack to
    // 0x0080FF.
    m_color = static_cast<std::uint32_t>(red & 0xFF) | static_cast<std::uint32_t>(green & 0xFF) << 8 |
              static_cast<std::uint32_t>(blue & 0xFF) << 16;
}
