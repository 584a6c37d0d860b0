#pragma once

#include <QString>
#include <QStringView>

#include <string>

// Number texts as the data files hold them and the views show them.
namespace kestrova {

// Shortest text that reads back to the same double, always with a point or
// an exponent: "150.0", "0.5"; exponent form below 1e-4 and from 1e16 on,
// with a signed two-digit exponent: "1e-05", "1e+16"; "inf", "nan".
QString format_shortest(double value);
// The same into a byte buffer (for the CSV writer); returns the length written.
// `out` must hold at least 32 bytes.
int format_shortest_to(char* out, double value);

// printf("%.*f"): the binary value rounded half-even, so 62.5 gives "62" with 0 decimals.
QString format_fixed(double value, int decimals);

// format_fixed with a comma between every three integer digits: "-1,234.50".
QString format_grouped(double value, int decimals);

// The money form of the views: symbol then the grouped number, "₹1,234.50"
// (a negative amount keeps its sign after the symbol: "₹-50.00").
QString format_money(double value, int decimals = 2, QStringView symbol = u"\u20B9");

// The money form without grouping, as tables and figures hold it: "₹1234.50".
QString format_money_plain(double value, int decimals = 2, QStringView symbol = u"\u20B9");

// The binary value rounded half to even at `ndigits` decimals (ndigits may
// be negative: -2 rounds to hundreds). 2.675 gives 2.67, since its binary
// value lies just below the half; 0.125 gives 0.12, an exact half to even.
double round_half_even(double value, int ndigits = 0);

} // namespace kestrova
