#pragma once

#include <cstdint>
#include <string>

#include "server/ZubHandler.h"

/// Reads the "getEncryption" answer: keeps the first field after the result begins, the
/// password in the form the server stores; later fields are read and dropped.
class EncryptionHandler : public ZubHandler {
public:
    void onResultBegin() override { m_taken = false; }
    void onField(ZubStream& stream, std::int32_t length) override;
    const std::string& answer() const { return m_answer; }

private:
    std::string m_answer;
    /// A flag rather than a count of the fields: an answer of any length cannot overflow it.
    bool m_taken = false;
};
