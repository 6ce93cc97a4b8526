#pragma once

#include <memory>
#include <string>
#include <vector>

class ImageInfo;
class IniFile;
class LogWriter;

/// The site's rules that judge a CR or DX mammogram's view (MLO or CC), side and spot
/// compression from any elements of its data set. Read once at start-up from the common
/// settings ([CRMAMMO:MLO:n], [CRMAMMO:CC:n], [CRMAMMO:R:n], [CRMAMMO:L:n], [CRMAMMO:SPOT:n]).
class CustomMgJudge {
public:
    /// One element and its accepted values ("|" between alternatives; ">=", ">", "<=", "<"
    /// compare integers, "$" tests the end, "=" the whole value, anything else a part).
    struct Condition {
        std::string tagKey;
        std::string alternatives;
    };
    /// All conditions must match.
    struct Rule {
        std::vector<std::unique_ptr<Condition>> conditions;
    };
    using RuleList = std::vector<std::unique_ptr<Rule>>;

    CustomMgJudge() = default;
    virtual ~CustomMgJudge();
    CustomMgJudge(const CustomMgJudge&) = delete;
    CustomMgJudge& operator=(const CustomMgJudge&) = delete;

    /// Appends the five rule lists; a tag key that is not "group,element" is named in a warning.
    void load(const IniFile& settings, LogWriter* log = nullptr);
    /// Reads sections format % 0, 1, ... until one has no TAGLIST.
    void loadRules(const IniFile& settings, const char* sectionFormat, RuleList& rules,
                   LogWriter* log = nullptr);
    /// True when one rule of the list matches the image's data set.
    bool matches(const ImageInfo& image, const RuleList& rules) const;
    /// Sets the view (35), laterality (36) and modifier (37) attributes by the rules.
    void apply(ImageInfo* image) const;
    void clear(RuleList& rules);

    /// Whether one element value matches one alternative.
    static bool matchesAlternative(const std::string& value, const std::string& alternative);

    RuleList mloRules;
    RuleList ccRules;
    RuleList rightRules;
    RuleList leftRules;
    RuleList spotRules;

private:
    bool matchesRule(const ImageInfo& image, const Rule& rule) const;
};
