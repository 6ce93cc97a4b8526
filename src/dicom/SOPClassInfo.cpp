/*
 * Fills a SOP class record from one settings section, clearing the old rules and adding one per
 * usable key in key list order, and resolves a rule's dictionary entry on demand.
 */
#include "dicom/SOPClassInfo.h"

#include <cstdlib>

#include "core/settings/IniFile.h"
#include "dicom/CTagDic.h"
#include "dicom/internal/DicomText.h"

namespace {

// The index is the kind number; the null at 5 keeps that kind from being chosen by a type word.
const char* const kKindWords[] = {"image", "wave", "cpi", "meas", "sr",       nullptr,
                                  "log",   "pdf",  "rt",  "dir",  "transfer", "other"};

} // namespace

const CTagDicItem* TagSupportInfo::getTagDicItem(const CTagDic& dictionary) {
    // A failed lookup stays null and is tried again; a found entry is returned later whatever
    // dictionary is passed.
    if (!m_dictItem) {
        m_dictItem = dictionary.findItem(group, element);
    }
    return m_dictItem;
}

bool SOPClassInfo::loadIni(const IniFile& ini, const std::string& section) {
    clear();
    name = ini.getString(section, "NAME", "");
    std::string type = ini.getString(section, "TYPE", "");
    kind = -1;
    for (int i = 0; i < static_cast<int>(std::size(kKindWords)); ++i) {
        if (kKindWords[i] && type == kKindWords[i]) {
            kind = i;
        }
    }
    std::vector<std::string> keys;
    ini.getKeyNames(keys, section, "");
    for (const auto& key : keys) {
        // Four digits, one separator and four digits make 9 characters, so the element starts at
        // index 5.
        if (key.size() < 9) {
            continue;
        }
        std::uint16_t group = dicom_internal::parseHex4(key);
        std::uint16_t element = dicom_internal::parseHex4(std::string_view(key).substr(5));
        if (group == 0 || element == 0) {
            continue;
        }
        std::string value = ini.getString(section, key, "");
        int code;
        std::string fixed;
        // The apostrophe marks literal text: '1 sets the value "1", while a bare 1 means Type 1.
        if (!value.empty() && value[0] == '\'') {
            code = 3;
            fixed = value.substr(1);
        } else if (value == "1") {
            code = 0;
        } else if (value == "2") {
            code = 1;
        } else if (value == "3") {
            code = 2;
        } else if (value == "0") {
            code = 4;
        } else if (value == "x") {
            code = 5;
        } else {
            continue;
        }
        push_back(std::make_unique<TagSupportInfo>(group, element, code, fixed));
    }
    return true;
}
