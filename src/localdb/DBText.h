#pragma once

#include "core/db/SqlEscape.h"
#include "platform/db/DBVariant.h"

#include <string>
#include <vector>

/// The text form of a fetched column value: "" for NULL and binary data, "TRUE"/"FALSE",
/// decimal integers, "%.9g" and "%.17g" for single and double, "%04d%02d%02d" for dates (the
/// time of day dropped), text unchanged.
std::string formatDBValue(const platform::db::DBVariant& value);

/// The text cut to at most maxBytes bytes, never inside a UTF-8 character.
std::string cutText(const std::string& text, size_t maxBytes);

/// The message's printf pattern (one "%s") filled with one text: the database's log lines.
std::string messageWith(unsigned id, const std::string& text);

/// The values of one statement as bound parameters, added in marker order.
class BoundValues {
public:
    /// Text cut to maxBytes (see cutText); a negative maximum keeps it whole. A value that
    /// was cut is noted (cutPositions).
    void text(const std::string& value, int maxBytes = -1);
    /// "%d".
    void integer(int value);
    /// "%g"; bound as text whether the statement would quote it or not.
    void number(double value);
    /// "?,?,...,?" with one marker per value.
    std::string markers() const;
    const std::vector<std::string>& values() const { return m_values; }
    /// The positions, in marker order, of the texts that were cut to their maximum.
    const std::vector<size_t>& cutPositions() const { return m_cut; }

private:
    std::vector<std::string> m_values;
    std::vector<size_t> m_cut;
};
