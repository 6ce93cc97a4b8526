#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/TermDef.h"

namespace i18n {

struct ReplacementRule;

/// An ordered set of replacement rules keyed by their from-text (byte order), at most one
/// rule for each from-text.
using ReplacementRuleSet = std::map<std::string, ReplacementRule>;

/// A Specific Character Set (0008,0005) value parsed into its defined terms.
class CCharset {
public:
    /// One term of the value: its text and its definition, or null when it is unknown.
    struct Term {
        std::string text;
        const TermDef* def = nullptr;
        /// Known through the standard's rules: the text is itself a defined term, and a value
        /// built from the terms keeps it.
        bool keepsText = false;
    };

    CCharset() = default;
    virtual ~CCharset() = default;

    /// Rebuilds the terms and flags from a value (null gives no terms). An empty value is one
    /// empty term counting as "ISO_IR 6"; an empty first item is a term "\" counting as
    /// "ISO_IR 6". Items are split at backslashes, or at "/" where no backslash follows, and
    /// lose their blanks at both ends. Unknown terms stay, flagged, and set bit 0.
    bool parse(const char* value);

    /// The definition named exactly by one term text, or null.
    static const TermDef* findTerm(std::string_view text) { return lookupTerm(text); }

    /// Rewrites the text of every unknown term by the rules and looks it up again; true when
    /// no term stays unknown. standard: the rules are the standard's (`standardRules`), so a
    /// term they make known keeps its text.
    bool applyReplacement(const ReplacementRuleSet& rules, bool standard = false);

    /// One term or two, each "ISO_IR 6" or "ISO 2022 IR 6".
    bool isDefaultOnly() const;

    const std::vector<Term>& terms() const { return m_terms; }
    std::size_t count() const { return m_terms.size(); }
    /// Bit n set when the term of index n is present (bit 0 also for an unknown term).
    std::uint64_t flags() const { return m_flags; }
    bool hasTerm(int index) const { return (m_flags & (std::uint64_t{1} << index)) != 0; }
    /// Some known term other than "ISO_IR 6" has escape sequences.
    bool hasEscapes() const { return m_escapes; }
    /// At least one term is unknown.
    bool hasUnknown() const { return m_unknown; }
    /// Whether some term is defined as the given index (the flags say so for known terms).
    bool definesTerm(int index) const;

private:
    void addTerm(std::string text, const TermDef* def);
    void markKnown(const TermDef& def);

    std::vector<Term> m_terms;
    std::uint64_t m_flags = 0;
    bool m_escapes = false;
    bool m_unknown = false;
};

/// The text of a term rewritten by the rules: repeatedly the from-text that occurs first in
/// what is left (on a tie the rule later in the set) becomes its to-text.
std::string rewriteTerm(std::string_view text, const ReplacementRuleSet& rules);

} // namespace i18n
