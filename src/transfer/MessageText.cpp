/*
 * Builds a message for the user or the log by filling the "%s" marks of a stored text.
 */
#include "transfer/MessageText.h"

#include "core/messages/Messages.h"

namespace transfer {

std::string messageWith(unsigned id, std::initializer_list<std::string> values) {
    const std::string format = util::getMessage(id);
    std::string text;
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t mark = format.find("%s", from);
        // Values without a mark are dropped; marks without a value stay in the text.
        if (mark == std::string::npos)
            break;
        text.append(format, from, mark - from);
        text += value;
        from = mark + 2;
    }
    text.append(format, from, std::string::npos);
    return text;
}

} // namespace transfer
