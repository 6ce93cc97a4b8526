/*
 * Finds the bytes of one frame among the fragments of the pixel data element. It tries the simple
 * layouts first, one fragment per frame and then a single frame over all fragments, and searches
 * for codestream starts only when neither fits. The result points either into the element or into
 * the caller's joined buffer, so both must outlive its use.
 */
#include "image/PixelFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/Tags.h"

namespace {

/// True when the fragment begins a JPEG, JPEG-LS or JPEG 2000 codestream (or a JP2 file).
bool startsCodestream(const SFElementOBOW::FrameData& f) {
    const std::uint8_t* b = f.bytes.get();
    if (b == nullptr || f.length < 4) {
        return false;
    }
    // A JP2 file opens with a signature box of 12 bytes, whose big-endian length is these four
    // bytes.
    static const std::uint8_t jp2[] = {0, 0, 0, 0x0C};
    return (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) || (b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF) ||
           std::memcmp(b, jp2, sizeof jp2) == 0;
}

bool join(const SFElementOBOW& pixels, std::size_t first, std::size_t end, std::vector<std::uint8_t>& joined,
          const std::uint8_t*& data, std::size_t& length) {
    // A single fragment is returned without copying, and joined keeps whatever it held before.
    if (end == first + 1) {
        const auto* f = pixels.getFragment(first);
        data = f->bytes.get();
        length = f->length;
        return data != nullptr;
    }
    joined.clear();
    for (std::size_t i = first; i < end; ++i) {
        const auto* f = pixels.getFragment(i);
        if (f->bytes == nullptr) {
            return false;
        }
        joined.insert(joined.end(), f->bytes.get(), f->bytes.get() + f->length);
    }
    data = joined.data();
    length = joined.size();
    return !joined.empty();
}

} // namespace

bool getFramePixelData(const SFDicomFile& file, int frame, std::vector<std::uint8_t>& joined,
                       const std::uint8_t*& data, std::size_t& length) {
    const auto* pixels = dynamic_cast<const SFElementOBOW*>(file.getElement(tags::kPixelData));
    if (pixels == nullptr || frame < 0 || pixels->getFragmentCount() == 0) {
        return false;
    }
    const std::size_t fragments = pixels->getFragmentCount();
    const auto index = static_cast<std::size_t>(frame);
    // Text that does not parse gives 0 from atoi and counts as one frame.
    const int frames = std::max(1, std::atoi(file.getTrimmedString(tags::kNumberOfFrames).c_str()));
    if (file.getCompressionType() <= 0 || fragments == static_cast<std::size_t>(frames)) {
        return index < fragments && join(*pixels, index, index + 1, joined, data, length);
    }
    if (frames == 1) {
        return index == 0 && join(*pixels, 0, fragments, joined, data, length);
    }
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < fragments; ++i) {
        if (startsCodestream(*pixels->getFragment(i))) {
            starts.push_back(i);
        }
    }
    // The starts must account for exactly the declared frames, beginning at fragment 0; otherwise
    // no frame is returned, as fragments could be assigned to the wrong one. With 3 frames, 5
    // fragments and starts 0, 2 and 3, frame 1 is fragment 2 alone and frame 2 joins fragments 3
    // and 4.
    if (starts.size() != static_cast<std::size_t>(frames) || starts.front() != 0 || index >= starts.size()) {
        return false;
    }
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : fragments;
    return join(*pixels, starts[index], end, joined, data, length);
}
