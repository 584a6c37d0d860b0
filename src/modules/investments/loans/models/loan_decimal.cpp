/*
 * Stores a decimal number as a GMP integer coefficient with a power-of-ten exponent and does the
 * arithmetic of the loan schedules on it. Doubles and integers are read in exactly; sums, products
 * and quotients are then formed on whole numbers and cut to 28 digits by one shared rounding step.
 * Comparison, rounding to cents and the conversions bypass that step. Coefficients are not
 * normalised, so 1.5 and 1.50 have different fields but compare equal. Where even 28 digits would
 * be too coarse, a value leaves as an exact fraction, which a separate function turns back into
 * rupees.
 */
#include "modules/investments/loans/models/loan_decimal.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace kestrova::investments {

namespace {

// Powers of ten up to what a schedule ever needs, built once.
const mpz_class& pow10(unsigned long n)
{
    static const std::array<mpz_class, 128> table = [] {
        std::array<mpz_class, 128> t;
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i)
            t[i] = t[i - 1] * 10;
        return t;
    }();
    // Powers from 128 up are computed on demand into one variable per thread. The reference
    // returned for such a power holds only until the next large one is asked for on that thread,
    // so a caller must not keep two at once.
    if (n < table.size())
        return table[n];
    thread_local mpz_class big;
    mpz_ui_pow_ui(big.get_mpz_t(), 10, n);
    return big;
}

// The number of decimal digits regardless of sign; zero has none.
long digit_count(const mpz_class& value)
{
    if (sgn(value) == 0)
        return 0;
    // sizeinbase may exceed the true count by one.
    long digits = long(mpz_sizeinbase(value.get_mpz_t(), 10));
    // If 99 is estimated at 3 digits, it is below 10^2, so the count drops to 2.
    if (mpz_cmpabs(value.get_mpz_t(), pow10(digits - 1).get_mpz_t()) < 0)
        --digits;
    return digits;
}

} // namespace

LoanDecimal::LoanDecimal(mpz_class coefficient, long exponent)
    : coefficient_(std::move(coefficient)), exponent_(exponent)
{
}

// Cuts a coefficient to 28 digits, ties to even, and raises the exponent by the number of digits
// dropped. A shorter coefficient is returned unchanged, whatever `sticky` says, so a caller that
// has cut digits off must still pass more than 28.
LoanDecimal LoanDecimal::rounded(mpz_class coefficient, long exponent, bool sticky)
{
    const long digits = digit_count(coefficient);
    if (digits <= kPrecision)
        return LoanDecimal(std::move(coefficient), exponent);
    const long drop = digits - kPrecision;
    const mpz_class& unit = pow10(drop);
    thread_local mpz_class remainder;
    mpz_class quotient;
    // The division truncates towards zero and the remainder takes the sign of the coefficient,
    // hence the comparisons by absolute value below.
    mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), coefficient.get_mpz_t(), unit.get_mpz_t());
    const int s = sgn(coefficient);
    // Doubling the remainder compares it with half a unit in whole numbers. With one digit
    // dropped, a last digit of 5 gives 10 against 10: a tie, which goes up only if the quotient is
    // odd or `sticky` is set.
    mpz_mul_2exp(remainder.get_mpz_t(), remainder.get_mpz_t(), 1);
    const int against_half = mpz_cmpabs(remainder.get_mpz_t(), unit.get_mpz_t());
    // `sticky`: digits beyond the remainder were cut off and were not all zero.
    const bool up = against_half > 0 || (against_half == 0 && (sticky || mpz_odd_p(quotient.get_mpz_t())));
    // Adding the sign moves away from zero for negative values too. A carry out of 28 nines leaves
    // 10^28, one digit longer but the right value.
    if (up)
        quotient += s;
    return LoanDecimal(std::move(quotient), exponent + drop);
}

