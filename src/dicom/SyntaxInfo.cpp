/*
 * Parses a comma-separated transfer syntax record, checking the encoding and codec words before
 * any member changes.
 */
#include "dicom/SyntaxInfo.h"

#include <vector>

#include "core/text/TextUtil.h"

namespace {
const char* const kCodecWords[] = {"raw", "jpg8", "jpg12", "jpgLL", "jpgEH", "jpgLS", "jpg2k", "mpeg", "rle"};
}

bool SyntaxInfo::parse(const std::string& text) {
    std::vector<std::string> fields;
    util::split(fields, text, ",");
    // Fields after the fourth are ignored, so a display name cannot contain a comma.
    if (fields.size() < 4) {
        return false;
    }
    for (auto& f : fields) {
        f = util::trim(f);
    }
    int enc;
    if (fields[1] == "imp") {
        enc = 0;
    } else if (fields[1] == "exp") {
        enc = 1;
    } else if (fields[1] == "big") {
        enc = 2;
    } else {
        return false;
    }
    int codec = -1;
    for (int i = 0; i < static_cast<int>(std::size(kCodecWords)); ++i) {
        if (fields[2] == kCodecWords[i]) {
            codec = i;
        }
    }
    if (codec < 0) {
        return false;
    }
    // Any first word but "ok" still gives a valid record, marked as not supported.
    supported = fields[0] == "ok";
    encoding = enc;
    compression = codec;
    name = fields[3];
    return true;
}
