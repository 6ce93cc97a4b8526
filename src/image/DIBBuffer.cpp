/*
 * Keeps a bitmap's description and its pixel rows, and moves pixels between those rows and outside
 * buffers, a drawing context or a .bmp file. The constructor settles the format, stride and
 * description but makes no rows. getBitmap, createDc and copyPixelsFrom make them on first need,
 * while fill, copyPixelsTo and saveBmp return false until they exist. DIBDC pairs such a buffer
 * with one Dc that paints straight into its rows.
 */
#include "image/DIBBuffer.h"

#include <algorithm>
#include <cstring>

#include "core/system/SyncDataBuffer.h"
#include "image/BitmapInfo.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Dc.h"

namespace {

/// No bitmap of the program comes near this; it keeps stride × height far inside an int.
constexpr std::int64_t kMaxBitmapBytes = std::int64_t{1} << 30;

} // namespace

DIBBuffer::DIBBuffer(int width, int height, int bitsPerSample, int samplesPerPixel,
                     const platform::gfx::RGBQUAD* colourTable)
    : m_width(width), m_height(height), m_samplesPerPixel(samplesPerPixel), m_bitsPerSample(bitsPerSample),
      m_colourTable(colourTable) {
    // A depth above 16 is taken as bits per pixel and replaces the sample count passed in: 24
    // becomes 3 samples of 8 bits. The stride and description below rely on the adjusted members.
    if (m_bitsPerSample > 16) {
        m_samplesPerPixel = m_bitsPerSample / 8;
        m_bitsPerSample = 8;
    }
    if (m_bitsPerSample == 1) {
        // Eight pixels a byte, most significant bit leftmost, rows in whole 32-bit words.
        m_stride = static_cast<int>((std::int64_t{std::max(m_width, 0)} + 31) / 32 * 4);
    } else {
        // Both forms round up to 4 bytes: 5 pixels of three 8-bit samples take 15 bytes and get
        // 16; 5 single 16-bit samples take 10 and get (5 + 1) / 2 * 4 = 12.
        m_stride = m_bitsPerSample <= 8 ? (m_width * m_samplesPerPixel + 3) / 4 * 4
                                        : (m_width * m_samplesPerPixel + 1) / 2 * 4;
    }
    m_info = createBitmapInfo(m_width, m_height, m_bitsPerSample, m_samplesPerPixel, colourTable, false);
}

DIBBuffer::~DIBBuffer() = default;

// Rows are made once and never resized afterwards, so pointers handed out by getBitmap or held by
// a Dc stay valid for the buffer's lifetime.
bool DIBBuffer::allocate() {
    if (!m_pixels.empty())
        return true;
    // Multiplied in 64 bits, so that an oversized bitmap is caught by the limit instead of
    // wrapping around an int first.
    const std::int64_t bytes = std::int64_t{m_stride} * m_height;
    if (m_width <= 0 || m_height <= 0 || bytes <= 0 || bytes > kMaxBitmapBytes)
        return false;
    m_pixels.assign(static_cast<std::size_t>(bytes), 0);
    return true;
}

// Taken from the description, which counts whole pixels; m_bitsPerSample is 8 for a 24-bit bitmap,
// where this gives 3.
int DIBBuffer::pixelBytes() const {
    return m_info->bmiHeader.biBitCount / 8;
}

std::uint8_t* DIBBuffer::getBitmap() {
    return allocate() ? m_pixels.data() : nullptr;
}

// The Dc gets a bare pointer to the rows, so the buffer must outlive it. The depth is tested
// first, and a depth that cannot be painted allocates nothing.
std::unique_ptr<platform::gfx::Dc> DIBBuffer::createDc() {
    const int bits = m_info->bmiHeader.biBitCount;
    if ((bits != 8 && bits != 16 && bits != 24) || !allocate())
        return nullptr;
    return platform::gfx::createDibDc({m_pixels.data(), m_width, m_height, m_stride, bits});
}

bool DIBBuffer::fill(std::uint8_t value) {
    if (!m_info || m_pixels.empty())
        return false;
    // Covers the padding at the end of the rows as well as the pixels.
    std::fill(m_pixels.begin(), m_pixels.end(), value);
    return true;
}

