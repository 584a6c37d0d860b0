/*
 * Converts between rupee doubles and whole paise and takes percentages from the integers, so that
 * equal amounts give exactly 100.
 */
#include "core/base/paise.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

Paise to_paise(double rupees)
{
    if (!std::isfinite(rupees))
        return 0;
    return Paise(std::llround(rupees * 100.0));
}

double from_paise(Paise paise)
{
    return double(paise) / 100.0;
}

double percent_of(Paise part, Paise whole)
{
    if (whole <= 0)
        return 0.0;
    // Exact when the ratio is whole (equal amounts give exactly 100).
    if ((part * 100) % whole == 0)
        return double(part * 100 / whole);
    return double(part) * 100.0 / double(whole);
}

int whole_percent_of(Paise part, Paise whole, int cap)
{
    if (whole <= 0)
        return 0;
    // Multiplying before the integer division keeps the fraction until the cut: 199 of 200 gives
    // 19900 / 200 = 99, not 100.
    const Paise percent = std::max<Paise>(0, part) * 100 / whole;
    return int(std::min<Paise>(percent, cap));
}

} // namespace kestrova
