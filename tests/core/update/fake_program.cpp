// A stand-in for a released program: answers --version as the test asks
// through KESTROVA_FAKE_MODE ("print:VERSION", "exit3", "hang").
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    const char* mode = std::getenv("KESTROVA_FAKE_MODE");
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0 || !mode)
        return 2;
    if (std::strncmp(mode, "print:", 6) == 0) {
        std::puts(mode + 6);
        return 0;
    }
    if (std::strcmp(mode, "hang") == 0)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    return 3;
}
