/*
 * Reads binary PGM and PPM pictures and measures how far two of them differ.
 */
#include "support/PnmPicture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace kytest {

PnmPicture readPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    PnmPicture p;
    in >> magic >> p.width >> p.height >> maxValue;
    // Exactly one whitespace byte ends the header; skipping more could swallow pixels that look
    // like whitespace.
    in.get();
    p.channels = magic == "P6" ? 3 : 1;
    p.pixels.resize(static_cast<std::size_t>(p.width * p.height * p.channels));
    in.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
    // A file with too few pixel bytes fails the read and gives the empty picture.
    return in ? p : PnmPicture{};
}

int maxDifference(const PnmPicture& a, const PnmPicture& b) {
    // 8-bit samples differ by at most 255, so 1000 cannot be mistaken for a real difference.
    if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.pixels.empty() ||
        a.pixels.size() != b.pixels.size())
        return 1000;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int{a.pixels[i]} - int{b.pixels[i]}));
    return worst;
}

} // namespace kytest
