/*
 * Builds and edits a chain of labelled circles, one per vertebra, stepping through the label list
 * from a start label in a given direction. Each beginCreate adds a circle, and endCreateStep names
 * it, fixes its shape, gives it an arrow and tells the caller whether more are wanted. Creation
 * ends when the list runs out or through finishCreate. Later, hitTest packs the circle's index
 * into the handle code and beginDrag unpacks it to pick the circle to move. The index m_current
 * and the marks on the circles carry the choice between calls.
 */
#include "annotclin/AntSpines2.h"

#include <string>

#include "annot/HandleCode.h"
#include "annotclin/AntSpine2.h"
#include "annotclin/SpineSection.h"
#include "annotclin/VertebraLabels.h"
#include "core/geometry/dPoint.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/XMLGroup.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;
using namespace spinesection;

namespace {

constexpr const char* kDiameterKey = "DIAMETER";
constexpr const char* kAntSpines2ArrowLengthKey = "ARROWLENGTH";
/// The rectangle of circle n, from 1, and the key its reader takes it from.
constexpr const char* kAntSpines2RectKey = "RECT:%d";
constexpr const char* kCircleRectKey = "RECT";
/// Creation answers: more circles wanted, the chain complete.
constexpr int kMoreWanted = 1;
constexpr int kComplete = 2;

} // namespace

// The arrow kind and diameter are kept to be handed to each circle the chain creates or loads.
AntSpines2::AntSpines2(const std::string& startLabel, const std::string& direction, int arrow, int diameter)
    : m_labels(vertebra::labels()), m_startLabel(vertebra::indexOf(m_labels, startLabel)),
      m_direction(direction), m_arrow(arrow), m_diameter(diameter) {}

AntSpines2::~AntSpines2() = default;

