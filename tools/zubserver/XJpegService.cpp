// The xJpeg thumbnail service: a GET on the server's path with "?xJpeg&..." answers the JPEG
// rendition kept as <data>/xjpeg/<sopIUID>.jpg, 400 with a text for a request it cannot
// read and 500 with a text when it holds no such image.
#include <fstream>
#include <sstream>

#include "ZubServer.h"

namespace zub {

namespace {

bool isUid(const std::string& value) {
    if (value.empty() || value.size() > 64)
        return false;
    for (char c : value)
        if (c != '.' && (c < '0' || c > '9'))
            return false;
    return true;
}

} // namespace

Answer serveXJpeg(const ServerOptions& options, bool xJpeg,
                  const std::multimap<std::string, std::string>& query) {
    if (!xJpeg)
        return {400, "text/plain", "unknown service"};
    const auto sop = query.find("sopIUID");
    if (sop == query.end() || !isUid(sop->second))
        return {400, "text/plain", "bad sopIUID"};
    std::ifstream file(options.dataFolder + "xjpeg/" + sop->second + ".jpg", std::ios::binary);
    if (!file)
        return {500, "text/plain", "no image " + sop->second};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return {200, "image/jpeg", bytes.str()};
}

} // namespace zub
