// The stored forms of the base fields: INI section keys, XML elements and presentation-state
// graphic and text items.
#include <cctype>
#include <cmath>
#include <limits>

#include "annot/AntObject.h"
#include "annot/HandleCode.h"
#include "core/files/LogWriter.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "dicom/Tags.h"

namespace gfx = platform::gfx;
using geometry::roundToInt;

namespace {

constexpr gfx::ColorRef kWhite = gfx::makeRgb(255, 255, 255);
// Captions are stored with a mark in place of a line break or tab; escapeCaption and
// unescapeCaption must use the same marks, or saved captions stop reading back.
constexpr const char* kLineBreakMark = "%CR%";
constexpr const char* kTabMark = "%TAB%";
/// Number of Graphic Points is an unsigned 16-bit value.
constexpr std::size_t kMaxGraphicPoints = 0xFFFF;

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// string is not replaced again. The searched string must not be empty, since an empty one is found
// at any position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Without a logger the warning is dropped and the caller carries on with its corrected value.
void warn(const std::string& text) {
    if (LogWriter* log = IniFile::logger()) {
        log->write(LOG_WARNING, text, "AntObject");
    }
}

bool hasResultOffset(gfx::Point offset) {
    return offset.x != 0 || offset.y != 0;
}

} // namespace

// Turns a caption into a single-line INI value: "a\r\nb" becomes a%CR%b, because the carriage
// return is skipped and the line feed alone yields the mark.
std::string AntObject::escapeCaption(const std::string& caption) {
    std::string out;
    out.reserve(caption.size());
    for (const char c : caption) {
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            out += kLineBreakMark;
        } else if (c == '\t') {
            out += kTabMark;
        } else {
            out += c;
        }
    }
    // The settings reader drops the blanks before a value and one pair of quotes around it:
    // such a caption is written quoted, so that it reads back as typed.
    const bool leadingBlank = !out.empty() && std::isspace(static_cast<unsigned char>(out.front()));
    // Two characters are needed for a pair; a lone quote is both front and back of the string and
    // must not count as one.
    const bool quoted = out.size() >= 2 && out.front() == '"' && out.back() == '"';
    if (leadingBlank || quoted) {
        out = '"' + out + '"';
    }
    return out;
}

// Only the marks are turned back here. The added quotes are already gone, because the settings
// reader strips them.
std::string AntObject::unescapeCaption(const std::string& stored) {
    std::string out = stored;
    replaceAll(out, kLineBreakMark, "\n");
    replaceAll(out, kTabMark, "\t");
    return out;
}

// Cuts a point list to the number of points a handle code can name: parts run from 0 to kMaxPart,
// hence the one added to the limit. Returns true when points were dropped.
bool AntObject::limitPointList(std::vector<gfx::Point>& points, const std::string& section) {
    const std::size_t max = std::size_t{handle::kMaxPart} + 1;
    if (points.size() <= max) {
        return false;
    }
    // Logged before the resize, while the list still has its original size to report.
    warn("[" + section + "] holds " + std::to_string(points.size()) + " points; the first " +
         std::to_string(max) + " are kept");
    points.resize(max);
    return true;
}

// Reads a zoom factor that must be finite and above zero, because addGraphic and addTextGraphic
// divide by m_rate. A missing key gives 1 without a warning; "0", a negative or a non-finite value
// gives 1 with one.
double AntObject::readRate(const IniFile& ini, const std::string& section, const char* key) {
    const double rate = ini.getDouble(section, key, 1.0);
    if (std::isfinite(rate) && rate > 0) {
        return rate;
    }
    warn("[" + section + "] " + key + "=" + ini.getString(section, key, "") + " is no zoom; 1 is used");
    return 1.0;
}

// Writes the base fields under the keys loadIni reads. The result offset, caption and fill are
// written only when set, and loadIni's defaults stand for the absent keys.
void AntObject::saveIni(IniFile& ini, const std::string& section) const {
    ini.setDouble(section, "RATE", m_rate);
    ini.setDouble(section, "JSCALE", m_jscale);
    // The key tells how the pair is meant: RESULTPOINT, together with RESULTLEAVE, is the text's
    // own position, while RESULTPOS is a shift from its usual place.
    if (hasResultOffset(m_resultOffset)) {
        if (m_resultLeave) {
            ini.setBool(section, "RESULTLEAVE", true);
            ini.setPoint(section, "RESULTPOINT", m_resultOffset);
        } else {
            ini.setPoint(section, "RESULTPOS", m_resultOffset);
        }
    }
    ini.setColor(section, "COLOR", m_color);
    ini.setColor(section, "QLV_COLOR", m_qlvColor);
    ini.setInt(section, "DRAWTYPE", m_drawType);
    ini.setInt(section, "LINEWIDTH", m_lineWidth);
    ini.setDouble(section, "W_RATE", m_wRate);
    ini.setInt(section, "FONTSIZE", m_fontSize);
    ini.setDouble(section, "F_RATE", m_fRate);
    if (!m_caption.empty()) {
        ini.setValue(section, "CAPTION", escapeCaption(m_caption));
    }
    if (m_fill) {
        ini.setBool(section, "FILL", true);
    }
    ini.setPoint(section, "OBJ_CENTER", getCenterInt());
    // The angle is stored in whole degrees, so 12.6 is written as 13 and comes back as 13.
    ini.setInt(section, "OBJ_DEGREE", roundToInt(m_degree));
    ini.setValue(section, "USERID", m_userId);
    ini.setInt(section, "UNIT_DISTANCE", m_unitDistance);
    ini.setInt(section, "UNIT_AREA", m_unitArea);
}

