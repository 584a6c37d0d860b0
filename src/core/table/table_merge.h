#pragma once

#include "core/table/table.h"

namespace kestrova {

// Local rows then remote rows (columns: local, then the remote ones local
// lacks), ordered by the first of timestamp, created_at, updated_at, date
// (earliest first, empty last; ties by updated_at), keeping per `id` only the last row. Without
// an ordering column the last row per `id` in combined order wins, so the
// remote row beats the local one. A row on one side only is always kept.
// The rows of `first` then those of `second`; the columns of `first`, then
// those only `second` has; a cell a row's table lacks is missing.
Table combine_tables(const Table& first, const Table& second);

Table merge_by_timestamp(const Table& local, const Table& remote);

// Same column names in order, same row count, same kind of value per column
// and equal cells. Whole and decimal numbers count as one kind, as JSON does
// not keep 150.0 apart from 150; empty texts equal missing cells.
bool tables_equal(const Table& a, const Table& b);

} // namespace kestrova
