#pragma once

#include <QString>

namespace kestrova::update {

// "512.0 B", "1.5 MB": divided by 1,024 through B, KB, MB, GB, then TB.
QString format_size(double bytes);
// "512.0 KB/s" from whole bytes per second.
QString format_speed(double bytes_per_second);
// "42s", "2m 5s", "1h 15m".
QString format_duration(double seconds);
// Each word's first letter upper-case, the rest lower-case.
QString title_case(const QString& text);

// What a build without a release key says instead of checking.
inline constexpr auto kUpdatesNotConfigured =
    "Updates are not configured in this build: it has no release key to check new versions against.";

} // namespace kestrova::update
