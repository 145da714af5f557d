// mevix-cli: the command-line face of the engine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/batch_command.h"
#include "cli/commands.h"
#include "cli/formats_help.h"
#include "cli/reduce_command.h"
#include "engine/memory/messages.h"
#include "engine/version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Command {
    const char* name;
    const char* usage;  // after "mevix-cli "
    const char* help;   // what it does and its options
};

const Command kCommands[] = {
    {"info", "info FILE",
     "Loads FILE and prints its figures, one 'key: value' per line: triangles,\n"
     "points, shapes, groups, materials, lines and the bounding box.\n"},
    {"convert", "convert IN OUT",
     "Loads IN and saves it as OUT, in the format of OUT's extension.\n"},
    {"reduce", "reduce IN OUT --remove P[,P...] [--method M] [--join J] [--quiet]",
     "Loads IN, removes the largest share P of its triangles in one run and saves\n"
     "the level reached at each share. With one share the level goes to OUT; with\n"
     "several, one file per share with the share before the extension\n"
     "(out.25.obj, out.50.obj, ...).\n"
     "\n"
     "  --remove P[,P...]  the shares of triangles to remove, whole percentages\n"
     "                     from 1 to 100; 100 goes as far as the reduction goes\n"
     "  --method M         fast or advanced (default: the file's, else advanced)\n"
     "  --join J           join shapes first: none (default), similar (equal\n"
     "                     materials) or adjoining (touching, equal materials)\n"
     "  --quiet            no progress on stderr (results are still printed)\n"},
    {"levels", "levels IN [--method M] [--join J] [--quiet]",
     "Reduces IN as far as it goes and prints one line per removed percentage:\n"
     "percent, live triangles, stamp. Options as for reduce.\n"},
    {"batch",
     "batch IN_DIR OUT_DIR --remove P [--method M] [--join J] [--jobs N] [--shard K/N] "
     "[--quiet]",
     "Reduces every model file of IN_DIR (every format read but .mevix; hidden\n"
     "files and folders are left out) by the share P, in the order of their\n"
     "names, and saves each result under its own name, so in its own format,\n"
     "in OUT_DIR, which is made when missing; a format that is not written\n"
     "gives a .glb result. A file that cannot be read or written,\n"
     "or that no triangle could be removed from, is skipped and named on stderr\n"
     "with the reason; the counts follow on stdout. Exit status 1 when a file\n"
     "was skipped.\n"
     "\n"
     "  --remove P  the share of triangles to remove, a whole percentage from\n"
     "              1 to 100; 100 goes as far as the reduction goes\n"
     "  --method M  fast or advanced (default: the file's, else advanced)\n"
     "  --join J    join shapes first: none (default), similar (equal materials)\n"
     "              or adjoining (touching, equal materials)\n"
     "  --jobs N    files reduced at once, each in a process of its own\n"
     "              (default: the number of hardware threads); the results are\n"
     "              the same for any N\n"
     "  --shard K/N one share of the files, for N machines that each take\n"
     "              one: file i of the sorted list (counted from 0) belongs to\n"
     "              shard (i mod N) + 1, K from 1 to N; a shard's counts are\n"
     "              its own files', and the shards' results together are the\n"
     "              whole batch's\n"
     "  --quiet     no progress line per file on stderr (skipped files and the\n"
     "              counts are still printed)\n"},
};

// Said after the formats in every help.
constexpr char kPrecision[] =
    "\n"
    "Precision: positions are stored as 16-bit values relative to the model's\n"
    "bounding box, that is to about 1/65,536 of the model's size.\n";

