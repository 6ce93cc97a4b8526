// DICOM JSON (the model of DICOMweb metadata answers) into a file.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/files/LogWriter.h"
#include "core/system/StopWatch.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SyntaxInfo.h"
#include "dicom/VR.h"
#include "dicom/internal/DicomText.h"

using boost::property_tree::ptree;
using dicom_internal::message;

namespace {

// The property tree hands a JSON null over as the text "null", like a string of those four
// letters. Bare nulls are therefore rewritten first into a string that no value holds (a lone
// NUL); the same pass refuses nesting deeper than the reader can follow safely.
const std::string kNull(1, '\0');
// The 200th open bracket still passes; the 201st is refused. The limit also bounds the recursion
// between readMembers and readAttribute.
constexpr int kMaxJsonDepth = 200;

bool markNulls(const std::string& in, std::string& out, std::string& error) {
    out.clear();
    out.reserve(in.size());
    bool inString = false;
    int depth = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (inString) {
            out.push_back(c);
            // An escape is copied together with the character after it; otherwise an escaped quote
            // would be taken for the end of the string.
            if (c == '\\' && i + 1 < in.size()) {
                out.push_back(in[++i]);
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                error = "nesting deeper than " + std::to_string(kMaxJsonDepth);
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (in.compare(i, 4, "null") == 0) {
            out += "\"\\u0000\"";
            // Three here and one from the loop header step over the four letters.
            i += 3;
            continue;
        }
        out.push_back(c);
    }
    return true;
}

// Splits an eight-character key: "00100020" gives group 0x0010 and element 0x0020. A key of
// another length is refused and leaves both outputs alone.
bool parseTag(const std::string& key, std::uint16_t& group, std::uint16_t& element) {
    if (key.size() != 8) {
        return false;
    }
    group = static_cast<std::uint16_t>(std::strtoul(key.substr(0, 4).c_str(), nullptr, 16));
    element = static_cast<std::uint16_t>(std::strtoul(key.substr(4, 4).c_str(), nullptr, 16));
    return true;
}

std::vector<std::string> valueTexts(const ptree& values) {
    std::vector<std::string> out;
    for (const auto& entry : values) {
        const std::string& text = entry.second.data();
        // A null turns into an empty text instead of being left out, so the values after it keep
        // their positions.
        out.push_back(text == kNull ? std::string() : text);
    }
    return out;
}

// Empty texts keep their separators: A, an empty text and B are joined with two backslashes
// between A and B.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i > 0 ? "\\" : "") + texts[i];
    }
    return out;
}

// Appends the bytes in the machine's own order, the form in which SFElement::valueAt copies them
// out again.
template <typename T> void appendBinary(std::string& bytes, T value) {
    char raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.append(raw, sizeof(T));
}

/// Binary VRs keep every value in binary form; false for the VRs stored as text.
bool binaryValue(std::uint16_t code, const std::vector<std::string>& texts, std::string& bytes) {
    // An empty text, which is what a null has become, reads as 0 in the integer cases: the US
    // values 1, null, 3 give six bytes holding 1, 0, 3. An empty list would return true with no
    // bytes; readAttribute rules that out beforehand.
    for (const auto& t : texts) {
        const char* s = t.c_str();
        switch (code) {
        case vr::US:
            appendBinary(bytes, static_cast<std::uint16_t>(std::strtoul(s, nullptr, 10)));
            break;
        case vr::SS:
            appendBinary(bytes, static_cast<std::int16_t>(std::strtol(s, nullptr, 10)));
            break;
        case vr::UL:
            appendBinary(bytes, static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10)));
            break;
        case vr::SL:
            appendBinary(bytes, static_cast<std::int32_t>(std::strtol(s, nullptr, 10)));
            break;
        case vr::UV:
            appendBinary(bytes, static_cast<std::uint64_t>(std::strtoull(s, nullptr, 10)));
            break;
        case vr::SV:
            appendBinary(bytes, static_cast<std::int64_t>(std::strtoll(s, nullptr, 10)));
            break;
        case vr::FL:
            appendBinary(bytes, util::readLeadingNumber<float>(s));
            break;
        case vr::FD:
            appendBinary(bytes, util::readLeadingNumber<double>(s));
            break;
        // The group goes first and the element second, two bytes each, as formatValue expects. A
        // text that is not eight characters long leaves both at 0.
        case vr::AT: {
            std::uint16_t g = 0, e = 0;
            parseTag(t, g, e);
            appendBinary(bytes, g);
            appendBinary(bytes, e);
            break;
        }
        default:
            // The code is the same for the whole list, so this is reached at the first text, while
            // bytes is still empty.
            return false;
        }
    }
    return true;
}

/// Person names: the groups of each value joined with "=" (trailing empty groups left out),
/// the values joined with backslashes.
std::string personNames(const ptree& values) {
    std::vector<std::string> names;
    for (const auto& entry : values) {
        std::string groups[3];
        const char* keys[3] = {"Alphabetic", "Ideographic", "Phonetic"};
        for (int i = 0; i < 3; ++i) {
            // A missing group and a null one both end as an empty string.
            std::string text = entry.second.get<std::string>(keys[i], "");
            groups[i] = text == kNull ? std::string() : util::utf8ToAnsi(text);
        }
        int last = 2;
        while (last > 0 && groups[last].empty()) {
            --last;
        }
        std::string name = groups[0];
        for (int i = 1; i <= last; ++i) {
            name += "=" + groups[i];
        }
        names.push_back(name);
    }
    return joined(names);
}

} // namespace

