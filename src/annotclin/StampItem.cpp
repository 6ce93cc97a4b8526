/*
 * Keeps a one-bit picture, converts it to and from hexadecimal text, and draws it in a chosen
 * colour. setSize has to come first, because fromHexText and setPixel only fill rows that already
 * exist. Drawing goes through pictureIn, which keeps the last coloured bitmap. The methods that
 * change the bits clear m_pictureValid, so the next draw builds the bitmap again.
 */
#include "annotclin/StampItem.h"

#include <algorithm>
#include <cstring>

#include "annot/DrawPrimitives.h"
#include "image/DIBBuffer.h"

namespace gfx = platform::gfx;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
/// The colour of a stamp drawn without a rectangle.
constexpr gfx::ColorRef kNaturalColour = gfx::makeRgb(255, 255, 255);
/// The renderer's default interpolation.
constexpr int kDefaultQuality = 1;

/// The value of an upper-case hexadecimal digit; anything else counts as 0.
std::uint8_t nibble(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return 0;
}

gfx::RGBQUAD quadOf(gfx::ColorRef colour) {
    // RGBQUAD stores blue first, then green and red, with a reserved byte last.
    return {static_cast<std::uint8_t>(gfx::blueOf(colour)), static_cast<std::uint8_t>(gfx::greenOf(colour)),
            static_cast<std::uint8_t>(gfx::redOf(colour)), 0};
}

} // namespace

StampItem::StampItem() = default;
StampItem::~StampItem() = default;

std::size_t StampItem::strideFor(int width) {
    // Width 32 gives 31 / 32 * 4 + 4 = 4 bytes and width 33 gives 8. The guard is needed because a
    // width of 0 or less would wrap around in the unsigned subtraction.
    return width <= 0 ? 0 : (static_cast<std::size_t>(width) - 1) / 32 * 4 + 4;
}

bool StampItem::setSize(int width, int height) {
    // The old state is dropped before the check, so a refused size also loses the former picture.
    m_bits.clear();
    m_width = m_height = m_stride = 0;
    m_pictureValid = false;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    m_width = width;
    m_height = height;
    m_stride = static_cast<int>(strideFor(width));
    m_bits.assign(static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(m_height), 0);
    return true;
}

std::string StampItem::toHexText() const {
    std::string text;
    text.reserve(m_bits.size() * 2);
    for (const std::uint8_t byte : m_bits) {
        // The high half of the byte comes first, the order in which fromHexText puts the pairs
        // together; 0xA5 becomes "A5".
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0F]);
    }
    return text;
}

bool StampItem::fromHexText(std::string_view text) {
    // Surplus characters at the end are ignored. The check comes before any write, so a text that
    // is too short leaves the bits as they were.
    if (m_bits.empty() || text.size() / 2 < m_bits.size()) {
        return false;
    }
    for (std::size_t i = 0; i < m_bits.size(); ++i) {
        m_bits[i] = static_cast<std::uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
    }
    m_pictureValid = false;
    return true;
}

std::unique_ptr<StampItem> StampItem::clone() const {
    // The bitmap and its colour are not copied; the clone makes its own at its first draw.
    auto copy = std::make_unique<StampItem>();
    copy->m_width = m_width;
    copy->m_stride = m_stride;
    copy->m_height = m_height;
    copy->m_bits = m_bits;
    return copy;
}

void StampItem::setPixel(int x, int y, bool on) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    std::uint8_t& byte = m_bits[static_cast<std::size_t>(y) * m_stride + static_cast<std::size_t>(x) / 8];
    // The leftmost pixel is the top bit: x = 10 lies in byte 1 with mask 0x80 >> 2 = 0x20.
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
    m_pictureValid = false;
}

const gfx::Bitmap* StampItem::pictureIn(gfx::ColorRef colour) {
    if (m_pictureValid && m_pictureColour == colour) {
        return &m_picture;
    }
    // Clear bits pick palette entry 0 and set bits entry 1.
    m_palette[0] = quadOf(contrastColor(colour));
    m_palette[1] = quadOf(colour);
    m_dib = std::make_unique<DIBBuffer>(m_width, m_height, 1, 1, m_palette);
    std::uint8_t* rows = m_dib->getBitmap();
    // The rows are copied as one block, so both sides must have the same stride; a difference
    // would shift the rows or overrun the buffer.
    if (!rows || static_cast<std::size_t>(m_dib->stride()) != static_cast<std::size_t>(m_stride)) {
        m_dib.reset();
        return nullptr;
    }
    std::memcpy(rows, m_bits.data(), m_bits.size());
    m_picture = pictureOfDib(*m_dib);
    if (m_picture.isNull()) {
        return nullptr;
    }
    m_pictureColour = colour;
    m_pictureValid = true;
    return &m_picture;
}

bool StampItem::draw(gfx::Dc* dc, const gfx::Rect& box, int angle, gfx::Point centre, gfx::ColorRef colour,
                     bool handles) {
    if (m_bits.empty() || m_width <= 0 || m_height <= 0) {
        return false;
    }
    if (box.isEmpty()) {
        // The second call gets a box of at least 1 by 1, so it cannot come back to this branch.
        return draw(dc, {0, 0, m_width, m_height}, 0, {m_width / 2, m_height / 2}, kNaturalColour, false);
    }
    const gfx::Bitmap* picture = pictureIn(colour);
    if (!picture) {
        return false;
    }
    drawBitmapPicture(dc, *picture, box, angle, &centre, handles, kDefaultQuality);
    return true;
}
