// Writing a file: the DICOM file form (preamble, DICM, meta header), the bare data set, copies, and the
// preparation of texts and attributes before a file leaves the system.
#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/Language.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SyntaxInfo.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"
#include "dicom/internal/SafeFileZubStream.h"

using dicom_internal::message;

// Fills meta from the fields kept beside the data set. The class and instance UIDs fall back to
// those of the data set (0008,0016 and 0008,0018), so a file that never had a meta header still
// gets them.
void SFDicomFile::buildMetaHeader(SFElementSet& meta) const {
    const std::uint8_t version[2] = {0x00, 0x01};
    meta.setValue(0x0002, 0x0001, "OB", version, 2);
    meta.setString(0x0002, 0x0002, "UI",
                   m_mediaClass.empty() ? getTrimmedString(0x0008, 0x0016) : m_mediaClass.str());
    meta.setString(0x0002, 0x0003, "UI",
                   m_mediaInstance.empty() ? getTrimmedString(0x0008, 0x0018) : m_mediaInstance.str());
    meta.setString(0x0002, 0x0010, "UI", m_transferSyntax.str());
    // The two implementation entries are left out when unknown, instead of being written empty.
    if (!m_implementationClass.empty()) {
        meta.setString(0x0002, 0x0012, "UI", m_implementationClass.str());
    }
    if (!m_implementationVersion.empty()) {
        meta.setString(0x0002, 0x0013, "SH", m_implementationVersion.str());
    }
}

bool SFDicomFile::write(ZubStream& stream, bool groupLengths) {
    const int encoding = m_syntax ? m_syntax->encoding : 0;
    const int kind = m_syntax ? m_syntax->compression : -1;
    if (m_transferSyntax.empty()) {
        setTransferSyntax(encoding, kind);
        return false;
    }
    // The stream belongs to the caller, so its swap setting is put back on the normal path and
    // after an exception alike.
    const bool savedSwap = stream.getSwap();
    try {
        stream.writeFill(128, 0);
        stream.write("DICM", 4);
        SFElementSet meta;
        buildMetaHeader(meta);
        // The meta header is explicit little endian whatever the data set uses, so swapping goes
        // off for it and is set for the data set only afterwards.
        stream.setSwap(false);
        meta.writeGroups(stream, kExplicitLittle, true, false);
        stream.setSwap(encoding == kExplicitBig);
        // Group 0002 belongs in the meta header, which is rebuilt above: a copy left in the data
        // set (a bare data set read earlier) would make the file invalid.
        for (std::size_t g = 0; g < getGroupCount(); ++g) {
            SFElementGroup* group = getGroupAt(g);
            if (group->getGroup() != 0x0002) {
                group->write(stream, encoding != kImplicitLittle, groupLengths, kind != 0);
            }
        }
    } catch (const std::exception&) {
        stream.setSwap(savedSwap);
        return false;
    }
    stream.setSwap(savedSwap);
    return true;
}

// Writes through a temporary file. Errors from opening or committing it leave their text in
// m_lastError, whereas write handles its own exceptions and reports no text.
bool SFDicomFile::save(const std::string& path, bool groupLengths) {
    try {
        dicom_internal::SafeFileZubStream stream(path);
        if (!write(stream, groupLengths)) {
            return false; // the temporary file is removed, any old file stays
        }
        // Must come last: until the commit, the path still holds whatever was there before.
        stream.commit();
        return true;
    } catch (const std::exception& e) {
        m_lastError = e.what();
        return false;
    }
}

// Writes the data set without preamble or meta header. The encoding comes from the caller, while
// encapsulation follows the file's own compression type.
bool SFDicomFile::writeDataSet(ZubStream& stream, int encoding) {
    const bool savedSwap = stream.getSwap();
    const bool encapsulate = getCompressionType() != 0;
    try {
        stream.setSwap(encoding == kExplicitBig);
        writeGroups(stream, encoding, false, encapsulate);
    } catch (const std::exception&) {
        stream.setSwap(savedSwap);
        return false;
    }
    stream.setSwap(savedSwap);
    return true;
}

std::unique_ptr<SFDicomFile> SFDicomFile::clone(bool skipPixelBytes) const {
    auto copy = std::make_unique<SFDicomFile>(m_dictionary);
    copy->copyFrom(*this, skipPixelBytes);
    return copy;
}

void SFDicomFile::copyFrom(const SFDicomFile& source, bool skipPixelBytes) {
    // Copying onto itself would replace the meta group with its own clone and run the element copy
    // with the same object as source and target.
    if (&source == this) {
        return;
    }
    m_metaGroup = source.m_metaGroup ? source.m_metaGroup->clone(skipPixelBytes) : nullptr;
    m_dictionary = source.m_dictionary;
    m_transferSyntax = source.m_transferSyntax;
    m_syntax = source.m_syntax;
    m_mediaClass = source.m_mediaClass;
    m_mediaInstance = source.m_mediaInstance;
    m_implementationClass = source.m_implementationClass;
    m_implementationVersion = source.m_implementationVersion;
    {
        // The lock covers the frame time lists alone; the other members are assigned without it,
        // so no other thread may use this object during a copy. The lists are emptied, not taken
        // over from the source.
        std::lock_guard<std::mutex> lock(m_lock);
        m_cumulativeFrameTimes.clear();
        m_frameTimeIncrements.clear();
    }
    SFElementSet::copyFrom(source, skipPixelBytes);
    // The character set control is not copied but created anew, after the elements are in place.
    createCharsetControl();
}

