/*
 * Sets an image's view position, laterality and view modifier by rules from the settings. load()
 * reads five rule lists from numbered sections, and apply() tests them against the texts of the
 * image's tags. One matching rule is enough for a list, but a rule needs all its conditions, and a
 * condition needs one of its alternatives.
 */
#include "profiles/CustomMgJudge.h"

#include <cstdio>
#include <cstdlib>

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "profiles/internal/ImageTagText.h"
#include "records/study/ImageInfo.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the unsigned subtraction would wrap around for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int atoiOf(const std::string& text) {
    return std::atoi(text.c_str());
}

/// The group and element of "gggg,eeee" read as strtol reads hexadecimal; false unless the
/// key has exactly two comma-separated pieces.
bool parseTagKey(const std::string& key, std::uint16_t& group, std::uint16_t& element) {
    std::vector<std::string> pieces;
    util::split(pieces, key, ",");
    if (pieces.size() != 2)
        return false;
    // Only the number of pieces is checked: "0018,5101" gives 0x0018 and 0x5101, and a piece that
    // isn't hexadecimal reads as 0.
    group = static_cast<std::uint16_t>(std::strtol(pieces[0].c_str(), nullptr, 16));
    element = static_cast<std::uint16_t>(std::strtol(pieces[1].c_str(), nullptr, 16));
    return true;
}

} // namespace

CustomMgJudge::~CustomMgJudge() {
    for (RuleList* rules : {&mloRules, &ccRules, &rightRules, &leftRules, &spotRules})
        clear(*rules);
}

void CustomMgJudge::clear(RuleList& rules) {
    rules.clear();
}

// Rules are added to what the lists already hold, so a second call on the same object doesn't
// replace the first one's rules.
void CustomMgJudge::load(const IniFile& settings, LogWriter* log) {
    loadRules(settings, "CRMAMMO:MLO:%d", mloRules, log);
    loadRules(settings, "CRMAMMO:CC:%d", ccRules, log);
    loadRules(settings, "CRMAMMO:R:%d", rightRules, log);
    loadRules(settings, "CRMAMMO:L:%d", leftRules, log);
    loadRules(settings, "CRMAMMO:SPOT:%d", spotRules, log);
}

void CustomMgJudge::loadRules(const IniFile& settings, const char* sectionFormat, RuleList& rules,
                              LogWriter* log) {
    // Sections count from 0, and the first one without a TAGLIST ends the list. With sections 0
    // and 2 but no 1, only section 0 is read.
    for (int n = 0;; ++n) {
        char section[64];
        std::snprintf(section, sizeof section, sectionFormat, n);
        const std::string tagList = settings.getString(section, "TAGLIST", "");
        if (tagList.empty())
            return;
        auto rule = std::make_unique<Rule>();
        // Each key in TAGLIST also names the entry of the same section that holds its
        // alternatives: "0018,5101/0020,0020" makes two conditions, read from the entries
        // "0018,5101" and "0020,0020".
        for (const std::string& key : util::tokenizeNoEmpty(tagList, "/")) {
            std::uint16_t group = 0;
            std::uint16_t element = 0;
            if (!parseTagKey(key, group, element) && log)
                log->writeFormat(2, "[%s] tag key '%s' is not group,element: the rule never matches", section,
                                 key.c_str());
            rule->conditions.push_back(
                std::make_unique<Condition>(Condition{key, settings.getString(section, key, "")}));
        }
        rules.push_back(std::move(rule));
    }
}

// The two-character operators must be tested before ">" and "<": otherwise ">=30" would be taken
// as ">" with "=30", which atoi reads as 0. Numbers compare as whole numbers, so "30.9" counts as
// 30, and a value without leading digits counts as 0 and satisfies "<5".
bool CustomMgJudge::matchesAlternative(const std::string& value, const std::string& alternative) {
    if (startsWith(alternative, ">="))
        return atoiOf(value) >= atoiOf(alternative.substr(2));
    if (startsWith(alternative, ">"))
        return atoiOf(value) > atoiOf(alternative.substr(1));
    if (startsWith(alternative, "<="))
        return atoiOf(value) <= atoiOf(alternative.substr(2));
    if (startsWith(alternative, "<"))
        return atoiOf(value) < atoiOf(alternative.substr(1));
    if (startsWith(alternative, "$"))
        return endsWith(value, alternative.substr(1));
    if (startsWith(alternative, "="))
        return value == alternative.substr(1);
    // Without an operator the alternative may stand anywhere in the value, with case respected.
    return value.find(alternative) != std::string::npos;
}

// A malformed tag key fails its rule wherever it stands: passing the rule on the conditions
// before it would judge an image by a rule the site did not write.
bool CustomMgJudge::matchesRule(const ImageInfo& image, const Rule& rule) const {
    // A rule without conditions would otherwise pass the loop untested and match every image.
    if (rule.conditions.empty())
        return false;
    for (const auto& condition : rule.conditions) {
        std::uint16_t group = 0;
        std::uint16_t element = 0;
        if (!parseTagKey(condition->tagKey, group, element))
            return false;
        const std::string value = imageTagText(image, DicomTag{group, element});
        const std::vector<std::string> alternatives = util::tokenizeNoEmpty(condition->alternatives, "|");
        // A condition with no alternatives holds only if the tag's text is empty.
        bool matched = alternatives.empty() && value.empty();
        for (const std::string& alternative : alternatives)
            if ((matched = matchesAlternative(value, alternative)))
                break;
        if (!matched)
            return false;
    }
    return true;
}

bool CustomMgJudge::matches(const ImageInfo& image, const RuleList& rules) const {
    for (const auto& rule : rules)
        if (matchesRule(image, *rule))
            return true;
    return false;
}

void CustomMgJudge::apply(ImageInfo* image) const {
    if (!image)
        return;
    // The order decides when both lists match: MLO wins over CC, and below, right wins over left.
    // Where no rule matches, the attribute keeps its value.
    if (matches(*image, mloRules))
        image->setAttribute(ImageAttribute::ViewPosition, "MLO");
    else if (matches(*image, ccRules))
        image->setAttribute(ImageAttribute::ViewPosition, "CC");
    if (matches(*image, rightRules))
        image->setAttribute(ImageAttribute::Laterality, "R");
    else if (matches(*image, leftRules))
        image->setAttribute(ImageAttribute::Laterality, "L");
    if (matches(*image, spotRules))
        image->setAttribute(ImageAttribute::ViewModifier, "R-102D7");
}