// Fills the base fields from a section, with a default for each absent key. It reports success
// even for an empty section; unusable numbers are replaced and logged instead of stopping the
// load.
bool AntObject::loadIni(IniFile& ini, const std::string& section) {
    m_rate = readRate(ini, section, "RATE");
    m_jscale = ini.getDouble(section, "JSCALE", 0);
    // Zero is accepted here, unlike in readRate; only infinities and NaN are replaced.
    if (!std::isfinite(m_jscale)) {
        warn("[" + section + "] JSCALE=" + ini.getString(section, "JSCALE", "") + " is no scale; 0 is used");
        m_jscale = 0;
    }
    // The flag has to be read first, because it selects the key that holds the offset.
    m_resultLeave = ini.getBool(section, "RESULTLEAVE", false);
    m_resultOffset = ini.getPoint(section, m_resultLeave ? "RESULTPOINT" : "RESULTPOS", {0, 0});
    m_color = ini.getColor(section, "COLOR", kWhite);
    // The default is the colour read just above, so a section without QLV_COLOR uses its COLOR for
    // both fields.
    m_qlvColor = ini.getColor(section, "QLV_COLOR", m_color);
    m_drawType = ini.getInt(section, "DRAWTYPE", plain);
    m_lineWidth = ini.getInt(section, "LINEWIDTH", 1);
    m_wRate = readRate(ini, section, "W_RATE");
    m_fontSize = ini.getInt(section, "FONTSIZE", 120);
    m_fRate = readRate(ini, section, "F_RATE");
    std::string caption = ini.getValue(section, "CAPTION", "");
    // TEXT is a second key for the caption, used when CAPTION is absent or empty. Saving writes
    // CAPTION, so such a section moves to that key.
    if (caption.empty()) {
        caption = ini.getValue(section, "TEXT", "");
    }
    m_caption = unescapeCaption(caption);
    m_fill = ini.getBool(section, "FILL", false);
    setCenter(ini.getPoint(section, "OBJ_CENTER", {0, 0}));
    setDegree(ini.getDouble(section, "OBJ_DEGREE", 0));
    m_unitDistance = ini.getInt(section, "UNIT_DISTANCE", 0);
    m_unitArea = ini.getInt(section, "UNIT_AREA", 0);
    m_fontTenths = -1;
    m_loaded = 1;
    return true;
}

// Writes the XML form of the base fields. As in saveIni, an offset of zero, an empty caption and
// an unset fill leave no element, and the element name separates a position from a shift.
void AntObject::writeXml(ZubStream& stream) const {
    if (hasResultOffset(m_resultOffset)) {
        if (m_resultLeave) {
            stream.writeXmlText("resultleave", "true");
            stream.writeXmlPoint("resultPosition", m_resultOffset);
        } else {
            stream.writeXmlPoint("resultOffset", m_resultOffset);
        }
    }
    stream.writeXmlColor("color", m_color);
    stream.writeXmlInt("drawtype", m_drawType);
    stream.writeXmlInt("linewidth", m_lineWidth);
    stream.writeXmlDouble("w_rate", m_wRate);
    stream.writeXmlInt("fontsize", m_fontSize);
    stream.writeXmlDouble("f_rate", m_fRate);
    if (m_fill) {
        stream.writeXmlText("fill", "true");
    }
    stream.writeXmlDouble("rate", m_rate);
    stream.writeXmlDouble("jscale", m_jscale);
    if (!m_caption.empty()) {
        // The caption goes out with its line breaks and tabs as they are; the marks belong to the
        // INI form.
        stream.writeXmlString("caption", m_caption);
    }
    stream.writeXmlPoint("obj_center", getCenterInt());
    stream.writeXmlInt("obj_degree", roundToInt(m_degree));
}

