/*
 * Holds and paints the annotations of one image. Objects enter through loadAntObject, which also
 * numbers them, or through append, and leave through takeObject or removeObject, which parks them
 * until the next purge. Drawing passes every object through drawObject with the set's shared draw
 * value, then lays the lasso and either the band or the mask on top. The lists hold raw pointers
 * released from unique_ptr, so an object must leave the marked list before it is deleted or handed
 * out. A set showing one ultrasound phase outline draws it together with the series' copy of the
 * opposite phase.
 */
#include "annot/Annotation.h"

#include <functional>
#include <limits>

#include "annot/AntFactory.h"
#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "core/geometry/GeometryMath.h"
#include "core/settings/IniFile.h"
#include "measure/MeasureLabelFormatter.h"
#include "platform/gfx/Dc.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"

namespace gfx = platform::gfx;

namespace {

// The two phase names serve both as object type names and as the keys for the series' phase
// annotations, so both uses must keep the same spelling.
constexpr const char* kEndDiastole = "qlv_ed";
constexpr const char* kEndSystole = "qlv_es";

bool isPhaseName(const std::string& type) {
    return type == kEndDiastole || type == kEndSystole;
}

// Spine labels stay visible whatever user filter is in force; see the object loop in draw.
bool isSpine(const std::string& type) {
    return type == "spine" || type == "spine2";
}

void destroy(std::unique_ptr<AntObject>& object) {
    object.reset();
}

/// The two phase outlines of an ultrasound image's series, when the set shows one phase and
/// the series keeps a copy of each: the set draws them as a pair, each with the other's volume.
struct VolumePair {
    // Type name of the phase the set shows. It may be filled while the pair is inactive, so test
    // active() first.
    std::string phase;
    // The series' own copy of the shown phase. It only decides whether the pair is active; what
    // gets drawn is the set's object and other.
    AntObject* same = nullptr;
    AntObject* other = nullptr;

    bool active() const { return same && other; }
};

const AntObject* firstPhaseObject(const AntList& list) {
    for (const AntObject* object : list) {
        if (isPhaseName(object->getTypeName())) {
            return object;
        }
    }
    return nullptr;
}

// Looks for the first phase object in the set's objects, then in the work objects, and fetches the
// series' copies of both phases. With "qlv_ed" in the set, same is the series' "qlv_ed" and other
// its "qlv_es". Without an ultrasound image, a phase object or a series the pair comes back
// inactive, and the objects are drawn singly.
VolumePair findVolumePair(ImageInfo* image, const AntList& objects, const AntList& workObjects) {
    VolumePair pair;
    if (!image || !image->isUltrasound()) {
        return pair;
    }
    const AntObject* first = firstPhaseObject(objects);
    if (!first) {
        first = firstPhaseObject(workObjects);
    }
    if (!first) {
        return pair;
    }
    pair.phase = first->getTypeName();
    const SeriesInfo* series = image->findOwnSeries();
    if (!series) {
        return pair;
    }
    const std::string otherPhase = pair.phase == kEndDiastole ? kEndSystole : kEndDiastole;
    pair.same = dynamic_cast<AntObject*>(series->getPhaseAnnotation(pair.phase));
    pair.other = dynamic_cast<AntObject*>(series->getPhaseAnnotation(otherPhase));
    // Both copies must be volume traces, because drawing dereferences asQlvTrace() without a test.
    // If either fails, both pointers are dropped so that active() can't be half true.
    if (!pair.same || !pair.same->asQlvTrace() || !pair.other || !pair.other->asQlvTrace()) {
        pair.same = pair.other = nullptr;
    }
    return pair;
}

} // namespace

Annotation::Annotation() = default;

Annotation::~Annotation() {
    clear();
}

AntObject* Annotation::loadAntObject(IniFile& ini, const std::string& section, const std::string& userId) {
    const std::string type = ini.getValue(section, "TYPE", "");
    std::unique_ptr<AntObject> object = AntFactory::create(type, ini, section);
    // An object that refuses its section is freed here by the unique_ptr, before it could take a
    // running number.
    if (!object || !object->loadIni(ini, section)) {
        return nullptr;
    }
    // Numbering has to follow loadIni, since an object such as an arrow learns only there whether
    // it is numbered and with what number.
    number(*object);
    object->setUserId(userId.empty() ? AntObject::kUnknownUserId : userId);
    return append(std::move(object));
}

