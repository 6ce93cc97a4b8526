// Character-set handling of plain text values: collecting code sets, filtering, re-encoding.
#include "core/i18n/JisCodec.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/text/TextUtil.h"
#include "dicom/SFElement.h"
#include "dicom/VR.h"

// Gates collectText and filterText, and lets these VRs through convertCharset; PN has a branch of
// its own there.
bool SFElement::isDecodedText() const {
    return m_vr == vr::SH || m_vr == vr::LO || m_vr == vr::PN || m_vr == vr::LT || m_vr == vr::ST;
}

void SFElement::collectText(MultibyteCtrl& ctrl) const {
    if (isDecodedText() && m_value) {
        ctrl.noteCodeSets(text());
    }
}

bool SFElement::filterText(bool keepKanji, bool keepKatakana) {
    if (!isDecodedText() || !m_value) {
        return false;
    }
    std::string current = text();
    std::string filtered = filterJisText(current, keepKanji, keepKatakana);
    // Text that the filter leaves alone is not stored again, so true means that the value was
    // replaced.
    if (filtered == current) {
        return false;
    }
    setValue(filtered.data(), static_cast<std::uint32_t>(filtered.size()));
    return true;
}

// Returns true when the element needs nothing more, even if nothing changed, and false without a
// controller, a value or a VR handled here.
bool SFElement::convertCharset(MultibyteCtrl* ctrl) {
    if (!ctrl || !m_value) {
        return false;
    }
    std::string value;
    if (m_vr == vr::PN) {
        // With a converter present, a name keeps its stored bytes; otherwise each
        // backslash-separated name is decoded and encoded anew for the target set.
        if (ctrl->hasConverter()) {
            return true;
        }
        std::string target = ctrl->getSpecificCharacterSet();
        std::vector<std::string> names;
        for (const auto& name : util::tokenize(text(), "\\")) {
            std::string ideographic, alphabetic, phonetic;
            ctrl->decodePersonName(name, ideographic, alphabetic, phonetic);
            names.push_back(encodeDicomPersonName(ideographic, alphabetic, phonetic, target.c_str()));
        }
        value = names.empty() ? std::string() : names.front();
        for (std::size_t i = 1; i < names.size(); ++i) {
            value += "\\" + names[i];
        }
    } else if (m_vr == vr::AE || m_vr == vr::CS || m_vr == vr::DS || m_vr == vr::IS || isDecodedText()) {
        // These values keep their bytes; storing them again serves only the padding below.
        value.assign(reinterpret_cast<const char*>(m_value.get()), m_length);
    } else {
        return false;
    }
    // DICOM values have even length: 5 bytes become 6 with a trailing space.
    if (value.size() & 1) {
        value.push_back(' ');
    }
    setValue(value.data(), static_cast<std::uint32_t>(value.size()));
    return true;
}
