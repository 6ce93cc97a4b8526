/*
 * Keeps the label texts of the display item table in the current language. The refresher
 * registered at static initialization fills the rows from the message table, so the labels are
 * empty until the first refresh and the message table must be current before it. The accessors
 * return references to the stored strings, whose contents change with the next refresh.
 */
#include "core/messages/DisplayItemLabels.h"

#include <array>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/messages/TextRefreshers.h"

namespace {

struct LabelPair {
    std::string label;
    std::string second;
};

// Written by the language switch on the start-up path only; read-only afterwards.
std::array<LabelPair, kDisplayItemCount>& labels() {
    static std::array<LabelPair, kDisplayItemCount> rows{};
    return rows;
}

// Rows of the table whose labels do not follow the running message counter.
constexpr int kFirstStudyCommentRow = 24; // study comments 3 to 10
constexpr int kLastStudyCommentRow = 31;
constexpr int kSkipRow = 59; // messages 785 to 792 are not used by the table
constexpr int kMagnificationRow = 67;
constexpr int kActualSizeRow = 69;
constexpr int kImageAngleRow = 78;

constexpr unsigned kFirstItemLabel = msg::kEXAMID; // "EXAM ID"
constexpr unsigned kStudyComment3 = msg::kStudyComment33665;
constexpr unsigned kSkippedMessages = 8;

const bool g_joined =
    util::registerTextRefresher(util::TextRefresher::DisplayItemLabels, &refreshDisplayItemLabels);

} // namespace

void refreshDisplayItemLabels() {
    (void)g_joined;
    // k is the offset of the next message from kFirstItemLabel. Rows 24 to 31 and row 78 take
    // their text elsewhere and leave k alone, so row 32 uses offset 24. At row 59, k is 51 and
    // jumps to 59, which makes it equal to the row again up to row 77; row 79 uses 78.
    unsigned k = 0;
    for (int i = 0; i < kDisplayItemCount; ++i) {
        LabelPair& row = labels()[static_cast<std::size_t>(i)];
        if (i == kSkipRow) {
            k += kSkippedMessages;
        }
        if (i >= kFirstStudyCommentRow && i <= kLastStudyCommentRow) {
            row.label = util::getMessage(kStudyComment3 + static_cast<unsigned>(i - kFirstStudyCommentRow));
            continue;
        }
        if (i == kImageAngleRow) {
            row.label = util::getMessage(msg::kImageAngle);
            continue;
        }
        row.label = util::getMessage(kFirstItemLabel + k);
        if (i == kMagnificationRow) {
            row.second = util::getMessage(msg::kMagnificationX);
        } else if (i == kActualSizeRow) {
            row.second = util::getMessage(msg::kActualSizeX);
        }
        ++k;
    }
}

const std::string& displayItemLabel(int row) {
    static const std::string empty;
    return row >= 0 && row < kDisplayItemCount ? labels()[static_cast<std::size_t>(row)].label : empty;
}

// Only the two rows with a second text are ever assigned one; the others keep the empty string
// they were created with.
const std::string& displayItemSecondLabel(int row) {
    static const std::string empty;
    return row >= 0 && row < kDisplayItemCount ? labels()[static_cast<std::size_t>(row)].second : empty;
}
