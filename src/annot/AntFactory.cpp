/*
 * Maps annotation type names to the functions that build the objects, in one process-wide registry
 * behind a mutex. Registration checks the name against a fixed list before it stores anything.
 * Creation finds the creator by name, copies it under the lock and runs the copy once the lock is
 * released. The centre line has a slot beside the map, since it has no name to look up.
 */
#include "annot/AntFactory.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "annot/AntObject.h"

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, AntFactory::Creator> creators;
    AntFactory::CenterLineCreator centerLine;
};

// Built on the first call, so a registration made while other static objects are still being
// initialised already finds a working map and mutex.
Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

const std::vector<std::string>& AntFactory::typeNames() {
    // A new type needs its name here first, or registerCreator turns its creator down.
    static const std::vector<std::string> names = {
        "point",
        "pointArrow",
        "line",
        "split",
        "rect",
        "parallel",
        "vertical",
        "circle",
        "circle2p",
        "circle3p",
        "polygon",
        "polygon_close",
        "freeline",
        "fill",
        "arrow",
        "balloon",
        "arrowHead",
        "number",
        "text",
        "density",
        "2Dpos",
        "3Dpos",
        "distance",
        "joint",
        "freeDistance",
        "multiDistance",
        "parallelDistance",
        "axis",
        "multiAxis",
        "ellipse",
        "vertebral",
        "lineMap",
        "pt2line",
        "rectMeasure",
        "circleMeasure",
        "precisecircleMeasure",
        "polygonMeasure",
        "freelineMeasure",
        "angle_3point",
        "angle_2line",
        "angle_CE",
        "angle_AA",
        "angle_horz",
        "ratio",
        "parallelRatio",
        "cratio",
        "stamp",
        "template",
        "bitmap",
        "fta",
        "echo_distance",
        "time",
        "speed",
        "accel",
        "qlv_ed",
        "qlv_es",
        "doppler",
        "e_a",
        "perimeterMeasure",
        "voi_sphere",
        "spine",
        "spine2",
        "evans_idx",
        "rect_shutter",
        "circle_shutter",
        "polygon_shutter",
    };
    return names;
}

bool AntFactory::registerCreator(const std::string& type, Creator creator) {
    const std::vector<std::string>& names = typeNames();
    if (std::find(names.begin(), names.end(), type) == names.end()) {
        return false;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (creator) {
        r.creators[type] = std::move(creator);
    } else {
        // Erasing keeps empty functions out of the map: create calls whatever it finds there, and
        // calling an empty std::function throws.
        r.creators.erase(type);
    }
    return true;
}

void AntFactory::registerCenterLine(CenterLineCreator creator) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.centerLine = std::move(creator);
}

std::unique_ptr<AntObject> AntFactory::create(const std::string& type, IniFile& ini,
                                              const std::string& section) {
    Creator creator;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        const auto it = r.creators.find(type);
        if (it == r.creators.end()) {
            return nullptr;
        }
        // The copy is run after the lock is released. A creator that used the factory again would
        // otherwise block on the non-recursive mutex, and a registration from another thread could
        // replace the function while it runs.
        creator = it->second;
    }
    return creator(type, ini, section);
}

std::unique_ptr<AntObject> AntFactory::createCenterLine() {
    CenterLineCreator creator;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        creator = r.centerLine;
    }
    return creator ? creator() : nullptr;
}

bool AntFactory::isRegistered(const std::string& type) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.creators.count(type) != 0;
}
