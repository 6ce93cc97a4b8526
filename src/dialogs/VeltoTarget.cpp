/*
 * Reads and writes the part that lesions of every kind share: whether the lesion is present and
 * which image it belongs to. The annotated template calls these methods first, then handles the
 * annotation and values in the same section.
 */
#include "dialogs/VeltoTarget.h"

#include "core/settings/IniFile.h"

namespace dialogs {

namespace {

constexpr const char* kExist = "EXIST";
constexpr const char* kProtocol = "PROTOCOL";
constexpr const char* kSeriesNumber = "SERIES_NO";
constexpr const char* kImageNumber = "IMAGE_NO";
constexpr const char* kSopInstanceUid = "SOP_IUID";
constexpr const char* kFrame = "FRAME";

} // namespace

VeltoTarget::~VeltoTarget() = default;

void VeltoTarget::clear() {
    exists = false;
    protocol.clear();
    seriesNumber.clear();
    imageNumber.clear();
    sopInstanceUid.clear();
    frame = 0;
}

// clear() is virtual, so the derived annotation and values are dropped here too. Clearing first
// means an absent lesion keeps nothing from an earlier load.
void VeltoTarget::load(IniFile& file, const std::string& section) {
    clear();
    exists = file.getBool(section, kExist, false);
    if (!exists)
        return;
    protocol = file.getValue(section, kProtocol, "");
    seriesNumber = file.getValue(section, kSeriesNumber, "");
    imageNumber = file.getValue(section, kImageNumber, "");
    sopInstanceUid = file.getValue(section, kSopInstanceUid, "");
    frame = file.getInt(section, kFrame, 0);
}

// An absent lesion writes nothing, not even "EXIST" as false; keys already in the section are left
// alone.
void VeltoTarget::save(IniFile& file, const std::string& section) const {
    if (!exists)
        return;
    file.setBool(section, kExist, exists);
    file.setValue(section, kProtocol, protocol);
    file.setValue(section, kSeriesNumber, seriesNumber);
    file.setValue(section, kImageNumber, imageNumber);
    file.setValue(section, kSopInstanceUid, sopInstanceUid);
    file.setInt(section, kFrame, frame);
}

} // namespace dialogs
