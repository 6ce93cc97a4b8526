/*
 * Makes small media inputs for tests: a PDF assembled as text with its own cross-reference table,
 * and an MPEG-2 stream produced by running ffmpeg.
 */
#include "support/MediaFixtures.h"

#include "support/TestSupport.h"

#include <cstdio>
#include <vector>

namespace mediafix {

std::string makePdfBytes(int widthPt, int heightPt) {
    // The width is halved in integers: a page 101 points wide gets a box of 50.
    const std::string content =
        "0 0 0 rg 0 0 " + std::to_string(widthPt / 2) + " " + std::to_string(heightPt) + " re f\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(widthPt) + " " +
            std::to_string(heightPt) + "] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 4; ++i) {
        // The cross-reference table needs the byte position of each object, so it is noted just
        // before the object is appended.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Five entries: the mandatory free entry 0 and the four objects.
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    char line[32];
    for (size_t offset : offsets) {
        // PDF requires entries of exactly 20 bytes, so the space before the newline must stay.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

bool makeMpegStream(const std::string& path, int width, int height, int frames) {
    // At 25 frames a second, 50 frames make two seconds; -y overwrites an existing file.
    const auto r =
        kytest::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25",
                     "-frames:v", std::to_string(frames), "-c:v", "mpeg2video", "-f", "mpeg", path});
    return r.exitCode == 0;
}

} // namespace mediafix