// Writes the control's character set into (0008,0005). The texts are collected only when the
// language is 0; with another language, reset has no effect and the control's present value is
// written.
void SFDicomFile::updateSpecificCharacterSet(bool reset) {
    if (!m_charset) {
        createCharsetControl();
    }
    if (util::getLanguage() == 0) {
        if (reset) {
            m_charset->reset();
        }
        collectText(*m_charset);
    }
    setOptionalString(0x0008, 0x0005, "CS", m_charset->getSpecificCharacterSet());
}

// The result is what the control reports after the request, not the request itself. An empty
// request just reads the current setting, though the control may be created on the way.
void SFDicomFile::resolveCharacterSet(const std::string& requested, std::string& result) {
    if (!m_charset) {
        createCharsetControl();
    }
    if (!requested.empty()) {
        m_charset->setSpecificCharacterSet(requested);
    }
    result = m_charset->getSpecificCharacterSet();
}

void SFDicomFile::switchToUtf8(std::string& characterSet) {
    if (!m_charset || !m_charset->hasUtf8()) {
        return;
    }
    // Goes ahead for an empty name or one containing 192, such as "ISO_IR 192"; another character
    // set named by the caller is respected.
    if (!characterSet.empty() && characterSet.find("192") == std::string::npos) {
        return;
    }
    m_charset->setSpecificCharacterSet("ISO_IR 192");
    // Read into a string of its own before emplace destroys the control it came from; the new
    // control then starts from that value.
    std::string value = m_charset->getSpecificCharacterSet();
    m_charset.emplace(value);
    characterSet = value;
}

bool SFDicomFile::hasCharsetConverter() const {
    return m_charset && m_charset->hasConverter();
}

// Changes the file in place: first the character set, then the attribute rules of its SOP class.
// It stops at the first required attribute that is missing, with the text in m_lastError, and the
// changes made up to then remain.
bool SFDicomFile::prepareForTransfer(const std::string& target) {
    if (!m_charset) {
        createCharsetControl();
    }
    // With no target and no converter, the character set is worked out afresh from the texts the
    // file holds.
    if (target.empty() && !m_charset->hasConverter()) {
        m_charset->reset();
        collectText(*m_charset);
    }
    m_charset->setSpecificCharacterSet(target);
    convertCharset(getCharsetControl());
    SFElementBase* stepId = getElement(0x0040, 0x0253);
    if (stepId && stepId->vr() != vr::SH) {
        stepId->setVRCode(vr::SH);
    }
    SOPClassInfo* sopClass =
        m_dictionary ? m_dictionary->findSOPClass(getTrimmedString(0x0008, 0x0016)) : nullptr;
    // No dictionary or an unlisted class means there are no rules to apply. Past this point
    // m_dictionary is not null, which the loop relies on.
    if (!sopClass) {
        return true;
    }
    for (const auto& rule : *sopClass) {
        const CTagDicItem* item = rule->getTagDicItem(*m_dictionary);
        std::string vrText = item ? vr::toText(vr::fromDictionary(item->vr)) : "UN";
        // Looked up anew for each rule, because an earlier rule may have added, replaced or
        // removed elements.
        SFElementBase* e = getElement(rule->group, rule->element);
        // Code 0 demands a non-empty value, 1 adds an empty element if there is none, 3 overwrites
        // with the rule's value, 4 removes the element if empty and 5 removes it regardless. Other
        // codes leave it alone.
        switch (rule->typeCode) {
        case 0:
            if (!e || e->isEmpty()) {
                m_lastError = item ? message(kMsgRequiredTagAbsent, item->name, rule->group, rule->element)
                                   : message(kMsgType1TagAbsent, rule->group, rule->element);
                return false;
            }
            break;
        case 1:
            if (!e) {
                setValue(rule->group, rule->element, vrText.c_str(), nullptr, 0);
            }
            break;
        case 3: {
            std::string characterSet = m_charset->getSpecificCharacterSet();
            // convertCharset has already run, so a value set here must be encoded for the current
            // character set by itself.
            setString(rule->group, rule->element, vrText.c_str(),
                      encodeDicomString(rule->value, characterSet.c_str()));
            break;
        }
        case 4:
            if (e && e->isEmpty()) {
                removeElement(rule->group, rule->element);
            }
            break;
        case 5:
            if (e) {
                removeElement(rule->group, rule->element);
            }
            break;
        default:
            break;
        }
    }
    return true;
}
