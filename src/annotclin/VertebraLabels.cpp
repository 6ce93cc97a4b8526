/*
 * Builds the label list from 29 consecutive message ids and converts between a label's text, its
 * index and the chain's direction words. Labels and direction words come from the current
 * language, while reading a stored direction goes through three language tables.
 */
#include "annotclin/VertebraLabels.h"

#include <algorithm>

#include "core/messages/MessageIds.h"
#include "core/messages/MessageTables.h"
#include "core/messages/Messages.h"

namespace vertebra {
namespace {

/// The message id of the first label ("C1"); the others follow it.
constexpr unsigned kFirstLabelMessage = msg::kC1;

} // namespace

std::vector<std::string> labels() {
    std::vector<std::string> list;
    list.reserve(kLabelCount);
    for (unsigned i = 0; i < kLabelCount; ++i)
        list.push_back(util::getMessage(kFirstLabelMessage + i));
    return list;
}

int indexOf(const std::vector<std::string>& list, const std::string& text) {
    const auto found = std::find(list.begin(), list.end(), text);
    // An unknown text gives 0, the same answer as a match on the first label.
    return found == list.end() ? 0 : static_cast<int>(found - list.begin());
}

int clampIndex(int index) {
    // The last valid index is 28, so 40 becomes 28 and -3 becomes 0.
    return std::clamp(index, 0, kLabelCount - 1);
}

std::string headText() {
    return util::getMessage(msg::kTop);
}

std::string tailText() {
    return util::getMessage(msg::kBottom);
}

bool runsToHead(const std::string& direction) {
    if (direction.empty())
        return false;
    for (const util::detail::MessageTable* table :
         {&util::detail::kJapaneseMessages, &util::detail::kEnglishMessages, &util::detail::kThirdMessages}) {
        // A table may have no text here; the null test must come first, because comparing a
        // std::string with a null pointer is undefined.
        const char* head = (*table)[msg::kTop];
        if (head != nullptr && direction == head)
            return true;
    }
    return false;
}

} // namespace vertebra
