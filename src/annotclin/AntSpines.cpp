/*
 * Reads a numbered series of labelled arrows from an ini section, draws and hit-tests them as one
 * object, and writes them back to ini, XML or graphic elements. Each arrow is rebuilt by
 * loadArrow, which translates the numbered keys into the plain ones a single arrow reads. The
 * chain's own style is pushed into the arrows at draw time, so a change of style on the chain
 * shows on them from the next draw. Creation and drag calls are accepted but alter nothing.
 */
#include "annotclin/AntSpines.h"

#include <cctype>
#include <string>

#include "annot/AntArrow.h"
#include "annot/HandleCode.h"
#include "annotclin/SpineSection.h"
#include "annotclin/VertebraLabels.h"
#include "core/geometry/dPoint.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/XMLGroup.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;
using namespace spinesection;

namespace {

/// The ends of arrow n, from 1.
constexpr const char* kStartPointKey = "PTS:%d";
constexpr const char* kEndPointKey = "PTE:%d";
/// The keys an arrow's reader takes its segment from.
constexpr const char* kArrowStartKey = "START";
constexpr const char* kArrowEndKey = "END";

// The pattern is filled in first and then lowered for use as an XML name: "PTS:%d" with 3 becomes
// "pts:3".
std::string lowerNumbered(const char* pattern, int n) {
    std::string key = numbered(pattern, n);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

// m_labels is declared before m_startLabel, so the list is already filled when indexOf searches
// it. Keep that order in the class.
AntSpines::AntSpines(const std::string& startLabel, const std::string& direction, int arrow)
    : m_labels(vertebra::labels()), m_startLabel(vertebra::indexOf(m_labels, startLabel)),
      m_direction(direction), m_arrow(arrow) {}

AntSpines::~AntSpines() = default;

std::unique_ptr<AntObject> AntSpines::clone() const {
    // The constructor arguments are placeholders; copy overwrites all the fields they set.
    auto copied = std::make_unique<AntSpines>("", "", 0);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntSpines::copy(const AntSpines& source, double factor, double dx, double dy) {
    // The factor and the offsets go no further than the base fields; the arrows are cloned without
    // them.
    copyFrom(source, factor, dx, dy);
    m_startLabel = source.m_startLabel;
    m_direction = source.m_direction;
    m_arrow = source.m_arrow;
    m_labels = source.m_labels;
    spinesection::appendClones(m_arrows, source.m_arrows);
}

bool AntSpines::transform(double, double, double) {
    return true;
}

// Persistence.

void AntSpines::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setValue(section, kDirectionKey, m_direction);
    ini.setInt(section, kStartLabelKey, m_startLabel);
    ini.setInt(section, kArrowKey, m_arrow);
    // Numbers run from 1 without gaps because loadIni stops at the first number that has no label.
    int n = 1;
    for (const std::shared_ptr<AntArrow>& arrow : m_arrows) {
        const LineSegment line = arrow->getLine();
        ini.setPoint(section, numbered(kStartPointKey, n), line.firstEnd());
        ini.setPoint(section, numbered(kEndPointKey, n), line.secondEnd());
        ini.setDPoint(section, numbered(kPositionKey, n), arrow->getPatientPosition());
        ini.setValue(section, numbered(kLabelKey, n), arrow->getCaption());
        ++n;
    }
}

// Builds a small ini of its own under the same section name, so that AntArrow::loadIni can read
// one arrow of the chain as if it stood alone. For n = 2 the value of "PTS:2" is stored as "START"
// and that of "PTE:2" as "END". The caller's ini is not changed.
std::shared_ptr<AntArrow> AntSpines::loadArrow(const IniFile& ini, const std::string& section, int n,
                                               const std::string& label) const {
    IniFileManager part;
    // The shared keys go in first, so the values of this arrow set below win over any of the same
    // name.
    spinesection::copyKeys(part, ini, section, spinesection::arrowKeys());
    part.setInt(section, kArrowKey, m_arrow);
    part.setPoint(section, kArrowStartKey, ini.getPoint(section, numbered(kStartPointKey, n), {0, 0}));
    part.setPoint(section, kArrowEndKey, ini.getPoint(section, numbered(kEndPointKey, n), {0, 0}));
    part.setValue(section, kPartTextKey, label);
    part.setDPoint(section, kPartPositionKey, ini.getDPoint(section, numbered(kPositionKey, n), {0, 0, 0}));
    auto arrow = std::make_shared<AntArrow>(m_arrow, false, 0);
    arrow->loadIni(part, section);
    return arrow;
}

bool AntSpines::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    m_direction = ini.getValue(section, kDirectionKey, "");
    m_startLabel = ini.getInt(section, kStartLabelKey, 0);
    // Must be read before the loop, since loadArrow builds each arrow with this kind.
    m_arrow = ini.getInt(section, kArrowKey, 0);
    for (int n = 1;; ++n) {
        const std::string label = ini.getValue(section, numbered(kLabelKey, n), "");
        // The label decides whether an arrow exists: with labels 1, 2 and 4 present, two arrows
        // are loaded and number 4 is not looked at. Missing points or positions do not end the
        // loop; they load as zeros.
        if (label.empty())
            return true;
        m_arrows.push_back(loadArrow(ini, section, n, label));
    }
}

void AntSpines::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    // Lives until the function returns, so the entries of the arrows are written during the
    // group's lifetime.
    XMLGroup group(&stream, "spine");
    int n = 1;
    for (const std::shared_ptr<AntArrow>& arrow : m_arrows) {
        const LineSegment line = arrow->getLine();
        stream.writeXmlPoint(lowerNumbered(kStartPointKey, n).c_str(), line.firstEnd());
        stream.writeXmlPoint(lowerNumbered(kEndPointKey, n).c_str(), line.secondEnd());
        stream.writeXmlDPoint(lowerNumbered(kPositionKey, n).c_str(), arrow->getPatientPosition());
        stream.writeXmlString(lowerNumbered(kLabelKey, n).c_str(), arrow->getCaption());
        ++n;
    }
}

