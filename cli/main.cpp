// mevix-cli: the command-line face of the engine.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/reduce_command.h"
#include "engine/memory/messages.h"
#include "engine/version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: mevix-cli [--help] [--version]\n"
                 "       mevix-cli info FILE\n"
                 "       mevix-cli convert IN OUT\n"
                 "       mevix-cli reduce IN OUT --remove P[,P...] [--method fast|advanced]\n"
                 "                        [--join none|similar|adjoining] [--quiet]\n"
                 "       mevix-cli levels IN [--method fast|advanced] [--join ...] [--quiet]\n"
                 "\n"
                 "Lowers the triangle count of 3D models while keeping their look.\n"
                 "\n"
                 "Commands:\n"
                 "  info FILE       load FILE and print its figures, one 'key: value' per line\n"
                 "  convert IN OUT  load IN and save it as OUT, in the format of OUT's extension\n"
                 "  reduce IN OUT   load IN, remove P percent of its triangles in one run and save\n"
                 "                  the level reached as OUT; with several shares one file per\n"
                 "                  share, the share before the extension (out.25.mevix, ...)\n"
                 "  levels IN       reduce IN as far as it goes and print one line per removed\n"
                 "                  percentage: percent, live triangles, stamp\n"
                 "\n"
                 "Reduction options:\n"
                 "  --remove P[,P...]  the shares of triangles to remove, 1 to 100\n"
                 "  --method M         fast or advanced (default: the file's, else advanced)\n"
                 "  --join J           join shapes first: none (default), similar (equal\n"
                 "                     materials) or adjoining (touching, equal materials)\n"
                 "  --quiet            no progress on stderr\n"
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
    if (std::strcmp(arg, "reduce") == 0 || std::strcmp(arg, "levels") == 0) {
        bool reduce = arg[0] == 'r';
        int files = reduce ? 2 : 1;
        mevix::cli::ReduceOptions options;
        const char* paths[2] = {nullptr, nullptr};
        int given = 0;
        for (int i = 2; i < argc; ++i) {
            const char* a = argv[i];
            bool hasValue = i + 1 < argc;
            if (std::strcmp(a, "--remove") == 0 && hasValue && reduce) {
                if (!mevix::cli::ParsePercents(argv[++i], &options.percents))
                    return UsageError("--remove takes shares from 1 to 100, e.g. 25,50,75");
            } else if (std::strcmp(a, "--method") == 0 && hasValue) {
                const char* m = argv[++i];
                if (std::strcmp(m, "fast") == 0) {
                    options.method = mevix::kMethodFast;
                } else if (std::strcmp(m, "advanced") == 0) {
                    options.method = mevix::kMethodAdvanced;
                } else {
                    return UsageError("--method is fast or advanced");
                }
            } else if (std::strcmp(a, "--join") == 0 && hasValue) {
                const char* j = argv[++i];
                if (std::strcmp(j, "none") == 0) {
                    options.join = mevix::cli::JoinMode::kNone;
                } else if (std::strcmp(j, "similar") == 0) {
                    options.join = mevix::cli::JoinMode::kSimilar;
                } else if (std::strcmp(j, "adjoining") == 0) {
                    options.join = mevix::cli::JoinMode::kAdjoining;
                } else {
                    return UsageError("--join is none, similar or adjoining");
                }
            } else if (std::strcmp(a, "--quiet") == 0) {
                options.quiet = true;
            } else if (a[0] == '-' && a[1] == '-') {
                return UsageError("unknown option");
            } else if (given < files) {
                paths[given++] = a;
            } else {
                return UsageError("too many files");
            }
        }
        if (given != files) return UsageError(reduce ? "reduce takes IN and OUT" : "levels takes IN");
        if (!reduce) return mevix::cli::RunLevels(paths[0], options);
        if (options.percents.empty()) return UsageError("reduce needs --remove P");
        return mevix::cli::RunReduce(paths[0], paths[1], options);
    }
    std::fprintf(stderr, "mevix-cli: unknown command '%s'\n", arg);
    PrintUsage(stderr);
    return kExitUsage;
}
