/*
 * Parses and prints numbers through std::from_chars and std::to_chars, which ignore the C locale.
 * Strict reading gives the whole text to from_chars and refuses leftovers. Lenient reading skips
 * blanks and takes the sign itself, then uses from_chars for floating types and its own digit loop
 * for integers, where a value too large is clamped. When from_chars reports a floating value out
 * of range, a helper works out the decimal exponent, calling the lenient reader for the part after
 * the "e". The template bodies live here, so the instantiations at the end decide which types
 * callers can link.
 */
#include "core/text/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace util {
namespace {

// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return: the
// set isspace knows in the C locale.
bool numbersIsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool numbersIsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal exponent of the first significant digit of a number text ("123.4" 2, "0.05" -2,
// "1e400" 400); used only to tell an overflow from an underflow, so zeros count as below.
long long magnitudeOf(std::string_view number) {
    long long digitsBeforePoint = 0;
    long long zerosAfterPoint = 0;
    bool seenPoint = false;
    bool seenSignificant = false;
    std::size_t i = 0;
    for (; i < number.size() && (numbersIsDigit(number[i]) || number[i] == '.'); ++i) {
        if (number[i] == '.') {
            seenPoint = true;
        } else if (number[i] != '0' || seenSignificant) {
            seenSignificant = true;
            digitsBeforePoint += seenPoint ? 0 : 1;
        } else if (seenPoint) {
            ++zerosAfterPoint;
        }
    }
    // Only zeros, or no digits: the lowest value keeps the caller's "> 0" test on the side of 0,
    // whatever exponent follows.
    if (!seenSignificant) {
        return std::numeric_limits<long long>::min();
    }
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        exponent = readLeadingNumber<long long>(number.substr(i + 1));
    }
    // "123.4" has three digits before the point, so 2; "0.05" has one zero after it, so -1 - 1 =
    // -2.
    const long long base = digitsBeforePoint > 0 ? digitsBeforePoint - 1 : -zerosAfterPoint - 1;
    // An exponent past the range reads as the range's end: the sum stops there too.
    constexpr long long kHighest = std::numeric_limits<long long>::max();
    constexpr long long kLowest = std::numeric_limits<long long>::min();
    // Both tests subtract on the side that cannot overflow, because the signed sum itself would be
    // undefined behaviour past the range.
    if (exponent > 0 && base > kHighest - exponent) {
        return kHighest;
    }
    if (exponent < 0 && base < kLowest - exponent) {
        return kLowest;
    }
    return base + exponent;
}

} // namespace

template <typename T> bool readWholeNumber(std::string_view text, T& value) {
    // "+-5" keeps its plus, so from_chars refuses it; stripping it would let the text pass as -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1); // from_chars takes no leading "+"
    }
    if (text.empty()) {
        return false;
    }
    T parsed{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end check refuses "12 " and "12abc", where from_chars succeeds but stops early. Parsing
    // into a local keeps the caller's value untouched on failure.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    value = parsed;
    return true;
}

template <typename T> T readLeadingNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && numbersIsBlank(text[pos])) {
        ++pos;
    }
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    const std::string_view number = text.substr(pos);
    // from_chars would accept a second minus for floating types, and "--5" would come out as 5.
    if (number.empty() || number[0] == '+' || number[0] == '-') {
        return T{}; // a second sign: no number
    }
    if constexpr (std::is_floating_point_v<T>) {
        T value{};
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec == std::errc::result_out_of_range) {
            // from_chars reports the same error for too large and too small: "1e400" has magnitude
            // 400 and gives infinity, "1e-400" has -400 and gives 0.
            value = magnitudeOf(number) > 0 ? std::numeric_limits<T>::infinity() : T{};
        } else if (ec != std::errc()) {
            value = T{};
        }
        return negative ? -value : value;
    } else {
        // Accumulated as a negative number, so that the lowest value of the type is reachable.
        constexpr T lowest = std::numeric_limits<T>::lowest();
        T value{};
        for (std::size_t i = 0; i < number.size() && numbersIsDigit(number[i]); ++i) {
            const T digit = static_cast<T>(number[i] - '0');
            // Tests before multiplying, so the step below cannot overflow. For a 32-bit int at
            // -214748364, digit 8 gives the limit -214748364 and passes, reaching -2147483648;
            // digit 9 gives -214748363 and clamps.
            if (value < (lowest + digit) / 10) {
                value = lowest;
                while (i < number.size() && numbersIsDigit(number[i])) {
                    ++i;
                }
                break;
            }
            value = static_cast<T>(value * 10 - digit);
        }
        if (negative) {
            return value;
        }
        // The lowest value has no positive counterpart, so negating it would overflow;
        // "2147483648" read as a 32-bit int ends here as 2147483647.
        return value == lowest ? std::numeric_limits<T>::max() : static_cast<T>(-value);
    }
}

std::string formatDouble(double value, char conversion, int precision) {
    const std::chars_format format = conversion == 'f'   ? std::chars_format::fixed
                                     : conversion == 'e' ? std::chars_format::scientific
                                                         : std::chars_format::general;
    // Room for the widest fixed form (309 integer digits) with the decimals asked for.
    std::string text(400 + static_cast<std::size_t>(std::max(precision, 0)), '\0');
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    text.resize(ec == std::errc() ? static_cast<std::size_t>(end - text.data()) : 0);
    return text;
}

// A type used by a caller but absent from this list fails at link time. The lenient integer path
// counts down from zero, so it suits signed types only.
template bool readWholeNumber(std::string_view, int&);
template bool readWholeNumber(std::string_view, long&);
template bool readWholeNumber(std::string_view, long long&);
template bool readWholeNumber(std::string_view, unsigned&);
template bool readWholeNumber(std::string_view, unsigned long&);
template bool readWholeNumber(std::string_view, unsigned long long&);
template bool readWholeNumber(std::string_view, double&);
template int readLeadingNumber(std::string_view);
template long readLeadingNumber(std::string_view);
template long long readLeadingNumber(std::string_view);
template float readLeadingNumber(std::string_view);
template double readLeadingNumber(std::string_view);

} // namespace util
