#pragma once

#include <gmpxx.h>

#include <string>

// Decimal arithmetic of the loan schedules: every operation is computed
// exactly and then rounded to 28 significant digits, ties to even, so a
// schedule matches, cell for cell, one computed in a 28-digit decimal
// context. Values are coefficient × 10^exponent.
namespace kestrova::investments {

class LoanDecimal {
public:
    static constexpr int kPrecision = 28;

    LoanDecimal() = default;
    // The exact value of the shortest text that reads back to `value`.
    static LoanDecimal from_double(double value);
    static LoanDecimal from_int(long value);

    LoanDecimal operator+(const LoanDecimal& other) const;
    LoanDecimal operator-(const LoanDecimal& other) const;
    LoanDecimal operator*(const LoanDecimal& other) const;
    LoanDecimal operator/(const LoanDecimal& other) const; // divisor not zero

    int compare(const LoanDecimal& other) const; // -1, 0, 1
    bool operator<(const LoanDecimal& o) const { return compare(o) < 0; }
    bool operator>(const LoanDecimal& o) const { return compare(o) > 0; }
    bool operator<=(const LoanDecimal& o) const { return compare(o) <= 0; }
    bool is_zero() const { return sgn(coefficient_) == 0; }
    int sign() const { return sgn(coefficient_); }

    // Rounded half away from zero to two places, exactly.
    LoanDecimal cents_half_up() const;
    // The nearest double to the exact value.
    double to_double() const;
    std::string to_string() const; // plain digits with a point, for messages and tests
    // The exact value as a fraction, for arithmetic that must not round at all.
    mpq_class exact() const;

private:
    LoanDecimal(mpz_class coefficient, long exponent);
    static LoanDecimal sum(const LoanDecimal& x, const LoanDecimal& y, bool subtract);
    static LoanDecimal rounded(mpz_class coefficient, long exponent, bool sticky = false);

    mpz_class coefficient_ = 0;
    long exponent_ = 0;
};

// `value` rounded half away from zero to whole paise, in rupees.
double rupees_half_up(const mpq_class& value);

} // namespace kestrova::investments
