#pragma once

#include <cstdint>
#include <string>

/// An input format parsed from a short format text ("D-:1,99", "T", "A:ALP,NUM", "V:CS"): a
/// value kind, the characters allowed, the characters allowed only in first place (signs), the
/// characters forbidden, a length limit, a value range and a case rule. It answers whether a
/// prospective text satisfies the format, reads an integer from a text and writes one.
///
/// Texts are UTF-8. Lengths and the double-byte rule count the bytes the text has in the
/// interface's code page (932 for Japanese, 874 for Thai, UTF-8 otherwise); a text holding a
/// character that code page cannot hold is refused.
class CheckText {
public:
    enum Kind : std::int32_t { Decimal = 1, Real = 2, Hexadecimal = 3, Octal = 4, Text = 5 };
    enum CaseRule : std::int32_t { NoCase = 0, UpperCase = 1, LowerCase = 2 };

    /// maxLength -1 (or any negative) means no limit.
    explicit CheckText(const char* format = "", int maxLength = -1);
    virtual ~CheckText() = default;

    /// Starts again from the reset state, parses the format and calls applyFormat.
    void setFormat(const char* format, int maxLength);
    /// Whether the text satisfies the format; accepted (when given) is emptied first and
    /// receives the text on success.
    bool check(const char* text, std::string* accepted = nullptr) const;
    bool check(const std::string& text, std::string* accepted = nullptr) const {
        return check(text.c_str(), accepted);
    }
    /// Reads an integer for the decimal, hexadecimal and octal kinds (leading digits of the
    /// text, as atoi reads them) and applies the range; false for other kinds, out of range,
    /// or a number beyond int.
    bool getValue(const char* text, int* value) const;
    /// The value written by the kind ("%d", "%X", "%o"), "+" in front of a positive value with
    /// the plus flag, the case rule applied; empty for the other kinds.
    std::string formatValue(int value) const;

    /// The owning control's hook, called at the end of every setFormat (also while the control
    /// is being built, before its window exists).
    virtual void applyFormat() {}

    Kind kind() const { return m_kind; }
    const std::string& allowedChars() const { return m_allowed; }
    const std::string& forbiddenChars() const { return m_forbidden; }
    const std::string& leadingChars() const { return m_leading; }
    bool plusFlag() const { return m_plus; }
    std::uint32_t maxLength() const { return m_maxLength; }
    bool hasMaximum() const { return m_hasMax; }
    bool hasMinimum() const { return m_hasMin; }
    std::int32_t maximum() const { return m_max; }
    std::int32_t minimum() const { return m_min; }
    double realMaximum() const { return m_realMax; }
    double realMinimum() const { return m_realMin; }
    CaseRule caseRule() const { return m_case; }
    int decimalPlaces() const { return m_decimals; }
    void setDecimalPlaces(int places) { m_decimals = places; }

    /// The bytes of a text in the interface's code page; false when it cannot hold it.
    static bool toInterfaceBytes(const std::string& text, std::string& bytes);

private:
    void parseRange(const std::string& parameter, char type);
    void parseClasses(const std::string& parameter);
    void parseRepresentation(const std::string& parameter);
    bool checkCharacters(const std::string& text) const;
    bool checkValue(const std::string& text) const;

    Kind m_kind = Text;
    std::string m_allowed;   // UTF-8, every character one code point
    std::string m_forbidden; // ASCII
    std::string m_leading;   // ASCII
    bool m_plus = false;
    std::uint32_t m_maxLength = 0;
    bool m_hasMax = false;
    bool m_hasMin = false;
    std::int32_t m_max = 0;
    std::int32_t m_min = 0;
    double m_realMax = 0;
    double m_realMin = 0;
    int m_decimals = 0;
    CaseRule m_case = NoCase;
};
