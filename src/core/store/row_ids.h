#pragma once

#include "core/table/table.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// Ids of the store's rows: whole numbers from 1, the largest plus one.
namespace kestrova::row_ids {

// 1 without rows or without an `id` column; otherwise the largest id that
// reads as a number, cut to a whole number, plus 1.
std::int64_t next_id(const Table& table);

// Whether some row's `id` reads as the same whole number as `id`.
bool contains_id(const Table& table, std::int64_t id);

// A nothing, empty, or "nan" id cannot select a row.
bool is_invalid_row_id(const QVariant& row_id);

// Digit texts become whole numbers and decimals are cut; anything else is kept.
QVariant normalised_row_id(const QVariant& row_id);

// Whether a cell equals a normalised id. The cell is normalised the same
// way first (a text of digits is that number); then numbers compare as
// numbers, texts as texts, never one with the other.
bool cell_matches(const Cell& cell, const QVariant& normalised_id);

} // namespace kestrova::row_ids
