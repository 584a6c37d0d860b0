#pragma once

#include <QtGlobal>

// Rupee amounts as whole paise, so that sums, shares and comparisons of money
// are exact: 100.04 + 100.04 is 200.08 and equal to a plan of 200.08.
namespace kestrova {

using Paise = qint64;

// The amount rounded to the nearest paisa (halves away from zero); a value
// that is not finite counts as nothing.
Paise to_paise(double rupees);
double from_paise(Paise paise);

// part / whole × 100 from the whole numbers; 0 when the whole is 0 or less.
double percent_of(Paise part, Paise whole);
// The whole percent, cut down and held from 0 to `cap`: equal amounts give 100.
int whole_percent_of(Paise part, Paise whole, int cap = 100);

} // namespace kestrova
