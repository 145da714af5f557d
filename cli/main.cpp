// mevix-cli: the command-line face of the engine.
#include <cstdio>
#include <cstring>

#include "engine/version.h"

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: mevix-cli [--help] [--version]\n"
                 "\n"
                 "Lowers the triangle count of 3D models while keeping their look.\n"
                 "\n"
                 "Options:\n"
                 "  --help      show this text and exit\n"
                 "  --version   print the version and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const char* arg = argv[1];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s\n", MEVIX_VERSION_STRING);
        return 0;
    }
    std::fprintf(stderr, "mevix-cli: unknown command '%s'\n", arg);
    PrintUsage(stderr);
    return 2;
}
