// The display text of one element of an image's attached file, named by its tag or by a path
// of sequence items ("00540220:1>00080100").

#include <optional>
#include <string>
#include <vector>

#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementUN.h"
#include "dicom/VR.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/TagValueFormat.h"
#include "records/study/ImageInfo.h"

namespace {

/// One step of a tag path: the tag and the item entered when a further step follows.
struct PathStep {
    std::uint16_t group = 0;
    std::uint16_t element = 0;
    int item = 0;
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// A step of at least eight hexadecimal characters, optionally ":index"; nullopt when the tag is
/// short or not hexadecimal.
std::optional<PathStep> parseStep(const std::string& text) {
    if (text.size() < 8)
        return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (!isHexDigit(text[static_cast<std::size_t>(i)]))
            return std::nullopt;
    PathStep step;
    step.group = static_cast<std::uint16_t>(std::stoul(text.substr(0, 4), nullptr, 16));
    step.element = static_cast<std::uint16_t>(std::stoul(text.substr(4, 4), nullptr, 16));
    if (text.size() >= 10 && text[8] == ':')
        step.item = util::readLeadingNumber<int>(std::string_view(text).substr(9));
    return step;
}

/// The steps of a path, empty steps skipped; nullopt when a step is invalid.
std::optional<std::vector<PathStep>> parsePath(const std::string& path) {
    std::vector<PathStep> steps;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('>', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            const auto step = parseStep(path.substr(start, end - start));
            if (!step)
                return std::nullopt;
            steps.push_back(*step);
        }
        start = end + 1;
    }
    return steps;
}

/// The element a path names: through the items of every step but the last, then the last
/// step's element inside the last item (given in item). Null for a single step or anything
/// missing.
const SFElementBase* findByPath(const SFElementSet& file, const std::string& path,
                                const SFElementSet*& item) {
    const auto steps = parsePath(path);
    if (!steps || steps->size() < 2)
        return nullptr;
    item = &file;
    for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
        const PathStep& step = (*steps)[i];
        item = item->getSequenceItem(step.group, step.element, step.item);
        if (!item)
            return nullptr;
    }
    return item->getElement(steps->back().group, steps->back().element);
}

/// The element's text with trailing white space removed; a UN element read as the
/// dictionary's VR without date or time conversion.
std::string elementText(const SFElementBase& element, const CTagDicItem* entry, const MultibyteCtrl* charset,
                        bool toDisplay) {
    const auto* unknown = dynamic_cast<const SFElementUN*>(&element);
    if (entry && unknown) {
        const std::uint16_t asVR = vr::fromDictionary(entry->vr);
        if (const SFElement* typed = unknown->getTypedValue())
            return util::trimRight(typed->toString(charset, 0, false));
        return util::trimRight(unknown->getStringAs(asVR, charset));
    }
    std::string text = util::trimRight(element.toString(charset, 0, false));
    const std::uint16_t valueVR = entry ? vr::fromDictionary(entry->vr) : element.vr();
    if (valueVR == vr::TM)
        return util::convertTime(util::normalizeTime(text), toDisplay);
    if (valueVR == vr::DA)
        return util::convertDate(text, toDisplay);
    return text;
}

} // namespace

namespace imagerec {

std::string getTagText(const ImageInfo& image, std::uint16_t group, std::uint16_t element,
                       const CTagDic* dictionary, bool toDisplay, bool applyFormat, const std::string& path) {
    const SFDicomFile* file = image.getDicom();
    if (!file)
        return {};
    const SFElementSet* item = file;
    const SFElementBase* found =
        path.empty() ? file->getElement(group, element) : findByPath(*file, path, item);
    if (!found)
        return {};
    const CTagDicItem* entry = dictionary ? dictionary->findItem(group, element) : nullptr;
    const std::string text =
        elementText(*found, entry, item->charsetFor(file->getCharsetControl()), toDisplay);
    if (applyFormat && entry)
        return tagformat::applyFormat(text, *entry);
    return text;
}

} // namespace imagerec
