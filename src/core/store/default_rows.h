#pragma once

#include <QDateTime>
#include <QString>

// Rows a module writes by itself at first use (the default categories, the
// default goal, the semester plan) are no user's data: every installation
// must write them the same, so a sync sees one row where two installations
// each wrote their own. Their stamps come from what the row is, never from
// the clock, and lie long before any user's edit, so an edit always wins.
namespace kestrova::default_rows {

// The created_at (and updated_at) of the default row known by `natural_key`
// (for a category "Food & Dining/Groceries"): a midnight in 2000 to 2009, the
// same on every installation, different for different keys.
QDateTime stamp_for(const QString& natural_key);
// The same as the store writes a stamp: %Y-%m-%d %H:%M:%S.
QString stamp_text(const QString& natural_key);

} // namespace kestrova::default_rows
