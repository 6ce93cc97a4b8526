#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ZubRequester;

/// One body-part group of the server's master table: a single-bit code and its name.
struct BodyPartCode {
    std::int32_t code = 0;
    std::string name;
};

/// The server's body-part groups, read once at start-up, which turn a study's group mask into
/// the names the study list shows. A code listed twice keeps the name of its first row.
class BodyPartCodeMaster {
public:
    /// The process-wide table, made on first use.
    static BodyPartCodeMaster& instance();

    /// Fills the table from the server; false (and an empty table) without a requester or when
    /// the request fails.
    bool load(ZubRequester* requester);
    void clear();
    /// The names of the groups in the mask, highest bit first, joined with ",".
    std::string getNames(std::int32_t mask) const;
    /// getNames of a decimal text, read by codeOfText.
    std::string getNamesText(const std::string& maskText) const;
    /// A code or mask as the server writes it: decimal digits after optional blanks and sign
    /// (0 when none), saturated at the 32-bit limits.
    static std::int32_t codeOfText(const std::string& text);

    const std::vector<std::unique_ptr<BodyPartCode>>& getCodes() const { return m_codes; }

private:
    std::map<std::int32_t, const BodyPartCode*> m_byCode;
    std::vector<std::unique_ptr<BodyPartCode>> m_codes;
};

namespace server {
/// Installs what the study records show of image servers: the requester's name and the
/// body-part group names of the process-wide table. Start-up calls it once.
void installStudySourceNames();
} // namespace server