// Adds one graphic item to the set. Coordinates are divided by m_rate to undo the zoom they were
// recorded at: with a rate of 2, the point (100, 50) is written as (50, 25). The data are
// interleaved as x, y, x, y.
bool AntObject::addGraphic(SFElementSet& set, const std::vector<DoublePoint>& points, const char* type,
                           bool withFilled) const {
    // The same limited count drives both the data and the point number below, so the two agree: of
    // 70000 points, 65535 are written.
    const std::size_t count = std::min(points.size(), kMaxGraphicPoints);
    std::vector<float> data;
    data.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        data.push_back(static_cast<float>(points[i].x / m_rate));
        data.push_back(static_cast<float>(points[i].y / m_rate));
    }
    SFElementSet* item = set.createSequence(tags::kGraphicObjectSequence)->addItem();
    item->setString(tags::kGraphicAnnotationUnits, "PIXEL");
    item->setUShort(tags::kGraphicDimensions, 2);
    item->setUShort(tags::kNumberOfGraphicPoints, static_cast<std::uint16_t>(count));
    // The length is in bytes: two points make four floats, which is 16 bytes.
    item->setValue(tags::kGraphicData, data.data(), static_cast<std::uint32_t>(data.size() * sizeof(float)));
    item->setString(tags::kGraphicType, type);
    if (withFilled) {
        item->setString(tags::kGraphicFilled, "N");
    }
    return true;
}

bool AntObject::addLineGraphic(SFElementSet& set, const LineSegment& segment) const {
    return addGraphic(set,
                      {{double(segment.x1), double(segment.y1)}, {double(segment.x2), double(segment.y2)}},
                      "POLYLINE", true);
}

// An empty list adds no item and still counts as success. A closed outline repeats its first point
// at the end, so a triangle is written with four points.
bool AntObject::addPolylineGraphic(SFElementSet& set, const std::vector<gfx::Point>& points,
                                   bool closed) const {
    if (points.empty()) {
        return true;
    }
    std::vector<DoublePoint> all;
    all.reserve(points.size() + 1);
    for (const gfx::Point& p : points) {
        all.push_back({double(p.x), double(p.y)});
    }
    if (closed) {
        all.push_back(all.front());
    }
    return addGraphic(set, all, "POLYLINE", true);
}

// Five points, the first repeated last, make the outline closed.
bool AntObject::addRectGraphic(SFElementSet& set, const gfx::Rect& box) const {
    const double l = box.left, t = box.top, r = box.right, b = box.bottom;
    return addGraphic(set, {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, "POLYLINE", true);
}

// A circle is given by two points, its centre and one point on its circumference, in that order.
bool AntObject::addCircleGraphic(SFElementSet& set, gfx::Point centre, gfx::Point onCircle) const {
    return addGraphic(set, {{double(centre.x), double(centre.y)}, {double(onCircle.x), double(onCircle.y)}},
                      "CIRCLE", true);
}

// An ellipse is given by the two ends of its major axis, then those of its minor axis. A box from
// (0, 0) to (40, 20) gives (0, 10), (40, 10), (20, 0), (20, 20); a taller box starts with top and
// bottom.
bool AntObject::addEllipseGraphic(SFElementSet& set, const gfx::Rect& box) const {
    // With swapped edges the extents would be negative and the comparison of width and height
    // would pick the wrong axis.
    const gfx::Rect b = box.normalized();
    const double cx = (double(b.left) + b.right) / 2, cy = (double(b.top) + b.bottom) / 2;
    const DoublePoint left{double(b.left), cy}, right{double(b.right), cy};
    const DoublePoint top{cx, double(b.top)}, bottom{cx, double(b.bottom)};
    const bool wide = double(b.right) - b.left >= double(b.bottom) - b.top;
    return addGraphic(set,
                      wide ? std::vector<DoublePoint>{left, right, top, bottom}
                           : std::vector<DoublePoint>{top, bottom, left, right},
                      "ELLIPSE", true);
}

bool AntObject::addPointGraphic(SFElementSet& set, double x, double y) const {
    return addGraphic(set, {{x, y}}, "POINT", false);
}

// Adds a text item anchored at a point, scaled by m_rate as in addGraphic. Justification 1 means
// right and 2 centre; other values give left.
bool AntObject::addTextGraphic(SFElementSet& set, gfx::Point anchor, const std::string& text,
                               int justification) const {
    SFElementSet* item = set.createSequence(tags::kTextObjectSequence)->addItem();
    const float point[2] = {static_cast<float>(anchor.x / m_rate), static_cast<float>(anchor.y / m_rate)};
    item->setString(tags::kAnchorPointAnnotationUnits, "PIXEL");
    item->setValue(tags::kAnchorPoint, point, sizeof point);
    item->setString(tags::kAnchorPointVisibility, "N");
    item->setString(tags::kBoundingBoxTextHorizontalJustification, justification == 1   ? "RIGHT"
                                                                   : justification == 2 ? "CENTER"
                                                                                        : "LEFT");
    item->setString(tags::kUnformattedTextValue, text);
    return true;
}
