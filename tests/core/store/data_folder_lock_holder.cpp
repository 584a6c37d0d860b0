// A second running copy for the lock tests: takes the data folder given as
// its argument, prints how that went, and keeps the lock until its standard
// input closes (or it is killed).
#include "core/store/data_folder_lock.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    kestrova::DataFolderLock lock(QString::fromLocal8Bit(argv[1]));
    const auto outcome = lock.lock();
    std::puts(outcome == kestrova::DataFolderLock::Outcome::Locked  ? "locked"
              : outcome == kestrova::DataFolderLock::Outcome::InUse ? "in use"
                                                                    : "failed");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
