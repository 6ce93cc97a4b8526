// Value checks of plain elements against their VR.
#include <cstring>

#include "core/i18n/MultibyteCtrl.h"
#include "core/text/TextUtil.h"
#include "dicom/SFElement.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"

namespace {

// One row of checks for a VR. The limits and characters apply to each backslash-separated value,
// the odd-length check to the whole element.
struct Rule {
    std::uint16_t vr;
    std::size_t maxBytes;   // per value; 0 for none
    std::size_t exactBytes; // 0 for none
    const char* allowed;    // characters allowed, or null for any
    SFFault fault;
    DicomMessage messageId;
    bool oddCheck;
};

// A VR without a row here is not checked at all. Each VR has one row, which the search in validate
// relies on, as it does not stop at a match.
const Rule kRules[] = {
    {vr::AE, 16, 0, nullptr, SFFault::AEValue, kMsgAEValue, true},
    {vr::AS, 0, 4, nullptr, SFFault::ASValue, kMsgASValue, false},
    {vr::CS, 16, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _", SFFault::CSValue, kMsgCSValue, true},
    {vr::DA, 0, 0, "0123456789.", SFFault::DAValue, kMsgDAValue, false},
    {vr::DS, 16, 0, "-+0123456789eE.", SFFault::DSValue, kMsgDSValue, true},
    {vr::DT, 26, 0, "+-0123456789.", SFFault::DTValue, kMsgDTValue, false},
    {vr::IS, 12, 0, "-+0123456789eE.", SFFault::ISValue, kMsgISValue, true},
    {vr::LO, 64, 0, nullptr, SFFault::LOValue, kMsgLOValue, true},
    {vr::LT, 10240, 0, nullptr, SFFault::LTValue, kMsgLTValue, true},
    {vr::PN, 64, 0, nullptr, SFFault::PNValue, kMsgPNValue, true},
    {vr::SH, 16, 0, nullptr, SFFault::SHValue, kMsgSHValue, true},
    {vr::ST, 1024, 0, nullptr, SFFault::STValue, kMsgSTValue, true},
    {vr::TM, 16, 0, "+-0123456789.", SFFault::TMValue, kMsgTMValue, false},
    {vr::UI, 64, 0, "01234567890.", SFFault::UIValue, kMsgUIValue, false},
};

// An empty string passes, having no character outside the set.
bool onlyOf(const std::string& value, const char* allowed) {
    return value.find_first_not_of(allowed) == std::string::npos;
}

// Judges a single value that the caller has already split off and trimmed, so padding does not
// count towards the limits.
bool valuePasses(const Rule& rule, const std::string& value, const MultibyteCtrl* ctrl) {
    if (value.empty()) {
        return true;
    }
    switch (rule.vr) {
    case vr::AS:
        // "045Y" passes: four characters, three digits, then a unit. The size test must come
        // first, as value[3] is read after it. strchr also finds the terminating null, hence the
        // last test.
        return value.size() == 4 && onlyOf(value.substr(0, 3), "0123456789") &&
               std::strchr("YMDW", value[3]) != nullptr && value[3] != '\0';
    case vr::DA:
        // Both 20240131, with 8 characters, and 2024.01.31, with 10, pass.
        return (value.size() == 8 || value.size() == 10) && onlyOf(value, rule.allowed);
    case vr::PN: {
        // Each of the alphabetic, ideographic and phonetic groups is limited on its own.
        if (ctrl) {
            // With a controller the limit applies to the decoded groups, without one to the stored
            // parts between equals signs.
            std::string ideographic, alphabetic, phonetic;
            ctrl->decodePersonName(value, ideographic, alphabetic, phonetic);
            return ideographic.size() <= rule.maxBytes && alphabetic.size() <= rule.maxBytes &&
                   phonetic.size() <= rule.maxBytes;
        }
        for (const auto& group : util::tokenize(value, "=")) {
            if (group.size() > rule.maxBytes) {
                return false;
            }
        }
        return true;
    }
    default:
        // For LO, 64 bytes pass and 65 fail; a limit of 0 switches the test off.
        if (rule.maxBytes > 0 && value.size() > rule.maxBytes) {
            return false;
        }
        return !rule.allowed || onlyOf(value, rule.allowed);
    }
}

} // namespace

// Sets m_invalid on a failure but never clears it, so an element marked earlier still returns
// false even if its value passes now. A null errors list drops the records, not the marking.
bool SFElement::validate(SFErrorList* errors, const CTagDic*, const MultibyteCtrl* ctrl) {
    if (isEmpty()) {
        return !m_invalid;
    }
    const Rule* rule = nullptr;
    for (const auto& r : kRules) {
        if (r.vr == m_vr) {
            rule = &r;
        }
    }
    if (!rule) {
        return !m_invalid;
    }
    auto start = static_cast<std::int64_t>(m_start);
    auto end = static_cast<std::int64_t>(m_end);
    std::string whole = text();
    for (const auto& raw : util::tokenize(whole, "\\")) {
        if (!valuePasses(*rule, dicom_internal::trim(raw), ctrl)) {
            if (errors) {
                // Decoding serves the message only; the values are split and tested as stored.
                std::string shown = ctrl && isDecodedText() ? ctrl->decode(whole) : whole;
                errors->add(LOG_ERROR, m_group, m_element, start, end, rule->fault,
                            dicom_internal::message(rule->messageId, shown));
            }
            m_invalid = true;
            break; // one record per element: the message quotes the whole value
        }
    }
    // Uses the stored length, before any trimming, and runs even after a failed value, so one
    // element can give two records. A CS value "ABC" passes its rule but is reported here for its
    // 3 bytes.
    if (rule->oddCheck && (m_length & 1)) {
        if (errors) {
            errors->add(LOG_WARNING, m_group, m_element, start, end, SFFault::OddLength,
                        dicom_internal::message(kMsgOddLength));
        }
        m_invalid = true;
    }
    return !m_invalid;
}