std::unique_ptr<AntObject> AntSpines2::clone() const {
    // These arguments are placeholders that copy overwrites.
    auto copied = std::make_unique<AntSpines2>("", "", 0, 20);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntSpines2::copy(const AntSpines2& source, double factor, double dx, double dy) {
    copyFrom(source, factor, dx, dy);
    // An index into m_circles. The clones are appended below, so it names the matching circle when
    // this chain was empty before the copy, as it is in clone.
    m_current = source.m_current;
    m_startLabel = source.m_startLabel;
    m_direction = source.m_direction;
    m_arrow = source.m_arrow;
    m_arrowLength = source.m_arrowLength;
    m_diameter = source.m_diameter;
    m_labels = source.m_labels;
    spinesection::appendClones(m_circles, source.m_circles);
}

// Null when m_current is outside the list, which the drag methods rely on to do nothing. The
// pointer is borrowed; the list keeps the circle alive.
AntSpine2* AntSpines2::currentCircle() const {
    return m_current >= 0 && m_current < static_cast<int>(m_circles.size()) ? m_circles[m_current].get()
                                                                            : nullptr;
}

// Sets the index and the marks together, leaving at most one circle marked. An index outside the
// list clears all the marks and makes currentCircle return null.
void AntSpines2::choose(int index) {
    m_current = index;
    for (std::size_t i = 0; i < m_circles.size(); ++i)
        m_circles[i]->setChosen(static_cast<int>(i) == index);
}

bool AntSpines2::transform(double, double, double) {
    return true;
}

// The style of the chain is the style of every circle.

bool AntSpines2::setColor(gfx::ColorRef color) {
    for (const auto& circle : m_circles)
        circle->setColor(color);
    return AntObject::setColor(color);
}

bool AntSpines2::setDrawType(int drawType) {
    for (const auto& circle : m_circles)
        circle->setDrawType(drawType);
    return AntObject::setDrawType(drawType);
}

bool AntSpines2::setLineWidth(int width, ImageInfo* image) {
    for (const auto& circle : m_circles)
        circle->setLineWidth(width, image);
    return AntObject::setLineWidth(width, image);
}

bool AntSpines2::setFontSize(int size, ImageInfo* image) {
    for (const auto& circle : m_circles)
        circle->setFontSize(size, image);
    return AntObject::setFontSize(size, image);
}

// Deselecting clears the marks but keeps m_current, so selecting again marks the same circle. It
// also marks the circle that hitTest has just picked, as hitTest moves the index without touching
// the marks.
void AntSpines2::setState(bool selected) {
    m_selected = selected;
    for (std::size_t i = 0; i < m_circles.size(); ++i)
        m_circles[i]->setChosen(selected && static_cast<int>(i) == m_current);
}

// Persistence.

void AntSpines2::saveIni(IniFile& ini, const std::string& section) const {
    AntObject::saveIni(ini, section);
    ini.setValue(section, kDirectionKey, m_direction);
    ini.setInt(section, kStartLabelKey, m_startLabel);
    ini.setInt(section, kArrowKey, m_arrow);
    ini.setInt(section, kDiameterKey, m_diameter);
    ini.setInt(section, kAntSpines2ArrowLengthKey, m_arrowLength);
    int n = 1;
    for (const auto& circle : m_circles) {
        ini.setDPoint(section, numbered(kPositionKey, n), circle->getPatientPosition());
        ini.setValue(section, numbered(kLabelKey, n), circle->getCaption());
        ini.setRect(section, numbered(kAntSpines2RectKey, n), circle->getStoredRect());
        ++n;
    }
}

bool AntSpines2::loadIni(IniFile& ini, const std::string& section) {
    if (!AntObject::loadIni(ini, section))
        return false;
    m_direction = ini.getValue(section, kDirectionKey, "");
    // The chain indexes the label list with it: a value from a file is held inside the list.
    m_startLabel = vertebra::clampIndex(ini.getInt(section, kStartLabelKey, 0));
    // Kind, length and diameter are read before the loop because each circle below is built from
    // them.
    m_arrow = ini.getInt(section, kArrowKey, 0);
    m_arrowLength = ini.getInt(section, kAntSpines2ArrowLengthKey, 0);
    m_diameter = ini.getInt(section, kDiameterKey, 0);
    for (int n = 1;; ++n) {
        const std::string label = ini.getValue(section, numbered(kLabelKey, n), "");
        // The first empty label ends the chain, which is why saveIni numbers the circles from 1
        // without gaps.
        if (label.empty())
            return true;
        // A new store for each circle, so nothing carries over from the one before. The shared
        // keys are copied first, then the circle's own values are set under the plain names its
        // reader expects: for n = 3, "RECT:3" becomes "RECT".
        IniFileManager part;
        spinesection::copyKeys(part, ini, section, spinesection::circleKeys());
        part.setValue(section, kPartTextKey, label);
        part.setDPoint(section, kPartPositionKey,
                       ini.getDPoint(section, numbered(kPositionKey, n), {0, 0, 0}));
        part.setRect(section, kCircleRectKey,
                     ini.getRect(section, numbered(kAntSpines2RectKey, n), {0, 0, 0, 0}));
        part.setInt(section, kAntSpines2ArrowLengthKey, m_arrowLength);
        auto circle = std::make_shared<AntSpine2>(m_arrow, m_diameter);
        circle->loadIni(part, section);
        m_circles.push_back(circle);
    }
}

void AntSpines2::writeXml(ZubStream& stream) const {
    AntObject::writeXml(stream);
    XMLGroup group(&stream, "spine2");
    // Each circle writes its own entries, in the order of creation, while the group is alive.
    for (const auto& circle : m_circles)
        circle->writeXml(stream);
}

void AntSpines2::writeGraphic(SFElementSet& set) const {
    for (const auto& circle : m_circles)
        circle->writeGraphic(set);
}

// Creation.

void AntSpines2::beginCreate(ImageInfo* image, gfx::Point point, int extra, int step) {
    auto circle = std::make_shared<AntSpine2>(m_arrow, m_diameter);
    circle->applyStyle(image, spinesection::partStyle(*this));
    circle->setInComposite(true);
    m_circles.push_back(circle);
    choose(static_cast<int>(m_circles.size()) - 1);
    circle->beginCreate(image, point, extra, step);
}

void AntSpines2::dragCreate(ImageInfo* image, gfx::Point point, int step) {
    if (AntSpine2* circle = currentCircle())
        circle->dragCreate(image, point, step);
}

// Finishes the circle added last. The number of circles so far gives its label, so nothing else
// has to remember how far the chain has come. Without circles the answer is 0.
int AntSpines2::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    if (m_circles.empty())
        return 0;
    const int n = static_cast<int>(m_circles.size());
    int index = 0;
    int result = kMoreWanted;
    if (vertebra::runsToHead(m_direction)) {
        // Counts down from the start label. With a start index of 2 the circles get 2, 1 and 0,
        // and the third completes the chain.
        index = m_startLabel - (n - 1);
        result = index <= 0 ? kComplete : kMoreWanted;
    } else {
        // Counts up from the start label. With a start index of 2 the third circle gets 4, and the
        // chain is complete on reaching the last label.
        index = m_startLabel + n - 1;
        result = index >= vertebra::kLabelCount - 1 ? kComplete : kMoreWanted;
    }
    AntSpine2& last = *m_circles.back();
    // Set before createArrow, which copies the caption to the arrow. The clamp keeps the lookup in
    // range if the count has run past either end of the list.
    last.setCaption(m_labels[vertebra::clampIndex(index)]);
    const double magnification = image ? image->getMagnificationFactor() : 1.0;
    // The chain and the circle are brought to the same magnification before the shape is fixed;
    // without an image it is 1.
    rebaseToMagnification(magnification);
    last.rebaseToMagnification(magnification);
    last.endCreateStep(image, point, step);
    // Comes after the circle's own step because a click replaces the rectangle there, and the
    // arrow is placed from it.
    last.createArrow(image, m_arrowLength);
    if (result == kComplete)
        endCreation();
    // Has to follow endCreation, which clears the marks of all circles; the last one is then
    // marked again.
    choose(n - 1);
    return result;
}

