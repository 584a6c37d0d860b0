/*
 * Counts the live ErrorsShownHere objects per thread, so errors_shown_here() is true on a thread
 * while one exists there.
 */
#include "core/store/data_manager.h"

namespace kestrova {

namespace {
thread_local int t_errors_shown_here = 0;
} // namespace

DataManager::ErrorsShownHere::ErrorsShownHere()
{
    ++t_errors_shown_here;
}

DataManager::ErrorsShownHere::~ErrorsShownHere()
{
    --t_errors_shown_here;
}

bool DataManager::errors_shown_here()
{
    return t_errors_shown_here > 0;
}

} // namespace kestrova