const Command* FindCommand(const char* name) {
    for (const Command& c : kCommands)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

void PrintUsageLines(std::FILE* out) {
    std::fprintf(out, "Usage: mevix-cli [--help] [--version]\n");
    for (const Command& c : kCommands) std::fprintf(out, "       mevix-cli %s\n", c.usage);
}

void PrintHelp(std::FILE* out) {
    PrintUsageLines(out);
    std::fprintf(out,
                 "\nLowers the triangle count of 3D models while keeping their look.\n"
                 "\nCommands (mevix-cli COMMAND --help for one):\n");
    for (const Command& c : kCommands) std::fprintf(out, "\n%s\n%s", c.usage, c.help);
    std::fprintf(out,
                 "\n%s"
                 "\nOptions:\n"
                 "  --help      show this text and exit\n"
                 "  --version   print the version and exit\n"
                 "\nExit status: 0 on success, 1 when a file cannot be read or written,\n"
                 "2 for a usage error.\n",
                 (mevix::cli::FormatsHelp() + kPrecision).c_str());
}

void PrintCommandHelp(const Command& c) {
    std::printf("Usage: mevix-cli %s\n\n%s\n%s%s", c.usage, c.help,
                mevix::cli::FormatsHelp().c_str(), kPrecision);
}

// One line saying what is wrong, the command's usage, and where to read more.
int UsageError(const Command* c, const std::string& what) {
    std::fprintf(stderr, "mevix-cli: %s\n", what.c_str());
    if (c)
        std::fprintf(stderr, "Usage: mevix-cli %s\n", c->usage);
    else
        PrintUsageLines(stderr);
    std::fprintf(stderr, "Try 'mevix-cli %s--help' for more information.\n",
                 c ? (std::string(c->name) + " ").c_str() : "");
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
    host.pictures = true;
    // The output is checked before the input is read: a wrong name fails at
    // once, not after the load.
    if (!mevix::cli::CheckTarget(host, out, in)) return kExitFailure;
    if (!mevix::cli::LoadModel(host, in)) return kExitFailure;
    if (!mevix::cli::SaveModel(host, out)) return kExitFailure;
    return 0;
}

// The arguments of one command: its files and options, in any order;
// "--name value" or "--name=value".
int RunCommand(const Command& c, int argc, char** argv) {
    const bool reduce = std::strcmp(c.name, "reduce") == 0;
    const bool batch = std::strcmp(c.name, "batch") == 0;
    const bool reduces = reduce || batch || std::strcmp(c.name, "levels") == 0;
    const int files = (reduce || batch || std::strcmp(c.name, "convert") == 0) ? 2 : 1;
    mevix::cli::ReduceOptions options;
    mevix::cli::BatchOptions batchOptions;
    batchOptions.jobs = mevix::cli::DefaultJobs();
    bool shareGiven = false;
    const char* paths[2] = {nullptr, nullptr};
    int given = 0;
    bool endOfOptions = false;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (endOfOptions || a[0] != '-' || a[1] == '\0') {
            if (given == files) return UsageError(&c, std::string("too many files: '") + a + "'");
            paths[given++] = a;
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            endOfOptions = true;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            PrintCommandHelp(c);
            return 0;
        }
        std::string name = a;
        std::string value;
        bool hasValue = false;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        const bool takesValue = name == "--remove" || name == "--method" || name == "--join" ||
                                name == "--jobs" || name == "--shard";
        const bool known = takesValue || name == "--quiet";
        if (!known || (!reduces) || (name == "--remove" && !reduce && !batch) ||
            ((name == "--jobs" || name == "--shard") && !batch))
            return UsageError(&c, known ? c.name + std::string(" does not take ") + name
                                        : "unknown option '" + name + "'");
        if (!takesValue) {
            if (hasValue) return UsageError(&c, name + " takes no value");
            options.quiet = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= argc) return UsageError(&c, name + " needs a value");
            value = argv[++i];
        }
        if (name == "--remove") {
            // One rule for reduce and batch; batch takes a single share.
            const bool ok = batch ? mevix::cli::ParsePercent(value.c_str(), &batchOptions.share)
                                  : mevix::cli::ParsePercents(value.c_str(), &options.percents);
            if (!ok)
                return UsageError(
                    &c, std::string("--remove takes whole percentages from 1 to 100") +
                            (batch ? ", one for batch, e.g. 50" : ", e.g. 25,50,75") + "; not '" +
                            value + "'");
            shareGiven = true;
        } else if (name == "--jobs") {
            if (!mevix::cli::ParseJobs(value.c_str(), &batchOptions.jobs))
                return UsageError(&c, "--jobs takes a count of 1 or more, not '" + value + "'");
        } else if (name == "--shard") {
            if (!mevix::cli::ParseShard(value.c_str(), &batchOptions.shard, &batchOptions.shards))
                return UsageError(&c,
                                  "--shard takes K/N, whole numbers with K from 1 to N, "
                                  "e.g. 2/4; not '" +
                                      value + "'");
        } else if (name == "--method") {
            if (value == "fast")
                options.method = mevix::kMethodFast;
            else if (value == "advanced")
                options.method = mevix::kMethodAdvanced;
            else
                return UsageError(&c, "--method is fast or advanced, not '" + value + "'");
        } else {
            if (value == "none")
                options.join = mevix::cli::JoinMode::kNone;
            else if (value == "similar")
                options.join = mevix::cli::JoinMode::kSimilar;
            else if (value == "adjoining")
                options.join = mevix::cli::JoinMode::kAdjoining;
            else
                return UsageError(&c, "--join is none, similar or adjoining, not '" + value + "'");
        }
    }
    if (given != files)
        return UsageError(&c, std::string(c.name) + (batch        ? " takes IN_DIR and OUT_DIR"
                                                     : files == 2 ? " takes IN and OUT"
                                                                  : " takes one file"));
    if (std::strcmp(c.name, "info") == 0) return RunInfo(paths[0]);
    if (std::strcmp(c.name, "convert") == 0) return RunConvert(paths[0], paths[1]);
    if (batch) {
        if (!shareGiven) return UsageError(&c, "batch needs --remove P");
        if (!*paths[0] || !*paths[1]) return UsageError(&c, mevix::TextOf(mevix::kMsgBatchNoPath));
        if (mevix::cli::SameFolder(paths[0], paths[1]))
            return UsageError(&c, mevix::TextOf(mevix::kMsgBatchSamePath));
        batchOptions.reduce = options;
        return mevix::cli::RunBatch(paths[0], paths[1], batchOptions);
    }
    if (!reduce) return mevix::cli::RunLevels(paths[0], options);
    if (!shareGiven) return UsageError(&c, "reduce needs --remove P");
    return mevix::cli::RunReduce(paths[0], paths[1], options);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return UsageError(nullptr, "a command is needed");
    const char* arg = argv[1];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        PrintHelp(stdout);
        return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s\n", MEVIX_VERSION_STRING);
        return 0;
    }
    const Command* c = FindCommand(arg);
    if (!c) {
        return UsageError(nullptr, arg[0] == '-' ? std::string("unknown option '") + arg + "'"
                                                 : std::string("unknown command '") + arg + "'");
    }
    const int status = RunCommand(*c, argc - 2, argv + 2);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return status;
#else
    // Everything the command made is written and closed by now; what is
    // left is the model, which after a reduction of millions of triangles
    // is thousands of mapped blocks. Giving them back one by one takes
    // longer than the system takes to drop the whole process, so the
    // program ends here. (Sanitized builds end normally, for the leak
    // check.)
    std::fflush(nullptr);
    std::_Exit(status);
#endif
}