// Reads the shortest text of the double, so 0.1 becomes exactly 1 × 10^-1 and not its long binary
// expansion. Each digit after the point lowers the exponent by one: 8.25 becomes 825 × 10^-2.
LoanDecimal LoanDecimal::from_double(double value)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string_view text(buffer, std::size_t(end - buffer));
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::string digits;
    long exponent = 0;
    bool after_point = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            after_point = true;
        } else if (c >= '0' && c <= '9') {
            digits += c;
            if (after_point)
                --exponent;
        } else {
            break;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        // from_chars does not accept a leading plus, which to_chars writes in forms such as 1e+22.
        if (i < text.size() && text[i] == '+')
            ++i;
        long e = 0;
        std::from_chars(text.data() + i, text.data() + text.size(), e);
        exponent += e;
    }
    // Text without digits, as to_chars gives for infinity and NaN, becomes zero.
    mpz_class coefficient(digits.empty() ? std::string("0") : digits, 10);
    if (negative)
        coefficient = -coefficient;
    return LoanDecimal(std::move(coefficient), exponent);
}

LoanDecimal LoanDecimal::from_int(long value) { return LoanDecimal(mpz_class(value), 0); }

// Brings both operands to the smaller exponent, which loses no digits, and rounds only the result.
// 5 + 0.25 becomes 500 + 25 = 525 at exponent -2.
LoanDecimal LoanDecimal::sum(const LoanDecimal& x, const LoanDecimal& y, bool subtract)
{
    mpz_class result;
    long exponent = x.exponent_;
    if (x.exponent_ == y.exponent_) {
        if (subtract)
            mpz_sub(result.get_mpz_t(), x.coefficient_.get_mpz_t(), y.coefficient_.get_mpz_t());
        else
            mpz_add(result.get_mpz_t(), x.coefficient_.get_mpz_t(), y.coefficient_.get_mpz_t());
    } else if (x.exponent_ > y.exponent_) {
        exponent = y.exponent_;
        mpz_mul(result.get_mpz_t(), x.coefficient_.get_mpz_t(), pow10(x.exponent_ - y.exponent_).get_mpz_t());
        if (subtract)
            mpz_sub(result.get_mpz_t(), result.get_mpz_t(), y.coefficient_.get_mpz_t());
        else
            mpz_add(result.get_mpz_t(), result.get_mpz_t(), y.coefficient_.get_mpz_t());
    } else {
        // Here `y` is the scaled operand and sits in `result`, so the subtraction must keep `x` on
        // the left.
        mpz_mul(result.get_mpz_t(), y.coefficient_.get_mpz_t(), pow10(y.exponent_ - x.exponent_).get_mpz_t());
        if (subtract)
            mpz_sub(result.get_mpz_t(), x.coefficient_.get_mpz_t(), result.get_mpz_t());
        else
            mpz_add(result.get_mpz_t(), x.coefficient_.get_mpz_t(), result.get_mpz_t());
    }
    return rounded(std::move(result), exponent);
}

LoanDecimal LoanDecimal::operator+(const LoanDecimal& other) const { return sum(*this, other, false); }

LoanDecimal LoanDecimal::operator-(const LoanDecimal& other) const { return sum(*this, other, true); }

LoanDecimal LoanDecimal::operator*(const LoanDecimal& other) const
{
    return rounded(coefficient_ * other.coefficient_, exponent_ + other.exponent_);
}

LoanDecimal LoanDecimal::operator/(const LoanDecimal& other) const
{
    // A zero dividend gives a plain zero, without scaling.
    if (is_zero())
        return LoanDecimal(0, 0);
    // Scale the dividend so the integer quotient has at least one digit more
    // than the precision; the remainder then only decides a tie.
    const long shift = kPrecision + 1 - (digit_count(coefficient_) - digit_count(other.coefficient_)) + 1;
    // For 1 / 3 the shift is 30: 10^30 / 3 gives thirty threes and a remainder, and rounding
    // leaves 28 threes at exponent -28. An exact quotient such as 1 / 4 keeps its trailing zeros.
    mpz_class dividend = coefficient_;
    mpz_class divisor = other.coefficient_;
    if (shift > 0)
        dividend *= pow10(shift);
    else if (shift < 0)
        divisor *= pow10(-shift);
    mpz_class quotient, remainder;
    mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), dividend.get_mpz_t(), divisor.get_mpz_t());
    return rounded(std::move(quotient), exponent_ - other.exponent_ - shift, sgn(remainder) != 0);
}

