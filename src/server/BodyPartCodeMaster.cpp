/*
 * Keeps the server's body-part groups in memory and turns a bit mask into their names. load fills
 * the table through a row handler that calls back for each complete row, and getNames then looks
 * up each set bit by code. The installed hooks let the study records reach the process-wide table.
 */
#include "server/BodyPartCodeMaster.h"

#include <climits>
#include <exception>

#include "records/study/StudySourceNames.h"
#include "server/BodyPartGroupMasterCodeHandler.h"
#include "server/ZubRequester.h"

std::int32_t BodyPartCodeMaster::codeOfText(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps the value far from overflowing however many digits follow. The extra
        // one lets "-2147483648" be read exactly, while "4294967296" stops on its last digit and
        // becomes INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<std::int32_t>(value);
}

BodyPartCodeMaster& BodyPartCodeMaster::instance() {
    static BodyPartCodeMaster master;
    return master;
}

void BodyPartCodeMaster::clear() {
    m_byCode.clear();
    m_codes.clear();
}

bool BodyPartCodeMaster::load(ZubRequester* requester) {
    clear();
    if (!requester)
        return false;
    BodyPartGroupMasterCodeHandler handler(
        [](void* self, std::int32_t code, const std::string& name) {
            auto& master = *static_cast<BodyPartCodeMaster*>(self);
            master.m_codes.push_back(std::make_unique<BodyPartCode>(BodyPartCode{code, name}));
            // emplace leaves an existing code alone, so the first row wins. The pointer stays
            // valid while m_codes grows, because each record has its own allocation.
            master.m_byCode.emplace(code, master.m_codes.back().get());
        },
        this);
    try {
        requester->request("sqlminus", "file=selectBodyPartCodeMaster.sql", handler,
                           requester->getReadBufferSize());
    } catch (const std::exception&) {
        // Rows that arrived before the failure are already stored, so they are dropped.
        clear();
        return false;
    }
    return true;
}

std::string BodyPartCodeMaster::getNames(std::int32_t mask) const {
    std::string names;
    // With code 1 named "A" and code 4 named "B", mask 5 gives "B,A"; set bits without a record
    // are skipped.
    for (int bit = 31; bit >= 0; --bit) {
        const auto value = static_cast<std::int32_t>(std::uint32_t{1} << bit);
        if ((mask & value) == 0)
            continue;
        const auto found = m_byCode.find(value);
        if (found != m_byCode.end())
            names += found->second->name + ",";
    }
    while (!names.empty() && names.back() == ',')
        names.pop_back();
    return names;
}

std::string BodyPartCodeMaster::getNamesText(const std::string& maskText) const {
    return getNames(codeOfText(maskText));
}

void server::installStudySourceNames() {
    StudySourceNames& names = StudySourceNames::instance();
    names.requesterName = [](const ZubRequester& requester) { return requester.getName(); };
    // The table is looked up at each call, so a later load takes effect without installing again.
    names.bodyPartGroupNames = [](const std::string& maskText) {
        return BodyPartCodeMaster::instance().getNamesText(maskText);
    };
}
