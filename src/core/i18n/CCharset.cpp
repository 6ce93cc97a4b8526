/*
 * Splits a character set value into terms, looks each one up and sums them up in a bit mask and
 * two flags. Parsing resets all of this state; replacement rules may then be applied, more than
 * once with different sets, to name the terms still unknown. Bit 0 has two meanings, a real
 * "ISO_IR 6" or an unknown term, so the term list decides where the difference matters.
 */
#include "core/i18n/CCharset.h"

#include "core/i18n/CReplacement.h"
#include "core/text/TextUtil.h"

namespace i18n {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// The index is a bit position in a 64-bit mask, so it has to lie between 0 and 63.
void CCharset::markKnown(const TermDef& def) {
    m_flags |= std::uint64_t{1} << def.index;
    if (def.index != kIsoIr6 && def.escapes.any()) {
        m_escapes = true;
    }
}

void CCharset::addTerm(std::string text, const TermDef* def) {
    if (def != nullptr) {
        markKnown(*def);
    }
    m_terms.push_back({std::move(text), def, false});
}

bool CCharset::parse(const char* value) {
    m_terms.clear();
    m_terms.reserve(2);
    m_flags = 0;
    m_escapes = false;
    m_unknown = false;
    if (value == nullptr) {
        return true;
    }
    std::string_view rest(value);
    while (!rest.empty() && isBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        addTerm(std::string(), &defaultTerm());
        return true;
    }
    // Only this first empty item is kept, with the text "\" even if the value began with "/".
    if (rest.front() == '\\' || rest.front() == '/') {
        addTerm("\\", &defaultTerm());
        rest.remove_prefix(1);
    }
    while (!rest.empty()) {
        std::size_t cut = rest.find('\\');
        if (cut == std::string_view::npos) {
            // Looked for again in each remainder: "A\B/C" gives A, B and C, but "A/B\C" gives
            // "A/B" and C.
            cut = rest.find('/');
        }
        const std::string_view piece = util::trimBlanksAndTabs(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        // Later empty items vanish and the following terms move up one place.
        if (piece.empty()) {
            continue;
        }
        const TermDef* def = findTerm(piece);
        m_unknown = m_unknown || def == nullptr;
        addTerm(std::string(piece), def);
    }
    if (m_unknown) {
        m_flags |= std::uint64_t{1} << kIsoIr6;
    }
    return true;
}

std::string rewriteTerm(std::string_view text, const ReplacementRuleSet& rules) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t best = std::string_view::npos;
        const ReplacementRule* chosen = nullptr;
        for (const auto& [from, rule] : rules) {
            // A rule without a from-text would match everywhere without moving on.
            if (from.empty()) {
                continue;
            }
            const std::size_t found = text.find(from, pos);
            // Rules tied at one position have from-texts that begin alike, and the longer sorts
            // later, so <= lets "ISO_IR" win over "ISO".
            if (found != std::string_view::npos && found <= best) {
                best = found;
                chosen = &rule;
            }
        }
        if (chosen == nullptr) {
            break;
        }
        out.append(text.substr(pos, best - pos));
        out += chosen->to;
        // Continues after the match in the input, so inserted text is never rewritten: with A to B
        // and B to C, "AB" becomes "BC".
        pos = best + chosen->from.size();
    }
    if (pos < text.size()) {
        out.append(text.substr(pos));
    }
    return out;
}

bool CCharset::applyReplacement(const ReplacementRuleSet& rules, bool standard) {
    for (Term& term : m_terms) {
        if (term.def != nullptr) {
            continue;
        }
        // The rewritten text serves only the lookup; the term's own text stays, so a later rule
        // set starts from the original.
        if (const TermDef* def = lookupRuleTarget(rewriteTerm(term.text, rules))) {
            term.def = def;
            term.keepsText = standard;
            markKnown(*def);
        }
    }
    m_unknown = false;
    for (const Term& term : m_terms) {
        m_unknown = m_unknown || term.def == nullptr;
    }
    if (m_unknown) {
        m_flags |= std::uint64_t{1} << kIsoIr6;
        return false;
    }
    // Bit 0 may be left from a term that was unknown until now; it stays only if some term really
    // is "ISO_IR 6".
    if (!definesTerm(kIsoIr6)) {
        m_flags &= ~(std::uint64_t{1} << kIsoIr6);
    }
    return true;
}

bool CCharset::definesTerm(int index) const {
    for (const Term& term : m_terms) {
        if (term.def != nullptr && term.def->index == index) {
            return true;
        }
    }
    return false;
}

bool CCharset::isDefaultOnly() const {
    if (m_terms.empty() || m_terms.size() > 2) {
        return false;
    }
    for (const Term& term : m_terms) {
        if (term.def == nullptr || (term.def->index != kIsoIr6 && term.def->index != kIso2022Ir6)) {
            return false;
        }
    }
    return true;
}

} // namespace i18n
