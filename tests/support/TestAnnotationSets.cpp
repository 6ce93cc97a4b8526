#include "support/TestAnnotationSets.h"

#include <algorithm>

#include "core/settings/IniFile.h"
#include "core/text/Numbers.h"
#include "platform/gfx/Dc.h"
#include "records/study/ImageInfo.h"

namespace kytest {

namespace {

// loadAntObject accepts only these types. add() does not check the list, so a test can also make
// others, such as "rect_shutter".
const char* const kKnownTypes[] = {"line",       "text",   "spine",  "spine2",    "cratio",
                                   "voi_sphere", "qlv_ed", "qlv_es", "centerline"};
const char* const kKnownRoiTypes[] = {"circle", "ellipse"};

template <typename List> std::vector<std::string> typesOf(const List& list) {
    std::vector<std::string> out;
    for (const auto& object : list)
        out.push_back(object->type);
    return out;
}

// Gives null for a negative index or one past the end. The list keeps ownership, so the pointer is
// valid only while the object stays in it.
template <typename List> ImageAnnotationObject* at(const List& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)].get()
                                                               : nullptr;
}

} // namespace

// Counts the sets now alive: constructor and destructor keep it in step, so a test can tell
// whether a set was released.
int TestAnnotationSet::live = 0;
int TestPerfusionRois::live = 0;

TestAnnotationObject::TestAnnotationObject(std::string t, std::string user, std::string l)
    : type(std::move(t)), userId(std::move(user)), label(std::move(l)) {}

// Does not write the type, so a section needs its TYPE or ROITYPE key from elsewhere before it can
// be loaded again. The volume is written for the two qlv types only.
void TestAnnotationObject::saveIni(IniFile& ini, const std::string& section) const {
    ini.setValue(section, "USERID", userId);
    ini.setValue(section, "LABEL", label);
    if (type == "qlv_ed" || type == "qlv_es")
        ini.setValue(section, "VOLUME", std::to_string(volume));
}

// The type stays as the constructor set it, and missing keys give empty texts and a volume of 0.
// It always succeeds.
bool TestAnnotationObject::loadIni(IniFile& ini, const std::string& section) {
    userId = ini.getValue(section, "USERID", "");
    label = ini.getValue(section, "LABEL", "");
    volume = util::readLeadingNumber<double>(ini.getValue(section, "VOLUME", "0"));
    loaded = true;
    return true;
}

// Keeps the image and the pair volume as they were at this moment, so a test can check that the
// pair volume was set before measuring.
void TestAnnotationObject::measure(ImageInfo* image) {
    measuredOn = image;
    measuredPairVolume = pairVolume;
}

// The copy takes over all members, including the notes on loading and measuring.
std::unique_ptr<ImageAnnotationObject> TestAnnotationObject::cloneObject() const {
    return std::make_unique<TestAnnotationObject>(*this);
}

// Only the two qlv types present themselves as a trace; for the others the caller gets null,
// though the class is the same.
ImageQlvTrace* TestAnnotationObject::asQlvTrace() {
    return type == "qlv_ed" || type == "qlv_es" ? this : nullptr;
}

// The pointer leads to a member of this object and must not outlive it.
const ShutterShape* TestAnnotationObject::asShutterShape() const {
    return type == "rect_shutter" ? &shutter : nullptr;
}

bool TestShutterShape::getRect(platform::gfx::RECT& out) const {
    out = rect;
    return true;
}

void TestAnnotationObject::linkToImage(const std::string& uid, int frame) {
    imageUid = uid;
    frameNumber = frame;
}

void TestAnnotationObject::setPoint(int px, int py, double value) {
    pointX = px;
    pointY = py;
    pointValue = value;
}

bool TestAnnotationObject::isKnownType(const std::string& type) {
    return std::find(std::begin(kKnownTypes), std::end(kKnownTypes), type) != std::end(kKnownTypes);
}

TestAnnotationSet::TestAnnotationSet() {
    ++live;
}

TestAnnotationSet::~TestAnnotationSet() {
    --live;
}

ImageAnnotationObject* TestAnnotationSet::getAt(int index) const {
    return at(objects, index);
}

// Without create this is a plain lookup that may give null. With it, the line is made on the first
// request and the same object is returned afterwards.
ImageAnnotationObject* TestAnnotationSet::getCenterLine(bool create) {
    if (!centreLine && create)
        centreLine = std::make_unique<TestAnnotationObject>("centerline");
    return centreLine.get();
}

ImageAnnotationObject* TestAnnotationSet::loadAntObject(IniFile& ini, const std::string& section,
                                                        const std::string& userId) {
    const std::string type = ini.getValue(section, "TYPE", "");
    // An unknown or missing type adds nothing, so the indexes of the other objects do not shift.
    if (!TestAnnotationObject::isKnownType(type))
        return nullptr;
    auto object = std::make_unique<TestAnnotationObject>(type);
    object->loadIni(ini, section);
    // Must follow loadIni, which has just set the user from the section; the caller's user wins. A
    // "centerline" section also ends up in objects, not in centreLine.
    object->userId = userId;
    objects.push_back(std::move(object));
    return objects.back().get();
}

