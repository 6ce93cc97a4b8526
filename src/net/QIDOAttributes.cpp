/*
 * Turns the attribute values of QIDO-RS answers into texts for tree columns and image attributes.
 * JSON objects and XML elements take parallel routes: a lookup returns a pointer to the first
 * value or null, and the setters copy only when there is one, so a missing attribute leaves
 * earlier content in place. The base64 and person name functions stand apart from these lookups
 * and build new strings.
 */
#include "net/QIDOAttributes.h"

#include <array>
#include <cstdint>

#include <boost/property_tree/ptree.hpp>

#include "net/DicomJsonItem.h"
#include "records/rows/TreeItem.h"
#include "records/study/ImageInfo.h"

using boost::property_tree::ptree;

namespace {

/// The value of a base64 character; -1 outside the alphabet.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace

// Works in groups of four characters, each giving three bytes. "TWE" is padded to "TWE=", read as
// "TWEA" with one byte to drop, decoded to "M", "a" and a zero byte, and cut to "Ma".
std::string decodeBase64(std::string_view text) {
    // White space is dropped before the text is padded: counted with the padding it would cut
    // real bytes off the end.
    std::string padded;
    padded.reserve(text.size() + 3);
    for (const char c : text)
        if (!isBlank(c))
            padded += c;
    while (padded.size() % 4 != 0)
        padded += '=';
    // Each "=" decodes as "A" (zero bits); as many bytes as there were "=" come off the end.
    std::size_t dropped = 0;
    for (char& c : padded)
        if (c == '=') {
            c = 'A';
            ++dropped;
        }
    std::string bytes;
    bytes.reserve(padded.size() / 4 * 3);
    for (std::size_t i = 0; i < padded.size(); i += 4) {
        std::uint32_t bits = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // One character outside the alphabet discards the whole result, including the bytes
            // decoded so far, so a caller never gets a half-decoded image.
            const int value = base64Value(padded[i + j]);
            if (value < 0)
                return {};
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
        }
        // Four values of six bits fill the low 24 bits, and the bytes are taken from the high end
        // down.
        bytes += static_cast<char>((bits >> 16) & 0xFF);
        bytes += static_cast<char>((bits >> 8) & 0xFF);
        bytes += static_cast<char>(bits & 0xFF);
    }
    // The sizes are unsigned, so the comparison guards the subtraction: "====" decodes to three
    // bytes with four to drop and must end up empty instead of wrapping round.
    bytes.resize(dropped >= bytes.size() ? 0 : bytes.size() - dropped);
    return bytes;
}

const DicomJsonValue* firstJsonValue(const DicomJsonItem& object, std::string_view path) {
    // Only the attribute's own "Value" holds values: "InlineBinary" and "BulkDataURI" do not.
    const std::size_t dot = path.find('.');
    if (dot == std::string_view::npos || path.substr(dot + 1) != "Value")
        return nullptr;
    return object.first(path.substr(0, dot));
}

void setColumnFromJson(TreeItem* item, int column, const DicomJsonItem& object, std::string_view path) {
    if (const DicomJsonValue* value = firstJsonValue(object, path))
        item->setValue(column, std::string(value->text));
}

void setImageAttributeFromJson(ImageInfo* image, int attribute, const DicomJsonItem& object,
                               std::string_view path) {
    // The attribute number is cast without a check, so the caller must pass a value of
    // ImageAttribute.
    if (const DicomJsonValue* value = firstJsonValue(object, path))
        image->setAttribute(static_cast<ImageAttribute>(attribute), std::string(value->text));
}

std::string xmlTag(const ptree& element) {
    const auto tag = element.get_optional<std::string>("<xmlattr>.tag");
    return tag ? *tag : std::string();
}

// The result points into the element's own tree and is valid only as long as that tree lives
// unchanged. Attributes are looked up under "<xmlattr>", where property_tree's XML reader puts
// them.
const ptree* firstXmlValue(const ptree& element, const std::string& tag) {
    const auto attributes = element.get_child_optional("<xmlattr>");
    if (!attributes)
        return nullptr;
    const auto own = attributes->get_optional<std::string>("tag");
    if (!own || *own != tag)
        return nullptr;
    // In property_tree, find is matched by not_found(), not by end(), and looks at direct children
    // only.
    const auto value = element.find("Value");
    return value == element.not_found() ? nullptr : &value->second;
}

void setColumnFromXml(TreeItem* item, int column, const ptree& element, const std::string& tag) {
    if (const ptree* value = firstXmlValue(element, tag))
        item->setValue(column, value->data());
}

void setImageAttributeFromXml(ImageInfo* image, int attribute, const ptree& element, const std::string& tag) {
    if (const ptree* value = firstXmlValue(element, tag))
        image->setAttribute(static_cast<ImageAttribute>(attribute), value->data());
}

std::string xmlPersonNameGroup(const ptree& group) {
    static const std::array<const char*, 5> kComponents = {"FamilyName", "GivenName", "MiddleName",
                                                           "NamePrefix", "NameSuffix"};
    std::array<std::string, 5> parts;
    std::size_t used = 0;
    for (std::size_t i = 0; i < kComponents.size(); ++i) {
        const auto text = group.get_optional<std::string>(kComponents[i]);
        if (text && !text->empty()) {
            parts[i] = *text;
            // Remembers the last filled component, so gaps before it keep their "^": family Doe
            // and middle Q without a given name give "Doe^^Q", while a family name alone gives
            // "Doe".
            used = i + 1;
        }
    }
    std::string name;
    for (std::size_t i = 0; i < used; ++i)
        name += (i ? "^" : "") + parts[i];
    return name;
}
