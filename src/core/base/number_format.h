#pragma once

#include <QString>
#include <QStringView>

#include <string>

// Number texts as the Python side of the data files writes and shows them.
namespace kestrova {

// Shortest text that reads back to the same double, laid out as Python's
// repr: "150.0", "0.5", "1e-05", "1e+16", "inf", "nan".
QString format_float_repr(double value);
// The same into a byte buffer (for the CSV writer); returns the length written.
// `out` must hold at least 32 bytes.
int format_float_repr_to(char* out, double value);

// printf("%.*f"): the binary value rounded half-even, so 62.5 gives "62" with 0 decimals.
QString format_fixed(double value, int decimals);

// format_fixed with a comma between every three integer digits: "-1,234.50".
QString format_grouped(double value, int decimals);

// The money form of the views: symbol then the grouped number, "₹1,234.50"
// (a negative amount keeps its sign after the symbol, "₹-50.00", as Python's f"₹{v:,.2f}").
QString format_money(double value, int decimals = 2, QStringView symbol = u"\u20B9");

// Python's round(value, ndigits): the binary value rounded half-even to
// ndigits decimals (ndigits may be negative).
double python_round(double value, int ndigits = 0);

} // namespace kestrova
