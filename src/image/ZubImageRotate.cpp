// Turning and mirroring the stored pixels in place.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/system/BufferPtr.h"
#include "image/ZubImageT.h"
#include "image/internal/PixelTurn.h"

void ZubImage::flip(bool horizontal, bool vertical) {
    // Inequality acts as exclusive or: flipping twice in one direction clears the flag again.
    m_flippedH = m_flippedH != horizontal;
    m_flippedV = m_flippedV != vertical;
    // Both flips together equal a half turn, and a vertical flip equals a half turn followed by a
    // mirroring of the columns.
    if (horizontal && vertical)
        flipRotate(180, false);
    else if (horizontal)
        flipRotate(0, true);
    else if (vertical)
        flipRotate(180, true);
}

// Turns by a multiple of 90 degrees, then mirrors if asked. Half turns and mirroring swap pixels
// in place, as do quarter turns of a square; other quarter turns change the row length and need a
// copy. Unsupported angles return without a change.
template <typename T> void ZubImageT<T>::flipRotate(int angle, bool mirror) {
    if (!m_pixels || (angle == 0 && !mirror) || (angle != 0 && angle != 90 && angle != 180 && angle != 270))
        return;
    const int spp = m_samplesPerPixel;
    const std::size_t pitch = static_cast<std::size_t>(bytesPerRow());
    if (angle == 0 || angle == 180) {
        util::BufferPtr<T> locked(m_pixels.get());
        T* p = locked.get();
        if (p == nullptr || locked.count() < pitch * static_cast<std::size_t>(m_height))
            return;
        auto row = [&](int y) { return p + static_cast<std::size_t>(y) * pitch; };
        auto swapPixels = [&](T* a, T* b) { std::swap_ranges(a, a + spp, b); };
        if (angle == 0) {
            for (int y = 0; y < m_height; ++y)
                for (int x = 0; x < m_width / 2; ++x)
                    swapPixels(row(y) + x * spp, row(y) + (m_width - 1 - x) * spp);
        } else if (mirror) {
            // Whole rows change places, padding included; the middle row of an odd height stays.
            for (int y = 0; y < m_height / 2; ++y)
                std::swap_ranges(row(y), row(y) + pitch, row(m_height - 1 - y));
        } else {
            for (int y = 0; y < m_height / 2; ++y)
                for (int x = 0; x < m_width; ++x)
                    swapPixels(row(y) + x * spp, row(m_height - 1 - y) + (m_width - 1 - x) * spp);
            // The middle row is its own partner and is reversed within itself. With height 5, rows
            // 0 and 4 and rows 1 and 3 are exchanged, then row 2 is reversed up to half its width,
            // since going further would undo the swaps.
            if (m_height % 2 == 1)
                for (int x = 0; x < m_width / 2; ++x)
                    swapPixels(row(m_height / 2) + x * spp, row(m_height / 2) + (m_width - 1 - x) * spp);
        }
        return;
    }
    const int w = m_width, h = m_height;
    // New rows hold h pixels, padded to a multiple of 4 elements: h 101 with one sample gives 104.
    const std::size_t newPitch = static_cast<std::size_t>((spp * h + 3) / 4 * 4);
    if (w == h) {
        // A square keeps its rows: turned in place, without a second copy of the pixels.
        util::BufferPtr<T> locked(m_pixels.get());
        if (locked.get() == nullptr || locked.count() < pitch * static_cast<std::size_t>(h))
            return;
        // Supplies the sample count as a compile-time constant, which the turning templates need
        // as an argument.
        image_internal::withTurnSamples(spp, [&](auto samples) {
            image_internal::turnSquareInPlace<T, samples()>(locked.get(), pitch, w, angle, mirror);
        });
        dropDerivedBuffers();
        return;
    }
    // Otherwise through a copy of the pixels; the old height becomes the width.
    std::vector<T> copy;
    {
        util::BufferPtr<T> locked(m_pixels.get());
        if (locked.get() == nullptr || locked.count() < pitch * static_cast<std::size_t>(m_height))
            return;
        copy.assign(locked.get(), locked.get() + pitch * static_cast<std::size_t>(m_height));
    }
    m_pixels->resize(static_cast<std::size_t>(w) * newPitch);
    // Locked anew after the resize, so no pointer taken before it is used for writing.
    util::BufferPtr<T> locked(m_pixels.get());
    T* out = locked.get();
    if (out == nullptr || locked.count() < static_cast<std::size_t>(w) * newPitch)
        return;
    image_internal::withTurnSamples(spp, [&](auto samples) {
        using Pixel = image_internal::TurnPixel<T, samples()>;
        image_internal::turnQuarterTiled<T, samples()>(
            copy.data(), pitch, w, h, out, newPitch, angle, mirror,
            [](T* target, const T* source) { Pixel::load(source).store(target); });
    });
    // Swapped only once the pixels are turned, so the early returns above leave width and height
    // as they were.
    std::swap(m_width, m_height);
    dropDerivedBuffers();
}

template void ZubImageT<std::uint8_t>::flipRotate(int, bool);
template void ZubImageT<std::int16_t>::flipRotate(int, bool);
template void ZubImageT<std::uint16_t>::flipRotate(int, bool);
