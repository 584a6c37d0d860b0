#include "core/table/worker_pool.h"
#include "core/update/update_endpoint.h"
#include "shell/application_startup.h"
#include "shell/update/update_manager.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    kestrova::limit_allocator_arenas();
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
