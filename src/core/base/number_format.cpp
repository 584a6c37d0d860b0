/*
 * Turns doubles into text and rounds them, with std::to_chars and std::from_chars doing the digits
 * so that no locale has a say. format_shortest rearranges the shortest scientific form;
 * format_fixed gives a set number of decimals, and the grouped and money forms build on it.
 * round_half_even rounds by writing the value out and reading it back. NaN and infinity are turned
 * aside before the digit code.
 */
#include "core/base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrova {

namespace {

// The shortest form switches to an exponent outside this decimal-exponent range.
constexpr int kReprMinExponent = -4;
constexpr int kReprMaxExponent = 16;

// Writes no terminating zero; the count returned is the length. NaN is tested first, or it would
// come out as inf.
int write_special(char* out, double value)
{
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    if (value < 0) {
        std::memcpy(out, "-inf", 4);
        return 4;
    }
    std::memcpy(out, "inf", 3);
    return 3;
}

// Lays out the digits d1d2...dn of a value d1.d2...dn x 10^exponent in plain form.
int write_positional(char* out, const char* digits, int count, int exponent)
{
    char* p = out;
    // 0.0015 arrives as digits 15 with exponent -3: two zeros after the point, then the digits.
    if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exponent; --i)
            *p++ = '0';
        std::memcpy(p, digits, count);
        return int(p - out) + count;
    }
    // Digits 15 with exponent 2 need three integer places and give 150.0; digits 12345 give
    // 123.45.
    const int integer_digits = exponent + 1;
    for (int i = 0; i < integer_digits; ++i)
        *p++ = i < count ? digits[i] : '0';
    *p++ = '.';
    if (count > integer_digits) {
        std::memcpy(p, digits + integer_digits, count - integer_digits);
        p += count - integer_digits;
    } else {
        *p++ = '0';
    }
    return int(p - out);
}

} // namespace

int format_shortest_to(char* out, double value)
{
    if (!std::isfinite(value))
        return write_special(out, value);
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* end = res.ptr;
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', end - sci));
    int exponent = 0;
    // from_chars takes a minus but no plus sign, so a plus is stepped over.
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    if (exponent < kReprMinExponent || exponent >= kReprMaxExponent) {
        // to_chars already writes "1e+16" / "1.5e-05", the form wanted.
        std::memcpy(out, sci, end - sci);
        return int(end - sci);
    }
    char* p = out;
    // The sign goes out first, so the digit buffer holds digits alone; this also keeps the sign of
    // -0.0.
    const char* s = sci;
    if (*s == '-')
        *p++ = *s++;
    char digits[20];
    int count = 0;
    for (; s < e; ++s)
        if (*s != '.')
            digits[count++] = *s;
    return int(p - out) + write_positional(p, digits, count, exponent);
}

QString format_shortest(double value)
{
    char buffer[32];
    return QString::fromLatin1(buffer, format_shortest_to(buffer, value));
}

QString format_fixed(double value, int decimals)
{
    if (!std::isfinite(value)) {
        char buffer[8];
        return QString::fromLatin1(buffer, write_special(buffer, value));
    }
    // Room for the 309 integer digits of the largest double and the decimals.
    std::string buffer(size_t(330 + std::max(decimals, 0)), '\0');
    // The exact binary value is rounded, ties to even: with two decimals 0.125 gives 0.12, and
    // 2.675, stored slightly lower, gives 2.67.
    const auto res = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, std::max(decimals, 0));
    return QString::fromLatin1(buffer.data(), res.ptr - buffer.data());
}

QString format_grouped(double value, int decimals)
{
    const QString plain = format_fixed(value, decimals);
    if (!std::isfinite(value))
        return plain;
    const qsizetype sign = plain.startsWith(u'-') ? 1 : 0;
    qsizetype point = plain.indexOf(u'.');
    if (point < 0)
        point = plain.size();
    QString grouped = plain.left(sign);
    // -1234567.5 with two decimals has 7 integer digits; commas fall before positions 1 and 4,
    // giving -1,234,567.50.
    const qsizetype integer_digits = point - sign;
    for (qsizetype i = 0; i < integer_digits; ++i) {
        if (i > 0 && (integer_digits - i) % 3 == 0)
            grouped += u',';
        grouped += plain.at(sign + i);
    }
    grouped += QStringView(plain).mid(point);
    return grouped;
}

QString format_money(double value, int decimals, QStringView symbol)
{
    return symbol.toString() + format_grouped(value, decimals);
}

QString format_money_plain(double value, int decimals, QStringView symbol)
{
    return symbol.toString() + format_fixed(value, decimals);
}

double round_half_even(double value, int ndigits)
{
    // Zero keeps its sign here and does not reach log10 below.
    if (!std::isfinite(value) || value == 0.0)
        return value;
    // Beyond these, the value has no digit left to round: it is returned as is.
    if (ndigits > 323)
        return value;
    // The rounding unit would be 10^309 or more, and half of it exceeds the largest double, so the
    // result is zero.
    if (ndigits < -308)
        return std::copysign(0.0, value);
    if (ndigits >= 0) {
        const QByteArray text = format_fixed(value, ndigits).toLatin1();
        double result = 0;
        std::from_chars(text.constData(), text.constData() + text.size(), result);
        return result;
    }
    // Negative ndigits: round to a number of significant digits instead.
    const int exponent = int(std::floor(std::log10(std::fabs(value))));
    // 1250 with ndigits -2 has exponent 3, so 2 significant digits remain and the tie goes to
    // 1200.
    const int significant = exponent + 1 + ndigits;
    const double unit = std::pow(10.0, -ndigits);
    // 60 with ndigits -2 has no digit left: above half of 100, it becomes 100, while 50 becomes 0.
    if (significant <= 0) {
        // Only 0 or one unit can result; an exact half goes to the even 0.
        return std::fabs(value) > unit / 2 && significant == 0 ? std::copysign(unit, value)
                                                               : std::copysign(0.0, value);
    }
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                   significant - 1);
    double result = 0;
    std::from_chars(buffer, res.ptr, result);
    return result;
}

} // namespace kestrova
