// The report preview page: a GET on the server's path with "?reportPreview&no=<number>" answers
// a small HTML page naming the report, with a picture ("?reportPicture") and a script that
// tries to open another window, as report pages of hospital systems do.
#include <string>

#include "ZubServer.h"
#include "core/text/TextUtil.h"

namespace zub {

namespace {

/// A 4 x 2 24-bit BMP: red, green, blue and white on top, black below.
std::string picture() {
    const unsigned char bmp[] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2,
                                 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 // bottom row first: black
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 // top row: red, green, blue, white (BGR)
                                 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    return std::string(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

} // namespace

Answer serveReportPreview(const std::multimap<std::string, std::string>& query) {
    if (query.count("reportPicture") != 0) {
        return {200, "image/bmp", picture()};
    }
    const auto number = query.find("no");
    if (query.count("reportPreview") == 0 || number == query.end() || number->second.empty()) {
        return {400, "text/plain", "bad report request"};
    }
    const std::string shown = util::xmlEscape(number->second);
    return {200, "text/html; charset=utf-8",
            "<html><head><title>Report " + shown +
                "</title></head><body>"
                "<h1>Report " +
                shown +
                "</h1>"
                "<p>Findings: no acute abnormality.</p>"
                "<img src=\"?reportPicture\" width=\"4\" height=\"2\">"
                "<script>window.open('popup.html', 'report');</script>"
                "<a href=\"http://example.invalid/elsewhere.html\">elsewhere</a>"
                "</body></html>"};
}

} // namespace zub
