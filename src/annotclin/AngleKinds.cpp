#include "annotclin/AngleKinds.h"

#include <memory>
#include <string>

#include "annot/AntFactory.h"
#include "annotclin/AntAngle2l.h"
#include "annotclin/AntAngle3p.h"
#include "annotclin/AntAngleAA.h"
#include "annotclin/AntAngleCE.h"
#include "annotclin/AntCRatio.h"
#include "annotclin/AntEvansIdx.h"
#include "annotclin/AntFTA.h"
#include "annotclin/AntVertebral.h"
#include "core/settings/IniFile.h"

namespace {

/// The key that tells the ratio variants apart; read without clamping, so that an unknown
/// number creates nothing.
constexpr const char* kCRatioTypeKey = "CRATIO_TYPE";
/// The key that makes a two-line angle a Cobb angle.
constexpr const char* kCobbKey = "COBB";

/// A creator that makes the kind whatever the section holds.
template <typename Kind> AntFactory::Creator creatorOf() {
    return [](const std::string&, IniFile&, const std::string&) -> std::unique_ptr<AntObject> {
        return std::make_unique<Kind>();
    };
}

} // namespace

void registerAngleAnnotations() {
    AntFactory::registerCreator("cratio", [](const std::string&, IniFile& ini, const std::string& section) {
        std::unique_ptr<AntObject> made = makeCRatio(ini.getInt(section, kCRatioTypeKey, 0));
        return made;
    });
    AntFactory::registerCreator(
        "angle_2line",
        [](const std::string&, IniFile& ini, const std::string& section) -> std::unique_ptr<AntObject> {
            if (ini.getBool(section, kCobbKey, false)) {
                return std::make_unique<AntAngleCobb>();
            }
            return std::make_unique<AntAngle2l>();
        });
    AntFactory::registerCreator("angle_3point", creatorOf<AntAngle3p>());
    AntFactory::registerCreator("angle_CE", creatorOf<AntAngleCE>());
    AntFactory::registerCreator("angle_AA", creatorOf<AntAngleAA>());
    AntFactory::registerCreator("vertebral", creatorOf<AntVertebral>());
    AntFactory::registerCreator("fta", creatorOf<AntFTA>());
    AntFactory::registerCreator("evans_idx", creatorOf<AntEvansIdx>());
}