AntObject* Annotation::append(std::unique_ptr<AntObject> object) {
    AntObject* kept = object.release();
    m_objects.append(kept);
    return kept;
}

// Keeps the numbers of a set distinct as objects come in. With 5 as the highest so far, a loaded 9
// is kept and becomes the highest, while a loaded 3 or 5 is changed to 6. Unnumbered objects leave
// the count alone.
void Annotation::number(AntObject& object) {
    if (!object.isNumbered()) {
        return;
    }
    const int n = object.getNumber();
    if (n > m_lastNumber) {
        m_lastNumber = n;
        return;
    }
    // A number not above the highest so far is renumbered to the next free one; the count
    // stops at the largest int rather than wrapping to negative numbers.
    if (m_lastNumber < std::numeric_limits<int>::max()) {
        ++m_lastNumber;
    }
    object.setNumber(m_lastNumber);
}

// The set keeps ownership; the returned pointer is valid until clear() or copyFrom() frees the
// line.
AntObject* Annotation::getCenterLine(bool create) {
    if (!m_centerLine && create) {
        m_centerLine = AntFactory::createCenterLine();
    }
    return m_centerLine.get();
}

bool Annotation::isUserShown(const std::string& userId, const std::vector<std::string>* filter) {
    if (!filter || filter->empty()) {
        return true;
    }
    for (const std::string& shown : *filter) {
        if (shown == userId) {
            return true;
        }
    }
    return false;
}

void Annotation::drawObject(AntObject& object, bool antiAlias, gfx::Dc* dc, ImageInfo* image,
                            MeasureLabelFormatter* formatter, bool handles, int resultMode, int step) {
    object.draw(antiAlias, dc, image, formatter, m_drawValue, handles, resultMode, step);
}

namespace {

/// Draws a pair member with the other's volume, then the other with this one's (in that order
/// when the other is drawn first), leaving neither with a pair volume.
void withPairVolume(AntObject& holder, AntObject& giver, ImageInfo* image,
                    const std::function<void()>& draw) {
    // Both arguments must be volume traces. The callers make sure of it through findVolumePair and
    // their own asQlvTrace() tests.
    ImageQlvTrace* h = holder.asQlvTrace();
    h->setPairVolume(giver.asQlvTrace()->getVolume(image));
    draw();
    // The volume is lent for this one drawing only; left in place, it would still be there when
    // the object is next drawn alone.
    h->clearPairVolume();
}

} // namespace

