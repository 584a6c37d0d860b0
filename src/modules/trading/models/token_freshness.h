#pragma once

#include <QDateTime>

#include <optional>

namespace kestrova::trading {

// The broker's daily token ends at 06:00 local time: the last such moment at
// or before `now`.
QDateTime last_token_reset(const QDateTime& now);

// Whether a token obtained at `obtained` can still carry an order at `now`:
// it was obtained at or after the last 06:00 and not after `now` (a moment
// in the future means the clock or the token file cannot be trusted). An
// unknown moment is never current.
bool token_is_current(const std::optional<QDateTime>& obtained, const QDateTime& now);

} // namespace kestrova::trading
