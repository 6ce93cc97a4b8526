#include "server/BodyPartCodeMaster.h"

#include <climits>
#include <exception>

#include "records/study/StudySourceNames.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"

namespace {

/// Decimal digits after optional blanks and sign; saturates at the 32-bit limits.
std::int32_t saturatingInt(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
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

/// Reads the rows of "selectBodyPartCodeMaster.sql": code, name.
class BodyPartGroupMasterCodeHandler : public ZubHandler {
public:
    using Sink = void (*)(void* master, std::int32_t code, const std::string& name);
    BodyPartGroupMasterCodeHandler(Sink sink, void* master) : m_sink(sink), m_master(master) {}

    void onRowBegin() override {
        m_field = 0;
        m_code = 0;
        m_name.clear();
        m_complete = false;
    }
    void onField(ZubStream& stream, std::int32_t length) override {
        const std::string text = readText(stream, length);
        if (m_field == 0) {
            m_code = saturatingInt(text);
        } else if (m_field == 1) {
            m_name = text;
            m_complete = true;
        }
        ++m_field;
    }
    void onRowEnd() override {
        if (m_complete)
            m_sink(m_master, m_code, m_name);
    }

private:
    Sink m_sink;
    void* m_master;
    int m_field = 0;
    std::int32_t m_code = 0;
    std::string m_name;
    bool m_complete = false;
};

} // namespace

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
            master.m_byCode.emplace(code, master.m_codes.back().get());
        },
        this);
    try {
        requester->request("sqlminus", "file=selectBodyPartCodeMaster.sql", handler,
                           requester->getReadBufferSize());
    } catch (const std::exception&) {
        clear();
        return false;
    }
    return true;
}

std::string BodyPartCodeMaster::getNames(std::int32_t mask) const {
    std::string names;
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
    return getNames(saturatingInt(maskText));
}

void server::installStudySourceNames() {
    StudySourceNames& names = StudySourceNames::instance();
    names.requesterName = [](const ZubRequester& requester) { return requester.getName(); };
    names.bodyPartGroupNames = [](const std::string& maskText) {
        return BodyPartCodeMaster::instance().getNamesText(maskText);
    };
}