void Annotation::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
                      bool shutterMask, bool handles, const std::vector<std::string>* userFilter) {
    if (formatter) {
        formatter->labelNumber = 0;
    }
    const VolumePair pair = findVolumePair(image, m_objects, m_workObjects);
    // The series' copy of the other phase goes first, without handles and with result mode 0, so
    // the set's own object lies over it and alone can show handles.
    const auto drawPaired = [&](AntObject& object, bool objectHandles, int resultMode) {
        withPairVolume(*pair.other, object, image,
                       [&] { drawObject(*pair.other, antiAlias, dc, image, formatter, false, 0, -1); });
        withPairVolume(object, *pair.other, image, [&] {
            drawObject(object, antiAlias, dc, image, formatter, objectHandles, resultMode, -1);
        });
    };
    if (m_baseObject) {
        drawObject(*m_baseObject, antiAlias, dc, image, formatter, handles, 0, -1);
    }
    for (AntObject* object : m_objects) {
        const std::string type = object->getTypeName();
        const bool shown = isUserShown(object->getUserId(), userFilter);
        if (pair.active() && type == pair.phase && object->asQlvTrace()) {
            // A phase object hidden by the user filter hides its partner as well, because the
            // partner is drawn only from here.
            if (shown) {
                drawPaired(*object, handles && object->isSelected(), 0);
            }
            continue;
        }
        if (!shown && !isSpine(type)) {
            continue;
        }
        // The mask setting is handed over right before drawing, since drawObject has no parameter
        // for it.
        if (object->isShutter()) {
            object->setShutterMask(shutterMask);
        }
        drawObject(*object, antiAlias, dc, image, formatter, handles && object->isSelected(), 0, -1);
    }
    // Objects under edit skip the user filter and are drawn with result mode 1, where the set's
    // own objects get 0.
    for (AntObject* object : m_workObjects) {
        if (pair.active() && object->getTypeName() == pair.phase && object->asQlvTrace()) {
            drawPaired(*object, false, 1);
            continue;
        }
        drawObject(*object, antiAlias, dc, image, formatter, handles && !object->isShutter(), 1, -1);
    }
    // Only the active object receives a step, the flag given with setActiveObject; the other
    // objects are drawn with -1.
    if (m_activeObject) {
        drawObject(*m_activeObject, antiAlias, dc, image, formatter, handles && !m_activeObject->isShutter(),
                   1, m_activeFlag);
    }
    if (m_centerLine) {
        drawObject(*m_centerLine, antiAlias, dc, image, formatter, false, m_centerLineMode, -1);
    }
    // The objects above are handed a null dc as it is, but the overlays below take a reference and
    // need a real one.
    if (!dc) {
        return;
    }
    if (m_lassoShown && !m_lasso.empty()) {
        drawLasso(*dc, image);
    }
    // A shown band takes the place of the mask, so the two don't appear in the same drawing.
    if (m_bandShown) {
        drawBand(*dc, image);
    } else if (!m_maskRect.isEmpty()) {
        drawMask(*dc, image);
    }
}

// Points are mirrored first and then rotated about the zoom centre, taken relative to the draw
// origin. Without an image they are used as they are.
void Annotation::drawLasso(gfx::Dc& dc, ImageInfo* image) const {
    std::vector<gfx::Point> outline;
    outline.reserve(m_lasso.size() + 1);
    double cx = 0, cy = 0, ox = 0, oy = 0;
    if (image) {
        image->getZoomCenter(cx, cy, -1);
        image->getDrawOrigin(ox, oy, -1);
    }
    for (const gfx::Point& p : m_lasso) {
        if (!image) {
            outline.push_back(p);
            continue;
        }
        const gfx::Point m = image->mirrorPoint(p);
        double x = m.x, y = m.y;
        image->rotatePointByView(x, y, cx - ox, cy - oy, false);
        outline.push_back({geometry::roundToInt(x), geometry::roundToInt(y)});
    }
    // Repeating the first point closes the outline. front() needs at least one point, which draw()
    // checks before calling.
    outline.push_back(outline.front());
    drawInvertedOutline(&dc, outline);
}

void Annotation::drawBand(gfx::Dc& dc, ImageInfo* image) const {
    drawDottedFrame(&dc, image ? image->mirrorRect(m_band) : m_band, gfx::makeRgb(255, 255, 255), 0, {});
}

// Paints everything outside the mask rectangle with colour 0, as four bands around it. For an
// image mapped to 0,0,512,512 and a mask of 100,50,400,300, the left band runs from -1 to 100 and
// the right one from 400 to 512. The corners are filled twice, which changes nothing with one
// solid colour.
void Annotation::drawMask(gfx::Dc& dc, ImageInfo* image) const {
    const int columns = image ? image->getColumns() : 0;
    const int rows = image ? image->getRows() : 0;
    gfx::Rect whole{0, 0, columns, rows};
    gfx::Rect mask = m_maskRect;
    if (image) {
        // The bands rely on left lying before right and top before bottom, so both rectangles are
        // normalized after the mapping.
        whole = image->mapRectToZoom(1.0, whole).normalized();
        mask = image->mapRectToZoom(1.0, mask).normalized();
    }
    whole.left -= 1;
    whole.top -= 1;
    const gfx::Rect bands[] = {
        {whole.left, whole.top, mask.left, whole.bottom},     // left
        {whole.left, whole.top, whole.right, mask.top},       // top
        {mask.right, whole.top, whole.right, whole.bottom},   // right
        {whole.left, mask.bottom, whole.right, whole.bottom}, // bottom
    };
    for (const gfx::Rect& band : bands) {
        // A mask that reaches the right or bottom edge leaves no band on that side.
        if (!band.isEmpty()) {
            dc.fillRect(band, 0);
        }
    }
}

