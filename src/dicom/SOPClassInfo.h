#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomTag.h"

class CTagDic;
struct CTagDicItem;
class IniFile;

/// One attribute rule of a SOP class.
class TagSupportInfo {
public:
    TagSupportInfo(std::uint16_t group, std::uint16_t element, int typeCode, std::string value = {})
        : group(group), element(element), typeCode(typeCode), value(std::move(value)) {}
    TagSupportInfo(DicomTag tag, int typeCode, std::string value = {})
        : TagSupportInfo(tag.group, tag.element, typeCode, std::move(value)) {}
    virtual ~TagSupportInfo() = default;

    /// The dictionary entry of the tag, looked up once found and remembered.
    const CTagDicItem* getTagDicItem(const CTagDic& dictionary);

    std::uint16_t group;
    std::uint16_t element;
    /// 0 Type 1, 1 Type 2, 2 Type 3, 3 set to value, 4 remove when empty, 5 remove.
    int typeCode;
    std::string value;

private:
    const CTagDicItem* m_dictItem = nullptr;
};

/// One SOP class: a display name, the kind of object and the attribute rules in order.
class SOPClassInfo : public std::vector<std::unique_ptr<TagSupportInfo>> {
public:
    SOPClassInfo() = default;
    SOPClassInfo(std::string name, int kind) : name(std::move(name)), kind(kind) {}
    virtual ~SOPClassInfo() = default;

    /// Replaces name, kind and rules with those of the section ("CLASS:" and the UID).
    bool loadIni(const IniFile& ini, const std::string& section);

    std::string name;
    /// 0 image, 1 wave, 2 cpi, 3 meas, 4 sr, 5 key object selection, 6 log, 7 pdf, 8 rt, 9 dir,
    /// 10 transfer, 11 other; -1 for a settings-made class without a known type word.
    int kind = -1;
};

/// SOP class records by UID (exact, case-sensitive).
using ModuleSupportInfo = std::map<std::string, std::unique_ptr<SOPClassInfo>>;

/// Fills the table with the built-in records.
void fillBuiltInSOPClasses(ModuleSupportInfo& table);
