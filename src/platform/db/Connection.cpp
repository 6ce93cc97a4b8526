/*
 * Builds an error's texts once, in the constructor, from its diagnostic records.
 */
#include "platform/db/Connection.h"

namespace platform::db {

Error::Error(std::string summary, std::vector<Diagnostic> records) : m_records(std::move(records)) {
    for (const auto& r : m_records) {
        if (!m_message.empty()) {
            m_message += "\n";
        }
        m_message += r.origin + r.message;
        m_stateNativeOrigin +=
            "State:" + r.state + ",Native:" + std::to_string(r.native) + ",Origin:" + r.origin + "\n";
    }
    // The summary serves only when the records gave no text, whether there were none or all were
    // empty.
    if (m_message.empty()) {
        m_message = std::move(summary);
    }
}

} // namespace platform::db