void Annotation::purgeRemoved() {
    for (AntObject* object : m_removedObjects) {
        // The flag is read again here, so an object whose transient mark was taken back after
        // removal is dropped from the list without being deleted.
        if (object->isTransient()) {
            std::unique_ptr<AntObject> doomed(object);
        }
    }
    m_removedObjects.clear();
}

void Annotation::clear() {
    purgeRemoved();
    // The marked list points at the same objects as m_objects, so it is emptied before they are
    // deleted.
    m_markedObjects.clear();
    m_objects.deleteAll();
    destroy(m_baseObject);
    destroy(m_centerLine);
    m_workObjects.deleteAll();
    destroy(m_activeObject);
    m_drawValue = 0;
    m_centerLineMode = 0;
    m_hasSelection = false;
    m_modified = false;
}

void Annotation::copyFrom(const Annotation& other) {
    // Copying a set onto itself would otherwise clear the source before it is cloned.
    if (&other == this) {
        return;
    }
    clear();
    m_objects.cloneFrom(other.m_objects);
    if (other.m_baseObject) {
        m_baseObject = other.m_baseObject->clone();
    }
    if (other.m_centerLine) {
        m_centerLine = other.m_centerLine->clone();
        m_drawValue = other.m_drawValue;
    }
    // Carrying the count over lets objects added to the copy continue the numbering.
    m_lastNumber = other.m_lastNumber;
    m_modified = other.m_modified;
    m_hasSelection = other.m_hasSelection;
    // The marked list is rebuilt from this set's own clones by their marks; copying the source's
    // pointers would tie this set to objects it doesn't own.
    if (!other.m_markedObjects.empty()) {
        for (AntObject* object : m_objects) {
            if (object->getMark() != 0) {
                m_markedObjects.append(object);
            }
        }
    }
}

void Annotation::detachAll(ImageInfo* image) {
    for (AntObject* object : m_objects) {
        object->detachFromImage(image);
    }
}

void Annotation::setBaseObject(std::unique_ptr<AntObject> object) {
    m_baseObject = std::move(object);
}

void Annotation::addWorkObject(std::unique_ptr<AntObject> object) {
    m_workObjects.append(object.release());
}

void Annotation::setActiveObject(std::unique_ptr<AntObject> object, int activeFlag) {
    m_activeObject = std::move(object);
    m_activeFlag = activeFlag;
}

bool Annotation::removeObject(AntObject* object) {
    std::unique_ptr<AntObject> taken = takeObject(object);
    if (!taken) {
        return false;
    }
    // The object stays alive in the removed list, so pointers to it hold until purgeRemoved() or
    // clear() runs.
    taken->setTransient(true);
    m_removedObjects.append(taken.release());
    return true;
}

std::unique_ptr<AntObject> Annotation::takeObject(AntObject* object) {
    // Membership is settled before the pointer is wrapped, so a foreign object is neither touched
    // nor taken over.
    if (!m_objects.remove(object)) {
        return nullptr;
    }
    m_markedObjects.remove(object);
    return std::unique_ptr<AntObject>(object);
}

void Annotation::copyFrom(const ImageAnnotationSet& other) {
    // A set of another class is ignored, and this one keeps its content.
    if (const auto* set = dynamic_cast<const Annotation*>(&other)) {
        copyFrom(*set);
    }
}

void Annotation::draw(gfx::Dc* dc, ImageInfo& view, int) {
    draw(true, dc, &view, nullptr, false, false, nullptr);
}

void Annotation::setLasso(std::vector<gfx::Point> points, bool shown) {
    m_lasso = std::move(points);
    m_lassoShown = shown;
}

void Annotation::setBand(const gfx::Rect& band, bool shown) {
    m_band = band;
    m_bandShown = shown;
}
