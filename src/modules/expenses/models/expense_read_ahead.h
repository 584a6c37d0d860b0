#pragma once

#include <future>

class QObject;

namespace kestrova {
class DataManager;
}

namespace kestrova::expenses {

// Reads the store's expense file, normalised and indexed, on a worker thread
// and keeps that read until `holder` is destroyed, so the first view that
// needs the table (the expense page, the home page's analytics) shares it
// instead of reading the file on the window's thread. A view that asks before
// the read is done waits only for the rest of it. A change the store makes to
// the file lets the read go. The future is ready once the read is.
std::shared_future<void> read_expenses_ahead(DataManager* store, QObject* holder);

} // namespace kestrova::expenses
