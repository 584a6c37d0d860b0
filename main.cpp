#include "core/update/update_endpoint.h"
#include "shell/application_startup.h"
#include "shell/update/update_manager.h"

#include <cstdio>
#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // The allocator gives each busy thread an arena of its own, up to eight per
    // CPU, and keeps what the file readers and the sync worker freed in them for
    // the process's whole life: a 100,000-row file then costs some 40 MiB more.
    // Four arenas keep the parallel CSV reading as fast.
    mallopt(M_ARENA_MAX, 4);
#endif
    // Answered before logging, the application object and the sign-in gate:
    // the installer runs a new copy with it, and that run must touch no file.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
#ifdef KESTROVA_PROGRAM_VERSION
        std::puts(KESTROVA_PROGRAM_VERSION);
#else
        std::puts(kestrova::update::built_in_version().toUtf8().constData());
#endif
        return 0;
    }
    kestrova::update::set_update_manager_provider(&kestrova::update::UpdateManager::update_manager);
    return kestrova::run_program(argc, argv, &kestrova::default_startup_parts);
}