bool DIBBuffer::copyPixelsFrom(const std::uint8_t* bytes, bool dibRows) {
    if (!m_info || bytes == nullptr || !allocate())
        return false;
    // Reads stride × height bytes, so the source must have this buffer's own row padding.
    if (dibRows) {
        std::memcpy(m_pixels.data(), bytes, m_pixels.size());
        return true;
    }
    const int bpp = pixelBytes();
    // Packed input has no padding, so its rows advance by rowBytes while the output advances by
    // the stride: for 24 bits and a width of 5, 15 against 16.
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(bpp);
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* in = bytes + static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* out =
            m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_stride);
        if (bpp == 3) {
            for (int x = 0; x < m_width; ++x) {
                // Red and blue change places, as the rows hold blue first.
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        } else {
            std::memcpy(out, in, rowBytes);
        }
    }
    return true;
}

bool DIBBuffer::copyPixelsTo(util::SyncDataBuffer* target, bool dibRows, const platform::gfx::Rect& rect) {
    if (target == nullptr || !m_info || m_pixels.empty())
        return false;
    // With no rectangle the layouts agree, so one copy takes the rows, padding included.
    if (dibRows && rect.isEmpty()) {
        target->resize(static_cast<int>(m_pixels.size()), true);
        std::memcpy(target->getData(), m_pixels.data(), m_pixels.size());
        return true;
    }
    platform::gfx::Rect box{0, 0, m_width, m_height};
    if (!rect.isEmpty())
        box = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, m_width),
               std::min(rect.bottom, m_height)};
    // A rectangle wholly outside the bitmap turns inside out when clipped: on a width of 8, left
    // 12 and right 20 become 12 and 8. The limit at 0 makes that an empty copy.
    const int width = std::max(0, box.right - box.left), rows = std::max(0, box.bottom - box.top);
    const int bpp = pixelBytes();
    const int packed = width * bpp;
    // Padding follows the clipped width, not the buffer's stride: 3 pixels of 16 bits need 6 bytes
    // and get 8.
    const int rowBytes = !dibRows ? packed : bpp == 2 ? (width + 1) / 2 * 4 : (packed + 3) / 4 * 4;
    target->resize(rowBytes * rows, true);
    std::uint8_t* out = target->getData();
    // Without target memory the call succeeds only if there was nothing to copy.
    if (out == nullptr)
        return rows == 0 || width == 0;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* in = m_pixels.data() + static_cast<std::size_t>(box.top + y) * m_stride +
                                 static_cast<std::size_t>(box.left) * bpp;
        std::uint8_t* line = out + static_cast<std::size_t>(y) * rowBytes;
        if (bpp == 3) {
            for (int x = 0; x < width; ++x) {
                line[3 * x] = in[3 * x + 2];
                line[3 * x + 1] = in[3 * x + 1];
                line[3 * x + 2] = in[3 * x];
            }
        } else {
            std::memcpy(line, in, static_cast<std::size_t>(packed));
        }
    }
    return true;
}

bool DIBBuffer::saveBmp(const std::string& path, unsigned mode, platform::SaveFlush flush) const {
    if (!m_info || m_pixels.empty())
        return false;
    const platform::gfx::BITMAPINFOHEADER& header = m_info->bmiHeader;
    const auto* colours = reinterpret_cast<const std::uint8_t*>(m_info->bmiColors);
    // The colour table goes in as raw bytes, four for each of the biClrUsed entries. An empty
    // encoding means failure, and then no file is written.
    const std::vector<std::uint8_t> bytes =
        platform::gfx::encodeBmp(header, {colours, 4 * static_cast<std::size_t>(header.biClrUsed)}, m_pixels,
                                 static_cast<std::size_t>(m_stride));
    return !bytes.empty() && platform::gfx::saveBmpFile(path, bytes, mode, flush);
}

DIBDC::DIBDC(int width, int height, int bitsPerSample, int samplesPerPixel,
             const platform::gfx::RGBQUAD* colourTable)
    : m_buffer(width, height, bitsPerSample, samplesPerPixel, colourTable) {}

DIBDC::~DIBDC() {
    // The Dc paints into the buffer's rows: it goes first.
    m_dc.reset();
}

// Repeated calls keep the first Dc; after a failure m_dc is still null, so a later call tries
// again.
bool DIBDC::create(platform::gfx::Dc*) {
    if (!m_dc)
        m_dc = m_buffer.createDc();
    return m_dc != nullptr;
}
