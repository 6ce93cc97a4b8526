#include "core/i18n/StandardRules.h"

#include <array>
#include <string_view>

#include "core/i18n/CReplacement.h"

namespace i18n {
namespace {

struct StandardRule {
    std::string_view from;
    std::string_view to;
};

// The single-byte sets of the standard's table without code extensions that the table of
// terms holds with them, and the sets it holds only under the rules' reach.
constexpr std::array<StandardRule, 12> kStandardRules = {{
    {"ISO_IR 101", "ISO 2022 IR 101"}, // Latin alphabet No. 2
    {"ISO_IR 109", "ISO 2022 IR 109"}, // Latin alphabet No. 3
    {"ISO_IR 110", "ISO 2022 IR 110"}, // Latin alphabet No. 4
    {"ISO_IR 126", "ISO 2022 IR 126"}, // Greek
    {"ISO_IR 127", "ISO 2022 IR 127"}, // Arabic
    {"ISO_IR 138", "ISO 2022 IR 138"}, // Hebrew
    {"ISO_IR 144", "ISO 2022 IR 144"}, // Cyrillic
    {"ISO_IR 148", "ISO 2022 IR 148"}, // Latin alphabet No. 5
    {"ISO_IR 203", "ISO 2022 IR 203"}, // Latin alphabet No. 9
    {"ISO 2022 IR 203", "ISO 2022 IR 203"},
    {"GB18030", "GB18030"},
    {"GBK", "GBK"},
}};

} // namespace

const ReplacementRuleSet& standardRules() {
    static const ReplacementRuleSet rules = [] {
        ReplacementRuleSet set;
        for (const StandardRule& rule : kStandardRules) {
            set.emplace(std::string(rule.from),
                        ReplacementRule{"*", std::string(rule.from), std::string(rule.to)});
        }
        return set;
    }();
    return rules;
}

} // namespace i18n
