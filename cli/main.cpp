// mevix-cli: the command-line face of the engine.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "engine/version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: mevix-cli [--help] [--version]\n"
                 "       mevix-cli info FILE\n"
                 "       mevix-cli convert IN OUT\n"
                 "\n"
                 "Lowers the triangle count of 3D models while keeping their look.\n"
                 "\n"
                 "Commands:\n"
                 "  info FILE       load FILE and print its figures, one 'key: value' per line\n"
                 "  convert IN OUT  load IN and save it as OUT, in the format of OUT's extension\n"
                 "\n"
                 "Formats: .mevix and binary .stl are read and written; a .wrl or .3ds file\n"
                 "opens as an empty model.\n"
                 "\n"
                 "Options:\n"
                 "  --help      show this text and exit\n"
                 "  --version   print the version and exit\n"
                 "\n"
                 "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
                 "2 for a usage error.\n");
}

int UsageError(const char* what) {
    std::fprintf(stderr, "mevix-cli: %s\n", what);
    PrintUsage(stderr);
    return kExitUsage;
}

int RunInfo(const char* path) {
    mevix::cli::CliHost host;
    if (!mevix::cli::LoadModel(host, path)) return kExitFailure;
    mevix::cli::PrintInfo(stdout);
    return 0;
}

int RunConvert(const char* in, const char* out) {
    mevix::cli::CliHost host;
    if (!mevix::cli::LoadModel(host, in)) return kExitFailure;
    if (!mevix::cli::SaveModel(host, out)) return kExitFailure;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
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
    if (std::strcmp(arg, "info") == 0) {
        if (argc != 3) return UsageError("info takes one FILE");
        return RunInfo(argv[2]);
    }
    if (std::strcmp(arg, "convert") == 0) {
        if (argc != 4) return UsageError("convert takes IN and OUT");
        return RunConvert(argv[2], argv[3]);
    }
    std::fprintf(stderr, "mevix-cli: unknown command '%s'\n", arg);
    PrintUsage(stderr);
    return kExitUsage;
}
