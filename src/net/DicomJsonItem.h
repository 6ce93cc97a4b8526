#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

/// What one answer may become: the items it may hold and the bytes its attribute and value lists
/// may take. Each is far beyond a real result list; the bytes of an answer alone do not bound
/// them (a value of two bytes takes a record of many).
struct DicomJsonBounds {
    std::size_t maxItems = 100000;
    std::size_t maxListBytes = std::size_t{128} << 20;
};

/// One value of a DICOM JSON attribute's "Value" array, as text: a string decoded, a number as
/// it is written, true and false as those words, null and objects and arrays as empty text. A
/// person-name object also carries its three component groups.
struct DicomJsonValue {
    enum Group : std::uint8_t { kAlphabetic, kIdeographic, kPhonetic, kGroupCount };

    std::string_view text;
    std::string_view groups[kGroupCount];
    std::uint8_t groupsPresent = 0; // one bit per Group

    bool hasGroup(Group group) const { return (groupsPresent >> group) & 1U; }
};

/// One member of a DICOM JSON object: its key (the attribute's eight hex digits) and the values
/// of its first "Value" member, stored as a run in the answer's value list.
struct DicomJsonAttribute {
    std::string_view tag;
    std::uint32_t firstValue = 0;
    std::uint32_t valueCount = 0;
};

/// A read-only view of one object of a DICOM JSON answer (a study, series or instance). The
/// texts point into the answer that made it and live as long as that answer.
class DicomJsonItem {
public:
    DicomJsonItem(std::span<const DicomJsonAttribute> attributes, const DicomJsonValue* values)
        : m_attributes(attributes), m_values(values) {}

    /// The first member with the key; null when there is none.
    const DicomJsonAttribute* find(std::string_view tag) const {
        for (const DicomJsonAttribute& attribute : m_attributes)
            if (attribute.tag == tag)
                return &attribute;
        return nullptr;
    }
    /// The values of the attribute's "Value"; empty when it has none.
    std::span<const DicomJsonValue> values(std::string_view tag) const {
        const DicomJsonAttribute* attribute = find(tag);
        if (!attribute)
            return {};
        return {m_values + attribute->firstValue, attribute->valueCount};
    }
    /// The first value of the attribute; null without one.
    const DicomJsonValue* first(std::string_view tag) const {
        const auto all = values(tag);
        return all.empty() ? nullptr : &all.front();
    }
    std::span<const DicomJsonAttribute> attributes() const { return m_attributes; }

private:
    std::span<const DicomJsonAttribute> m_attributes;
    const DicomJsonValue* m_values;
};
