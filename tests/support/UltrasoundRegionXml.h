#pragma once

// Ultrasound images in the XML form DCMTK's xml2dcm reads: a region item, and a whole 8-bit
// monochrome image with its regions.

#include <string>

namespace kytest {

/// The corners, spatial format, physical units and deltas of one region; the deltas as xml2dcm
/// is to read them.
struct UltrasoundRegionText {
    int x0, y0, x1, y1, format, unitsX, unitsY;
    std::string deltaX, deltaY;
};

inline std::string ultrasoundRegionXml(const UltrasoundRegionText& r) {
    const auto us = [](const char* tag, int value) {
        return std::string("<element tag=\"") + tag + "\" vr=\"US\">" + std::to_string(value) + "</element>";
    };
    const auto fd = [](const char* tag, const std::string& value) {
        return std::string("<element tag=\"") + tag + "\" vr=\"FD\">" + value + "</element>";
    };
    return "<item>" + us("0018,6012", r.format) + us("0018,6018", r.x0) + us("0018,601a", r.y0) +
           us("0018,601c", r.x1) + us("0018,601e", r.y1) + us("0018,6024", r.unitsX) +
           us("0018,6026", r.unitsY) + fd("0018,602c", r.deltaX) + fd("0018,602e", r.deltaY) + "</item>";
}

/// The identity and picture of an ultrasound image; no pixel data when pixelsBase64 is empty.
struct UltrasoundImageText {
    std::string sop, study, series, seriesNumber;
    int columns, rows;
    std::string pixelsBase64;
};

inline std::string ultrasoundImageXml(const UltrasoundImageText& image, const std::string& regionItems) {
    const auto element = [](const char* tag, const char* vr, const std::string& value) {
        return std::string("<element tag=\"") + tag + "\" vr=\"" + vr + "\">" + value + "</element>\n";
    };
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<file-format>\n"
        "<meta-header xfer=\"1.2.840.10008.1.2.1\" name=\"Little Endian Explicit\"></meta-header>\n"
        "<data-set xfer=\"1.2.840.10008.1.2.1\">\n";
    xml +=
        element("0008,0016", "UI", "1.2.840.10008.5.1.4.1.1.6.1") + element("0008,0018", "UI", image.sop) +
        element("0008,0060", "CS", "US") + "<sequence tag=\"0018,6011\" vr=\"SQ\">" + regionItems +
        "</sequence>\n" + element("0020,000d", "UI", image.study) + element("0020,000e", "UI", image.series) +
        element("0020,0011", "IS", image.seriesNumber) + element("0020,0013", "IS", "1") +
        element("0028,0002", "US", "1") + element("0028,0004", "CS", "MONOCHROME2") +
        element("0028,0010", "US", std::to_string(image.rows)) +
        element("0028,0011", "US", std::to_string(image.columns)) + element("0028,0100", "US", "8") +
        element("0028,0101", "US", "8") + element("0028,0102", "US", "7") + element("0028,0103", "US", "0");
    if (!image.pixelsBase64.empty())
        xml +=
            "<element tag=\"7fe0,0010\" vr=\"OB\" binary=\"base64\">" + image.pixelsBase64 + "</element>\n";
    return xml + "</data-set>\n</file-format>\n";
}

} // namespace kytest
