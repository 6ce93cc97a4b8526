/*
 * Reads and writes slash-separated lists of modality entries and turns modality codes into display
 * names. An entry reads [name|code-part,further], where only the code is required; toString puts
 * the parts back in that order. Apart from the lists, loadModalityNameMap fills one process-wide
 * map from a line of the same form, and showModality looks codes up in it. The map has no lock, so
 * loading must not overlap with lookups.
 */
#include "records/study/ModalityInfo.h"

#include <map>

#include "core/text/TextUtil.h"

namespace {

// The transparent comparison lets showModality search with a string_view without building a
// string.
std::map<std::string, std::string, std::less<>>& modalityNames() {
    static std::map<std::string, std::string, std::less<>> names;
    return names;
}

/// Removes enclosing square brackets from an item longer than two bytes.
bool stripBrackets(std::string& item) {
    if (item.size() > 2 && item.front() == '[' && item.back() == ']') {
        item = item.substr(1, item.size() - 2);
        return true;
    }
    return false;
}

} // namespace

// Returns a byte offset that fits substr, not a character count, or -1 without a bar.
int findBarMultibyte(const std::string& text) {
    // Texts are UTF-8, where the byte of "|" never occurs inside another character; the walk
    // still steps over whole characters.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '|')
            return static_cast<int>(i);
        // The lead byte gives the step: 0xC3 moves on by 2, and a stray continuation byte such as
        // 0x80 by 1.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        i += length;
    }
    return -1;
}

// "[Chest|CR-THORAX,DX]" gives checkedByDefault, name Chest, code CR, body part THORAX and further
// codes DX. Fields are not reset first, so it needs a fresh object. It returns false when no code
// is found, and some fields may be filled by then.
bool ModalityInfo::parse(const std::string& item) {
    if (item.empty())
        return false;
    std::string rest = item;
    if (stripBrackets(rest))
        checkedByDefault = true;
    const int bar = findBarMultibyte(rest);
    if (bar >= 0) {
        displayName = rest.substr(0, static_cast<std::size_t>(bar));
        rest = rest.substr(static_cast<std::size_t>(bar) + 1);
    }
    std::vector<std::string> pieces;
    util::split(pieces, rest, ",");
    if (pieces.size() > 1) {
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (!furtherCodes.empty())
                furtherCodes += ",";
            furtherCodes += pieces[i];
        }
    }
    const std::string first = pieces.empty() ? std::string() : pieces[0];
    const auto dash = first.find('-');
    // Only the first dash separates, so "CT-A-B" gives code CT and body part A-B.
    if (dash != std::string::npos) {
        code = first.substr(0, dash);
        bodyPart = first.substr(dash + 1);
    } else {
        code = first;
    }
    return !code.empty();
}

std::string ModalityInfo::toString() const {
    std::string text;
    if (!displayName.empty())
        text += displayName + "|";
    text += code;
    if (!bodyPart.empty())
        text += "-" + bodyPart;
    if (!furtherCodes.empty())
        text += "," + furtherCodes;
    return checkedByDefault ? "[" + text + "]" : text;
}

// Mode 0 counts from the start, 1 from the end and 2 from the middle: for 10 images and offset 1
// the index is 1, 8 or 6.
int ModalityInfo::getRepresentativeIndex(int count) const {
    int index = 0;
    switch (imageRuleMode) {
    case 0:
        index = imageRuleOffset;
        break;
    case 1:
        index = count - imageRuleOffset - 1;
        break;
    case 2:
        index = count / 2 + imageRuleOffset;
        break;
    default:
        index = 0;
        break;
    }
    // The index is clamped into the range; a count of 0 also gives 0, so the caller must check for
    // an empty series itself.
    if (index >= count)
        index = count - 1;
    return index < 0 ? 0 : index;
}

// The list owns its entries, so a pointer taken from it is valid no longer than the list.
ModalityInfoList::~ModalityInfoList() {
    for (ModalityInfo* entry : *this)
        delete entry;
}

// Appends to the entries already there; items without a code are dropped.
void ModalityInfoList::parse(const std::string& line) {
    std::vector<std::string> items;
    util::split(items, line, "/");
    for (const std::string& item : items) {
        auto* entry = new ModalityInfo;
        if (entry->parse(item))
            push_back(entry);
        else
            delete entry;
    }
}

std::string ModalityInfoList::toString() const {
    std::string line;
    for (std::size_t i = 0; i < size(); ++i)
        line += (i ? "/" : "") + (*this)[i]->toString();
    return line;
}

// Replaces the whole map. Items without a bar are skipped, and for a repeated key the last name
// wins.
void loadModalityNameMap(const std::string& line) {
    auto& names = modalityNames();
    names.clear();
    std::vector<std::string> items;
    util::split(items, line, "/");
    for (std::string item : items) {
        stripBrackets(item);
        const int bar = findBarMultibyte(item);
        if (bar < 0)
            continue;
        const std::string name = item.substr(0, static_cast<std::size_t>(bar));
        std::string key = item.substr(static_cast<std::size_t>(bar) + 1);
        // Cuts off further codes but keeps the body part: "Hand|CR-HAND,DX" is stored under
        // "CR-HAND", the form showModality builds.
        key = key.substr(0, key.find(','));
        // Such an entry would change nothing, and leaving it out can keep the map empty for the
        // short way in showModality.
        if (key == name)
            continue;
        names[key] = name;
    }
}

// Copies the result, because the view may point into the local buffer.
std::string getModalityDisplayName(std::string_view modality, std::string_view bodyPart) {
    std::string made;
    return std::string(showModality(modality, bodyPart, made));
}

// The view returned may point into modality, the map or made, so it holds only while these are
// unchanged; a new loadModalityNameMap ends it. The buffer is written only for a list of several
// codes.
std::string_view showModality(std::string_view modality, std::string_view bodyPart, std::string& made) {
    const auto& names = modalityNames();
    // Without a map (the usual case) every code shows as it is.
    if (names.empty())
        return modality;
    // A name for modality and body part together goes first; without one the modality alone
    // decides.
    if (!bodyPart.empty()) {
        std::string key(modality);
        key.append("-").append(bodyPart);
        const auto it = names.find(key);
        if (it != names.end())
            return it->second;
    }
    if (modality.empty())
        return std::string_view();
    // Most studies name one modality: looked up without cutting the text into pieces.
    if (modality.find(',') == std::string_view::npos) {
        const auto it = names.find(modality);
        return it != names.end() ? std::string_view(it->second) : modality;
    }
    made.clear();
    // Empty pieces between commas are kept.
    const std::vector<std::string> pieces = util::tokenize(std::string(modality), ",");
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            made += ",";
        // Codes without a name stay as they are: if only CT is mapped, to Tomography, "CT,MR"
        // shows as "Tomography,MR".
        const auto it = names.find(pieces[i]);
        made += it != names.end() ? it->second : pieces[i];
    }
    return made;
}
