/*
 * Decides what kind a column has in two steps: each value is put into a class, and the set of
 * classes seen, held as bits, is turned into one column kind. Texts go through classify_text and
 * typed cells through classify_cell, and both feed column_kind. Since only the set is kept,
 * neither the order nor the number of the values affects the result.
 */
#include "core/table/column_inference.h"

namespace kestrova::inference {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// After white space: a plus sign, which a number written back would lose
// ("+911234567890" is a phone number, not 911234567890).
bool has_leading_plus(const char* p, const char* end)
{
    while (p < end && is_space(*p))
        ++p;
    return p < end && *p == '+';
}

// After white space and a sign: a zero followed by another digit.
bool has_leading_zero(const char* p, const char* end)
{
    while (p < end && is_space(*p))
        ++p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    return end - p >= 2 && p[0] == '0' && p[1] >= '0' && p[1] <= '9';
}

} // namespace

FieldClass classify_text(const char* text, std::size_t size)
{
    std::int64_t whole = 0;
    double decimal = 0;
    return classify_text(text, size, whole, decimal);
}

FieldClass classify_text(const char* text, std::size_t size, std::int64_t& whole, double& decimal)
{
    if (size == 0)
        return Empty;
    // Must precede the first-letter shortcut below, which would call "null" or "NA" a Text because
    // no n is listed there.
    if (value_parse::is_na(text, size))
        return Marker;
    const char first = text[0];
    // Most texts start with a letter: no number or word can follow.
    if (!(first >= '0' && first <= '9') && !is_space(first) && first != '+' && first != '-' && first != '.'
        && first != 'i' && first != 'I' && first != 't' && first != 'T' && first != 'f' && first != 'F')
        return Text;
    // Comes before parsing, since "007" would otherwise parse as 7 and lose its zeros.
    if (has_leading_zero(text, text + size) || has_leading_plus(text, text + size))
        return Text;
    const auto as_int = value_parse::parse_int(text, size, whole);
    if (as_int == value_parse::IntResult::Ok)
        return Int;
    // Digits too long for 64 bits overflow parse_int but still read as a decimal; the overflow
    // result tells such a BigInt from a true Float like "1.5".
    if (value_parse::parse_float(text, size, decimal))
        return as_int == value_parse::IntResult::Overflow ? BigInt : Float;
    return value_parse::parse_bool(text, size) >= 0 ? Bool : Text;
}

FieldClass classify_cell(CellKind kind)
{
    switch (kind) {
    case CellKind::Missing: return Empty;
    case CellKind::Int: return Int;
    case CellKind::Float: return Float;
    case CellKind::Bool: return Bool;
    case CellKind::Text: return Text;
    case CellKind::DateTime: return DateTime;
    }
    return Text;
}

ColumnKind column_kind(ClassSet seen, bool from_texts)
{
    const ClassSet gaps = bit(Empty) | bit(Marker);
    const ClassSet numbers = bit(Int) | bit(BigInt) | bit(Float);
    // Only Empty is taken out. A Marker stays, so "True" beside "NA" is not a pure Bool column and
    // ends as Text when read from texts.
    const ClassSet present = seen & ~bit(Empty);
    if (present == 0)
        return seen ? ColumnKind::Float : ColumnKind::Text;
    if ((present & numbers) && (present & ~(numbers | bit(Marker))) == 0) {
        // 1, 2 gives Int; 1, empty, 2 gives Float, where the gap can be held as NaN.
        if (present == bit(Int) && !(seen & gaps))
            return ColumnKind::Int;
        if ((seen & bit(Float)) || (seen & gaps))
            return ColumnKind::Float;
        return ColumnKind::Text; // 64-bit and larger whole numbers only: digits kept as written
    }
    // A Bool column holds just true or false for each row, so one with empty entries needs Mixed
    // cells.
    if (present == bit(Bool))
        return seen & bit(Empty) ? ColumnKind::Mixed : ColumnKind::Bool;
    if (from_texts)
        return ColumnKind::Text;
    if (present == bit(Text))
        return ColumnKind::Text;
    if (present == bit(DateTime))
        return ColumnKind::DateTime;
    return ColumnKind::Mixed;
}

} // namespace kestrova::inference