void AntSpines::writeGraphic(SFElementSet& set) const {
    for (const std::shared_ptr<AntArrow>& arrow : m_arrows)
        arrow->writeGraphic(set);
}

// Interaction: the chain is only read, so creation and drags change nothing.

void AntSpines::beginCreate(ImageInfo*, gfx::Point, int, int) {}

void AntSpines::dragCreate(ImageInfo*, gfx::Point, int) {}

int AntSpines::endCreateStep(ImageInfo*, gfx::Point, int) {
    return 1;
}

bool AntSpines::beginDrag(ImageInfo*, gfx::Point, int) {
    return true;
}

void AntSpines::drag(ImageInfo*, gfx::Point) {}

bool AntSpines::endDrag(ImageInfo*, gfx::Point) {
    return true;
}

// Arrows are tried in list order, so where two overlap the lower index answers. The index is
// packed above the arrow's own code: a hit on the body of the third arrow gives (2 << 16) | 1,
// which is 131073.
int AntSpines::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    int code = handle::kNone;
    unsigned index = 0;
    for (const std::shared_ptr<AntArrow>& arrow : m_arrows) {
        code = arrow->hitTest(image, point, extra, step);
        // Other codes do not stop the search, and the next arrow's answer replaces them.
        if (code == handle::kBody || code == handle::kFirstEnd || code == handle::kSecondEnd)
            return makeHandleCode(code, index);
        ++index;
    }
    return code;
}

bool AntSpines::isInside(const gfx::Rect&) const {
    return false;
}

void AntSpines::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                     int drawValue, bool handles, int resultMode, int step) {
    for (const std::shared_ptr<AntArrow>& arrow : m_arrows) {
        // The chain's style wins over what each arrow was stored with.
        arrow->setColor(m_color);
        // Width and font size are taken from the chain for this image and handed on with the same
        // image. These calls change the arrows themselves, so the style stays on them after
        // drawing and goes with them into writeGraphic.
        arrow->setLineWidth(getLineWidth(image), image);
        arrow->setFontSize(getFontSize(image), image);
        arrow->setDrawType(m_drawType);
        arrow->draw(antiAlias, dc, image, formatter, drawValue, handles, resultMode, step);
    }
}
