#include "support/TestAnnotationSets.h"

#include "core/settings/IniFile.h"

namespace kytest {

int TestAnnotationSet::live = 0;
int TestPerfusionRois::live = 0;

TestAnnotationSet::TestAnnotationSet() {
    ++live;
}

TestAnnotationSet::~TestAnnotationSet() {
    --live;
}

void TestAnnotationSet::loadAntObject(IniFile& ini, const std::string& section, const std::string&) {
    const std::string type = ini.getValue(section, "TYPE", "");
    if (!type.empty())
        names.push_back(type);
}

void TestAnnotationSet::copyFrom(const ImageAnnotationSet& other) {
    names = dynamic_cast<const TestAnnotationSet&>(other).names;
}

TestPerfusionRois::TestPerfusionRois() {
    ++live;
}

TestPerfusionRois::~TestPerfusionRois() {
    --live;
}

void TestPerfusionRois::loadRoiObject(IniFile& ini, const std::string& section, ImageInfo*,
                                      const std::string&) {
    const std::string type = ini.getValue(section, "ROITYPE", "");
    if (!type.empty())
        names.push_back(type);
}

void TestPerfusionRois::copyFrom(const ImagePerfusionRois& other) {
    names = dynamic_cast<const TestPerfusionRois&>(other).names;
}

std::unique_ptr<ImageAnnotationSet> ScopedTestAnnotationSets::createAnnotationSet() const {
    return std::make_unique<TestAnnotationSet>();
}

std::unique_ptr<ImagePerfusionRois> ScopedTestAnnotationSets::createPerfusionRois() const {
    return std::make_unique<TestPerfusionRois>();
}

} // namespace kytest
