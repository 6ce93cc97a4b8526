// The derived buffers of a pixel image: the filtered pixels, the zoom cache and the secondary
// (fitted) image.

#include "core/system/BufferPtr.h"
#include "image/ImageFilter.h"
#include "image/Resample.h"
#include "image/ZubImageT.h"

// Derives three buffers from an image's stored pixels: a filtered copy, a zoom cache and a
// secondary fitted image. Choosing a filter only records it; the filtering runs when the non-raw
// pixels are next asked for, and both builders can draw their source from there. They then share
// one resampling helper, which locks source and target for the length of the call.
bool ZubImage::setFilter(int filter) {
    if (m_filterType == filter)
        return false;
    m_filterType = filter;
    return true;
}

template <typename T> util::IBufferObject* ZubImageT<T>::pixelBuffer(bool raw) {
    if (!m_pixels || m_pixels->getCount() == 0)
        return nullptr;
    if (raw)
        return m_pixels.get();
    // The two fields differ after a filter change, so the work is done once per change and later
    // calls reuse the result.
    if (m_filterType != m_filteredWith) {
        if (m_filterType == 0) {
            m_filteredWith = 0;
            m_filtered.reset();
        } else {
            // The old buffer is taken out of the member and put back only on success. After a
            // failure the member is empty, so the last line hands out the unfiltered pixels, and
            // the next call tries again while the types still differ.
            std::unique_ptr<util::IBufferObject> filtered = std::move(m_filtered);
            if (!filtered)
                filtered = newBuffer(0);
            filtered->resize(m_pixels->getCount() / sizeof(T));
            bool done = false;
            {
                util::BufferPtr<T> from(m_pixels.get());
                util::BufferPtr<T> to(filtered.get());
                done = from.get() && to.get() &&
                       filterImage(from.get(), to.get(), m_width, m_height, m_samplesPerPixel, m_filterType);
            }
            if (done) {
                m_filtered = std::move(filtered);
                m_filteredWith = m_filterType;
            }
        }
    }
    return m_filtered && m_filteredWith != 0 ? m_filtered.get() : m_pixels.get();
}

namespace {

template <typename T>
bool resampleInto(util::IBufferObject* source, int width, int height, int sourcePitch,
                  util::IBufferObject& target, double zoom, int outWidth, int outHeight, int samples,
                  int type) {
    util::BufferPtr<T> from(source);
    util::BufferPtr<T> to(&target);
    if (from.get() == nullptr || to.get() == nullptr)
        return false;
    // The target pitch repeats the formula the callers size the buffer with; the two must change
    // together, or rows would run past its end.
    return resampleImage(from.get(), width, height, sourcePitch, zoom, to.get(), 0, 0, outWidth, outHeight,
                         (samples * outWidth + 3) / 4 * 4, samples, type, false);
}

} // namespace

template <typename T> bool ZubImageT<T>::buildZoomCache(double zoom, int width, int height, int type) {
    if (!m_pixels)
        return false;
    util::IBufferObject* source = pixelBuffer(false);
    {
        util::BufferPtr<T> check(source);
        if (check.get() == nullptr)
            return false;
    }
    if (!m_zoom)
        m_zoom = newBuffer(0);
    if (width != m_zoomWidth || height != m_zoomHeight) {
        // Rows are padded to a multiple of four samples, not bytes: 5 pixels of 3 samples give 15,
        // rounded up to 16.
        const int pitch = (m_samplesPerPixel * width + 3) / 4 * 4;
        // Widened before multiplying: 60000 rows of pitch 40000 make 2,400,000,000, too large for
        // a 32-bit int.
        const std::int64_t count = std::int64_t{height} * pitch;
        if (width <= 0 || height <= 0 || count <= 0)
            return false;
        m_zoom->resize(static_cast<std::size_t>(count));
        m_zoomWidth = width;
        m_zoomHeight = height;
        resampleInto<T>(source, m_width, m_height, bytesPerRow(), *m_zoom, zoom, width, height,
                        m_samplesPerPixel, type);
    }
    m_zoomValid = true;
    return true;
}

// Resamples on every successful call, whatever the previous size, unlike the zoom cache.
template <typename T> bool ZubImageT<T>::buildSecondary(double zoom, int width, int height, int type) {
    if (!m_pixels)
        return false;
    // The 8-bit kind fits its raw pixels, the 16-bit kinds their filtered ones.
    util::IBufferObject* source = sizeof(T) == 1 ? m_pixels.get() : pixelBuffer(false);
    {
        util::BufferPtr<T> check(source);
        if (check.get() == nullptr)
            return false;
    }
    const int pitch = (m_samplesPerPixel * width + 3) / 4 * 4;
    const std::int64_t count = std::int64_t{height} * pitch;
    if (width <= 0 || height <= 0 || count <= 0)
        return false;
    if (!m_secondary)
        m_secondary = newBuffer(static_cast<std::size_t>(count));
    else
        m_secondary->resize(static_cast<std::size_t>(count));
    m_secondary->setTag(1);
    resampleInto<T>(source, m_width, m_height, bytesPerRow(), *m_secondary, zoom, width, height,
                    m_samplesPerPixel, type);
    return true;
}

#define KY_ZOOM(T)                                                                                           \
    template util::IBufferObject* ZubImageT<T>::pixelBuffer(bool);                                           \
    template bool ZubImageT<T>::buildZoomCache(double, int, int, int);                                       \
    template bool ZubImageT<T>::buildSecondary(double, int, int, int);
// The template bodies live in this source file, so a further sample type needs its own line here
// to link.
KY_ZOOM(std::uint8_t)
KY_ZOOM(std::int16_t)
KY_ZOOM(std::uint16_t)
#undef KY_ZOOM