int LoanDecimal::compare(const LoanDecimal& other) const
{
    // Different signs settle the order without scaling any coefficient.
    if (sign() != other.sign())
        return sign() < other.sign() ? -1 : 1;
    int c = 0;
    if (exponent_ == other.exponent_) {
        c = cmp(coefficient_, other.coefficient_);
    } else {
        thread_local mpz_class scaled;
        if (exponent_ > other.exponent_) {
            mpz_mul(scaled.get_mpz_t(), coefficient_.get_mpz_t(), pow10(exponent_ - other.exponent_).get_mpz_t());
            c = cmp(scaled, other.coefficient_);
        } else {
            mpz_mul(scaled.get_mpz_t(), other.coefficient_.get_mpz_t(), pow10(other.exponent_ - exponent_).get_mpz_t());
            c = cmp(coefficient_, scaled);
        }
    }
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

LoanDecimal LoanDecimal::cents_half_up() const
{
    // A value with two places or fewer is returned as it is, so the exponent of the result can be
    // above -2.
    if (exponent_ >= -2)
        return *this;
    const mpz_class& unit = pow10(-2 - exponent_);
    mpz_class quotient, remainder;
    mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), coefficient_.get_mpz_t(), unit.get_mpz_t());
    // 1.005 is 1005 at exponent -3: quotient 100, remainder 5, doubled 10 against a unit of 10, so
    // it becomes 1.01. Ties go away from zero here, unlike in `rounded`.
    mpz_mul_2exp(remainder.get_mpz_t(), remainder.get_mpz_t(), 1);
    if (mpz_cmpabs(remainder.get_mpz_t(), unit.get_mpz_t()) >= 0)
        quotient += sgn(coefficient_);
    return LoanDecimal(std::move(quotient), -2);
}

std::string LoanDecimal::to_string() const
{
    std::string digits = mpz_class(abs(coefficient_)).get_str();
    const bool negative = sgn(coefficient_) < 0;
    if (exponent_ >= 0) {
        // Zero stays "0" instead of gaining a zero for each power of ten.
        if (sgn(coefficient_) != 0)
            digits.append(std::size_t(exponent_), '0');
    } else {
        const std::size_t places = std::size_t(-exponent_);
        // Pads so that one digit stands before the point: 5 at exponent -3 becomes "0005", then
        // "0.005".
        if (digits.size() <= places)
            digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

double LoanDecimal::to_double() const
{
    // Whole cents below 2^53 are exact doubles, and one IEEE division by 100
    // is correctly rounded.
    if (exponent_ == -2 && mpz_sizeinbase(coefficient_.get_mpz_t(), 2) <= 53)
        return double(coefficient_.get_si()) / 100.0;
    // The plain text read back is correctly rounded; exponent form keeps huge
    // exponents short.
    std::string text = coefficient_.get_str();
    text += 'e';
    text += std::to_string(exponent_);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

mpq_class LoanDecimal::exact() const
{
    if (exponent_ >= 0)
        return mpq_class(coefficient_ * pow10((unsigned long)exponent_));
    mpq_class value(coefficient_, pow10((unsigned long)-exponent_));
    // GMP's rational arithmetic expects lowest terms; 25/100 becomes 1/4 here.
    value.canonicalize();
    return value;
}

double rupees_half_up(const mpq_class& value)
{
    // Adding a half to the absolute value and taking the floor rounds halves away from zero once
    // the sign is put back: 2.345 gives 234.5 + 0.5 = 235 paise, so 2.35, and -2.345 gives -2.35.
    const mpq_class paise = abs(value) * 100 + mpq_class(1, 2);
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), paise.get_num_mpz_t(), paise.get_den_mpz_t());
    if (sgn(value) < 0)
        whole = -whole;
    return whole.get_d() / 100.0;
}

} // namespace kestrova::investments