// Releases the circles from creation so they can be hit and dragged. Each pass overwrites
// m_arrowLength, so the last circle's length remains and is what saveIni stores; a default of 0 is
// thereby replaced by the length actually drawn.
void AntSpines2::endCreation() {
    for (const auto& circle : m_circles) {
        circle->setInComposite(false);
        circle->setChosen(false);
        m_arrowLength = circle->arrowLength();
    }
}

// Ends the chain early. The last circle is taken as the one still in progress and dropped: of
// three circles two stay, and index 1 becomes current. False means nothing is left to keep.
bool AntSpines2::finishCreate(gfx::Point) {
    if (m_circles.empty())
        return false;
    m_circles.pop_back();
    if (m_circles.empty())
        return false;
    endCreation();
    choose(static_cast<int>(m_circles.size()) - 1);
    return true;
}

// Editing.

bool AntSpines2::beginDrag(ImageInfo* image, gfx::Point point, int handleCode) {
    // The choice comes first because each circle's beginDrag branches on its mark. The code (2 <<
    // 16) | 1 picks the third circle and passes on kind 1.
    choose(static_cast<int>(handlePart(handleCode)));
    // All circles take part, not just the chosen one, because the others must rescale their
    // rectangles to the current display.
    for (const auto& circle : m_circles)
        circle->beginDrag(image, point, handleKind(handleCode));
    return AntObject::beginDrag(image, point, handleCode);
}

void AntSpines2::drag(ImageInfo* image, gfx::Point point) {
    if (AntSpine2* circle = currentCircle())
        circle->drag(image, point);
}

bool AntSpines2::endDrag(ImageInfo* image, gfx::Point point) {
    if (AntSpine2* circle = currentCircle())
        circle->endDrag(image, point);
    return AntObject::endDrag(image, point);
}

// The first circle in list order that answers wins. While it meets a circle still in creation the
// whole chain answers nothing.
int AntSpines2::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    for (std::size_t i = 0; i < m_circles.size(); ++i) {
        AntSpine2& circle = *m_circles[i];
        if (circle.isInComposite())
            return handle::kNone;
        const int code = circle.hitTest(image, point, extra, step);
        if (code == handle::kBody || isCornerHandle(code)) {
            // Remembers the circle without marking it; the mark follows from setState or
            // beginDrag.
            m_current = static_cast<int>(i);
            return makeHandleCode(code, static_cast<unsigned>(i));
        }
    }
    return handle::kNone;
}

bool AntSpines2::isInside(const gfx::Rect&) const {
    return false;
}

void AntSpines2::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                      int drawValue, bool handles, int resultMode, int step) {
    // No style is set here: a change of style reaches the circles through the chain's setters,
    // which pass it on at once.
    for (const auto& circle : m_circles)
        circle->draw(antiAlias, dc, image, formatter, drawValue, handles, resultMode, step);
}