void TestAnnotationSet::copyFrom(const ImageAnnotationSet& other) {
    // The reference cast throws std::bad_cast when the other set is of a different class, before
    // anything here is cleared.
    const auto& source = dynamic_cast<const TestAnnotationSet&>(other);
    objects.clear();
    // Each object is duplicated, so later changes in one set do not show in the other. The draw
    // count and the draw context are not copied.
    for (const auto& object : source.objects)
        objects.push_back(std::make_unique<TestAnnotationObject>(*object));
    centreLine = source.centreLine ? std::make_unique<TestAnnotationObject>(*source.centreLine) : nullptr;
}

// The reference stays valid when more objects are added, since the list holds pointers and growth
// moves only those.
TestAnnotationObject& TestAnnotationSet::add(const std::string& type, const std::string& user,
                                             const std::string& label) {
    objects.push_back(std::make_unique<TestAnnotationObject>(type, user, label));
    return *objects.back();
}

std::vector<std::string> TestAnnotationSet::typeNames() const {
    return typesOf(objects);
}

TestPerfusionRois::TestPerfusionRois() {
    ++live;
}

TestPerfusionRois::~TestPerfusionRois() {
    --live;
}

ImageAnnotationObject* TestPerfusionRois::get(int index) const {
    return at(rois, index);
}

void TestPerfusionRois::loadRoiObject(IniFile& ini, const std::string& section, ImageInfo*,
                                      const std::string& userId) {
    const std::string type = ini.getValue(section, "ROITYPE", "");
    // Regions have their own key and a shorter list of types; an unknown one is dropped without
    // notice, as there is no return value.
    if (std::find(std::begin(kKnownRoiTypes), std::end(kKnownRoiTypes), type) == std::end(kKnownRoiTypes))
        return;
    auto roi = std::make_unique<TestAnnotationObject>(type);
    roi->loadIni(ini, section);
    // As with annotations, the caller's user replaces the one read from the section.
    roi->userId = userId;
    rois.push_back(std::move(roi));
}

void TestPerfusionRois::copyFrom(const ImagePerfusionRois& other) {
    // The list is emptied before the cast, so a set of another class leaves this one empty when
    // std::bad_cast is thrown.
    rois.clear();
    for (const auto& roi : dynamic_cast<const TestPerfusionRois&>(other).rois)
        rois.push_back(std::make_unique<TestAnnotationObject>(*roi));
}

TestAnnotationObject& TestPerfusionRois::add(const std::string& type, const std::string& user) {
    rois.push_back(std::make_unique<TestAnnotationObject>(type, user));
    return *rois.back();
}

std::vector<std::string> TestPerfusionRois::typeNames() const {
    return typesOf(rois);
}

std::unique_ptr<ImageAnnotationSet> ScopedTestAnnotationSets::createAnnotationSet() const {
    return std::make_unique<TestAnnotationSet>();
}

std::unique_ptr<ImagePerfusionRois> ScopedTestAnnotationSets::createPerfusionRois() const {
    return std::make_unique<TestPerfusionRois>();
}

void TestAnnotationSet::draw(platform::gfx::Dc* dc, ImageInfo& view, int context) {
    // The context is noted even without a device context, whereas draws counts only calls that
    // really drew.
    drawContext = context;
    if (!dc)
        return;
    // A red diagonal across the view and a Japanese label: enough for the pixels that saving
    // and thumbnails must carry.
    const int width = view.getViewBoxWidth();
    const int height = view.getViewBoxHeight();
    // Ends at the last pixel inside the view: a box of 100 × 50 gives a line to (99, 49).
    dc->polyline({{0, 0}, {width - 1, height - 1}}, platform::gfx::makeRgb(255, 0, 0), 1);
    platform::gfx::Rect box{1, 1, width, height};
    dc->setTextColor(platform::gfx::makeRgb(255, 255, 0));
    dc->setBkMode(platform::gfx::TRANSPARENT);
    // The label is two Japanese characters written as UTF-8 bytes, so the text does not depend on
    // the source file's encoding.
    dc->drawText("\xE7\x94\xBB\xE5\x83\x8F", box, platform::gfx::DT_LEFT | platform::gfx::DT_TOP);
    ++draws;
}

void TestPerfusionRois::draw(platform::gfx::Dc* dc, ImageInfo& view) {
    if (!dc)
        return;
    // A green frame around the whole view box, which differs in colour and shape from the red
    // diagonal of the annotations.
    dc->frameRect({0, 0, view.getViewBoxWidth(), view.getViewBoxHeight()}, platform::gfx::makeRgb(0, 255, 0));
    ++draws;
}

} // namespace kytest
