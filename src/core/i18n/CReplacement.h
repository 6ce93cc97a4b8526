#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/CCharset.h"

namespace i18n {

class Locale;

/// One rule of the rules file: for the key (an AE title, "*" for all), the from-text of an
/// unknown term becomes the to-text.
struct ReplacementRule {
    std::string key;
    std::string from;
    std::string to;
};

/// The replacement rules that rewrite unknown Specific Character Set terms, read from one
/// section of the rules file "i18n.ini". Lines of the section read "key=from->to".
class CReplacement {
public:
    CReplacement() = default;
    virtual ~CReplacement() = default;
    CReplacement(const CReplacement&) = delete;
    CReplacement& operator=(const CReplacement&) = delete;

    /// Reads the rules of one section. A second load of the path that loaded last returns true
    /// at once (the section is not compared). A missing file is created empty and the load
    /// fails; an empty or unreadable file fails; a missing section gives no rules and succeeds.
    bool load(const std::string& path, const std::string& section, const Locale* locale);

    /// Adds, in file order, every rule whose key is "*" or the given key (null matches "*"
    /// only), unless the set already holds a rule with its from-text. False when no rules are
    /// loaded or the set stays empty.
    bool getRules(ReplacementRuleSet& rules, const char* key) const;

    /// Deletes every rule and forgets the loaded path.
    void clear(bool freeArray);

    bool empty() const;
    /// The path of the last successful load.
    std::string loadedPath() const;
    /// Changes whenever the rules may have changed (a load or a clear), so that what was
    /// derived from them can tell it is stale.
    std::uint64_t generation() const;

    /// Holds the rules' lock while it is in scope.
    class _Sync {
    public:
        explicit _Sync(const CReplacement& rules) : m_guard(rules.m_lock) {}

    private:
        std::lock_guard<std::mutex> m_guard;
    };

private:
    /// Hands one line of the section to the rules; false when the line starts the next section.
    bool parseRuleLine(std::string_view line);

    mutable std::mutex m_lock;
    std::string m_path;
    std::vector<ReplacementRule> m_rules;
    const Locale* m_locale = nullptr;
    std::atomic<std::uint64_t> m_generation{0};
};

} // namespace i18n
