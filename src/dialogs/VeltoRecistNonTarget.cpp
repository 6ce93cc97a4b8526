/*
 * Gives a non-target lesion its arrow and its stored judgement; the base class decides when these
 * steps run.
 */
#include "dialogs/VeltoRecistNonTarget.h"

#include "core/settings/IniFile.h"

namespace dialogs {

namespace {

/// The plain arrow the annotation factory makes for "arrow".
constexpr int kPlainArrow = 0;

} // namespace

std::unique_ptr<AntArrow> VeltoRecistNonTarget::makeAnnotation() const {
    return std::make_unique<AntArrow>(kPlainArrow, false, 0);
}

void VeltoRecistNonTarget::clearValues() {
    judgement = 0;
}

// Called only once the arrow itself has been read, so a lesion whose arrow can't be read keeps
// judgement 0, which prints as an empty CSV cell.
void VeltoRecistNonTarget::loadValues(IniFile& file, const std::string& section) {
    judgement = file.getInt(section, "JUDGE", 0);
}

void VeltoRecistNonTarget::saveValues(IniFile& file, const std::string& section) const {
    file.setInt(section, "JUDGE", judgement);
}

} // namespace dialogs
