/*
 * Gives tests two helpers: one counts an image's distinct colours, so drawn content can be told
 * from a blank picture, the other creates the screenshot folder and returns the file path.
 */
#include "Screenshots.h"

#include <QImage>
#include <filesystem>
#include <set>

namespace kytest {

std::size_t countColours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

std::string screenshotPath(const std::string& name) {
    const std::string folder = std::string(KY_BINARY_DIR) + "/screenshots/";
    std::filesystem::create_directories(folder);
    return folder + name + ".png";
}

} // namespace kytest