namespace dicom_internal {

/// Reads the members of one JSON data set object into the file (item null) or into an item.
class JsonReader {
public:
    explicit JsonReader(SFDicomFile& file) : m_file(file) {}

    // Walks one data set object. For sequences readAttribute calls back into this method with the
    // new item, so nested items take the same route as the top level.
    void readMembers(const ptree& object, SFElementSet* item) {
        for (const auto& member : object) {
            readAttribute(util::utf8ToAnsi(member.first), member.second, item);
        }
    }

private:
    void readAttribute(const std::string& key, const ptree& node, SFElementSet* item) {
        std::string vrText = util::utf8ToAnsi(node.get<std::string>("vr", ""));
        auto values = node.get_child_optional("Value");
        // An attribute without values leaves no trace in the target, not even an empty element.
        if (!values || values->empty() || vrText == "UN") {
            return;
        }
        std::uint16_t group = 0, element = 0;
        const bool tag = parseTag(key, group, element);
        SFElementSet& target = item ? *item : m_file;
        if (vrText == "SQ") {
            SFElementSQ* sq = tag ? target.createSequence(group, element) : nullptr;
            // For a created sequence each entry becomes one item in the same order, and an entry
            // without members still adds its item.
            for (const auto& entry : *values) {
                readMembers(entry.second, sq ? sq->addItem() : nullptr);
            }
            return;
        }
        if (!tag) {
            return;
        }
        // Must come before valueTexts, which reads plain values: the entries of a person name are
        // objects with up to three groups.
        if (vrText == "PN") {
            target.setString(group, element, "PN", personNames(*values));
            return;
        }
        const std::uint16_t code = vr::fromText(vrText);
        if (code == vr::OB) {
            return;
        }
        std::vector<std::string> texts = valueTexts(*values);
        // At the top level, group 0002 goes into the file's own fields and not into the data set;
        // SFDicomFile::buildMetaHeader writes the meta header from those fields.
        if (!item && group == 0x0002) {
            m_file.takeMetaText(element, joined(texts));
            return;
        }
        std::string bytes;
        // The text form is used just for the VRs that binaryValue turns down.
        if (binaryValue(code, texts, bytes)) {
            target.setValue(group, element, vrText.c_str(), bytes.data(),
                            static_cast<std::uint32_t>(bytes.size()));
        } else {
            target.setString(group, element, vrText.c_str(), joined(texts));
        }
    }

    // Held by reference, so the file must outlive the reader.
    SFDicomFile& m_file;
};

} // namespace dicom_internal

// Maps an element number of group 0002 to the field that keeps it; null for the others, which
// takeMetaText then silently drops.
dicom_internal::ShortText* SFDicomFile::metaTextField(std::uint16_t element) {
    switch (element) {
    case 0x0002:
        return &m_mediaClass;
    case 0x0003:
        return &m_mediaInstance;
    case 0x0010:
        return &m_transferSyntax;
    case 0x0012:
        return &m_implementationClass;
    case 0x0013:
        return &m_implementationVersion;
    default:
        return nullptr;
    }
}

void SFDicomFile::takeMetaText(std::uint16_t element, const std::string& text) {
    if (dicom_internal::ShortText* field = metaTextField(element)) {
        *field = text;
    }
}

// Parses the whole text before touching the file, so malformed JSON leaves the earlier contents in
// place. Once clearForRead has run they are gone, even if the syntax cannot be resolved and the
// result is false.
bool SFDicomFile::readJson(const std::string& json, LogWriter* log, const char* defaultSyntax) {
    util::StopWatch watch;
    ptree root;
    try {
        std::string marked, error;
        if (!markNulls(json, marked, error)) {
            // Thrown so that a refused nesting depth is logged by the same handler as a parser
            // error.
            throw std::runtime_error(error);
        }
        std::istringstream in(marked);
        boost::property_tree::read_json(in, root);
    } catch (const std::exception& e) {
        if (log) {
            log->write(LOG_ERROR, std::string("analysis error: ") + e.what());
        }
        return false;
    }
    clearForRead();
    dicom_internal::JsonReader reader(*this);
    // The children of the root are the data sets, normally the entries of an array, and all of
    // them are read into this one file.
    for (const auto& entry : root) {
        reader.readMembers(entry.second, nullptr);
    }
    // The default steps in only when the JSON brought no transfer syntax, and it has to be set
    // before resolveSyntax runs.
    if (m_transferSyntax.empty() && defaultSyntax) {
        m_transferSyntax = defaultSyntax;
    }
    if (!resolveSyntax(log, nullptr)) {
        return false;
    }
    createCharsetControl();
    if (log) {
        log->writeFormat(LOG_DEBUG, "analysis elapsed=%9.4f[msec]", watch.getElapsedMsec());
    }
    return true;
}
