#include "annotclin/VertebraLabels.h"

#include <algorithm>

#include "core/messages/MessageIds.h"
#include "core/messages/MessageTables.h"
#include "core/messages/Messages.h"

namespace vertebra {
namespace {

/// The message ids of the first label ("C1") and of the two direction words.
constexpr unsigned kFirstLabelMessage = msg::kC1;
constexpr unsigned kHeadMessage = msg::kTop;
constexpr unsigned kTailMessage = msg::kBottom;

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
    return found == list.end() ? 0 : static_cast<int>(found - list.begin());
}

int clampIndex(int index) {
    return std::clamp(index, 0, kLabelCount - 1);
}

std::string headText() {
    return util::getMessage(kHeadMessage);
}

std::string tailText() {
    return util::getMessage(kTailMessage);
}

bool runsToHead(const std::string& direction) {
    if (direction.empty())
        return false;
    for (const util::detail::MessageTable* table :
         {&util::detail::kJapaneseMessages, &util::detail::kEnglishMessages, &util::detail::kThirdMessages}) {
        const char* head = (*table)[kHeadMessage];
        if (head != nullptr && direction == head)
            return true;
    }
    return false;
}

} // namespace vertebra
