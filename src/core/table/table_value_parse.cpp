/*
 * Classifies raw character ranges as missing markers, whole numbers, decimals or booleans, without
 * needing a terminating NUL from the caller. The functions share no state and can be called in any
 * order. The two number parsers trim surrounding ASCII whitespace and check the shape of the text
 * before converting it, while the missing and boolean tests compare the text exactly as given, so
 * " NA" and " true" match neither.
 */
#include "core/table/table_value_parse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrova::value_parse {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void trim(const char*& begin, const char*& end)
{
    while (begin < end && is_space(*begin))
        ++begin;
    while (end > begin && is_space(end[-1]))
        --end;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Folds only the text, so `word` must be given in lower case.
bool equals_ignoring_case(const char* begin, const char* end, std::string_view word)
{
    if (std::size_t(end - begin) != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(begin[i]) != word[i])
            return false;
    return true;
}

// Digits [. digits] [e [sign] digits], at least one mantissa digit.
bool is_decimal_literal(const char* p, const char* end)
{
    bool any_digit = false;
    while (p < end && is_digit(*p))
        ++p, any_digit = true;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p))
            ++p, any_digit = true;
    }
    // Turns away an empty text, a lone "." and "e5", while "5." and ".5" pass.
    if (!any_digit)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !is_digit(*p))
            return false;
        while (p < end && is_digit(*p))
            ++p;
    }
    return p == end;
}

// from_chars reports underflow and overflow alike; strtod tells them apart.
bool parse_out_of_range(const char* begin, const char* end, double& value)
{
    // strtod needs a terminating NUL, which the caller's range need not have.
    const std::string copy(begin, end);
    value = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(value);
}

} // namespace

bool is_na(const char* text, std::size_t size)
{
    if (size == 0)
        return true;
    // Every marker starts with one of these; most texts stop here.
    const char first = text[0];
    // The longest markers, such as "#N/A N/A", have 8 characters; a longer marker or a new first
    // character must be added here too.
    if (size > 8 || (first != 'N' && first != 'n' && first != '#' && first != '-' && first != '1' && first != '<'))
        return false;
    static constexpr std::string_view markers[] = {
        "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "<NA>", "N/A", "NA", "NULL", "NaN", "n/a", "nan", "null"};
    const std::string_view field(text, size);
    for (const auto marker : markers)
        if (field == marker)
            return true;
    return false;
}

IntResult parse_int(const char* text, std::size_t size, std::int64_t& value)
{
    const char* begin = text;
    const char* end = text + size;
    trim(begin, end);
    const bool plus = begin < end && *begin == '+';
    if (plus)
        ++begin;
    // from_chars takes a leading '-' but no '+', so the plus is skipped by hand; a minus after it
    // is refused, making "+-5" NotInt.
    const char* first_digit = begin < end && *begin == '-' && !plus ? begin + 1 : begin;
    if (first_digit == end || !is_digit(*first_digit))
        return IntResult::NotInt;
    const auto res = std::from_chars(begin, end, value);
    if (res.ptr != end) {
        // A literal made only of digits that stopped early ran out of range.
        if (res.ec == std::errc::result_out_of_range)
            return IntResult::Overflow;
        return IntResult::NotInt;
    }
    return res.ec == std::errc() ? IntResult::Ok : IntResult::Overflow;
}

bool parse_float(const char* text, std::size_t size, double& value)
{
    const char* begin = text;
    const char* end = text + size;
    trim(begin, end);
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    if (equals_ignoring_case(begin, end, "inf") || equals_ignoring_case(begin, end, "infinity")) {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // from_chars would also take "nan" or stop early at trailing characters; after this check the
    // whole range is known to be a number.
    if (!is_decimal_literal(begin, end))
        return false;
    const auto res = std::from_chars(begin, end, value);
    // "1e-400" underflows to a value at or near zero and is accepted; "1e400" becomes infinite and
    // is refused, with `value` already overwritten.
    if (res.ec == std::errc::result_out_of_range && !parse_out_of_range(begin, end, value))
        return false;
    if (negative)
        value = -value;
    return true;
}

// Gives 1 for true, 0 for false and -1 for anything else, so the result must not be used directly
// as a condition.
int parse_bool(const char* text, std::size_t size)
{
    if (equals_ignoring_case(text, text + size, "true"))
        return 1;
    if (equals_ignoring_case(text, text + size, "false"))
        return 0;
    return -1;
}

} // namespace kestrova::value_parse
