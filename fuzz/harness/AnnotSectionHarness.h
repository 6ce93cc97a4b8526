#pragma once

// The checks an annotation file goes through: its sections read by the set's factory (every
// type name made a base-only kind), then the objects' rates, sizes, turns and stored forms.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "annot/Annotation.h"
#include "annot/AntFactory.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFElementSet.h"
#include "records/study/ImageInfo.h"

namespace fuzzharness {

/// An annotation of any type name with the base behaviour only.
class SectionAnt : public AntObject {
public:
    explicit SectionAnt(std::string type) : m_type(std::move(type)) {}
    std::unique_ptr<AntObject> clone() const override {
        auto copy = std::make_unique<SectionAnt>(m_type);
        copy->copyFrom(*this, 0, 0, 0);
        return copy;
    }
    std::string getTypeName() const override { return m_type; }
    void draw(bool, platform::gfx::Dc*, ImageInfo*, MeasureLabelFormatter*, int, bool, int, int) override {}
    void writeGraphic(SFElementSet& set) const override {
        addPointGraphic(set, getCenterD().x, getCenterD().y);
        addTextGraphic(set, getCenterInt(), getCaption(), 2);
    }

private:
    std::string m_type;
};

/// Every type name made a SectionAnt for the scope; the creators in force before come back.
class SectionKinds {
public:
    SectionKinds() {
        for (const std::string& type : AntFactory::typeNames()) {
            AntFactory::registerCreator(type, [](const std::string& t, IniFile&, const std::string&) {
                return std::make_unique<SectionAnt>(t);
            });
        }
    }
    ~SectionKinds() {
        for (const std::string& type : AntFactory::typeNames()) {
            AntFactory::registerCreator(type, {});
        }
    }
};

/// 0 when every invariant held; otherwise the number of the one broken.
inline int runAnnotSectionInput(const std::uint8_t* data, std::size_t size) {
    const SectionKinds kinds;
    IniFileManager file;
    file.parseText(reinterpret_cast<const char*>(data),
                   static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
    std::vector<std::string> sections;
    file.getSectionNames(sections, "ANT:");
    Annotation set;
    for (const std::string& section : sections) {
        set.loadAntObject(file, section, "");
    }
    ImageInfo image(nullptr, false, 0);
    image.setStoredSize(64, 64);
    image.setZoom(0, 1.5, true);
    IniFileManager out;
    for (int i = 0; i < set.getCount(); ++i) {
        AntObject* object = set.getAt(i);
        const int width = object->getLineWidth(&image);
        if (width < 1 || width > AntObject::kMaxDeviceSize) {
            return 1; // device line widths stay in range whatever the file says
        }
        if (object->getFont(&image)->lfHeight < -AntObject::kMaxDeviceSize ||
            object->getFont(&image)->lfHeight > -1) {
            return 2;
        }
        const double degree = object->getDegree();
        if (!(degree > -180 && degree <= 180)) {
            return 3; // turns are kept in (-180, 180]
        }
        object->onZoomChanged(&image);
        object->moveBy(&image, 1.5, -2.5);
        object->saveIni(out, "ANT:" + std::to_string(i + 1));
        MemZubStream xml;
        object->writeXml(xml);
        SFElementSet graphics;
        object->writeGraphic(graphics);
    }
    Annotation copy;
    copy.copyFrom(set);
    if (copy.getCount() != set.getCount()) {
        return 4;
    }
    return 0;
}

} // namespace fuzzharness
