// mevix-cli: the command-line face of the engine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/batch_command.h"
#include "cli/commands.h"
#include "cli/reduce_command.h"
#include "engine/memory/messages.h"
#include "engine/version.h"

namespace {

// Success is a plain 0. A usage error has a status of its own, so that a script can tell a
// mistyped command from a file that failed.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Ties a row of kCommands to its case in RunCommand; a new kind needs both.
enum class CommandKind { kInfo, kConvert, kReduce, kLevels, kBatch };

// The options a command may take, as bits of Command::options.
enum OptionId : uint32_t {
    // Each id is one bit, so a command's options are an OR of ids and the test for one is a single
    // AND: levels takes 2 + 4 + 16 = 22, batch all five, 31.
    kOptionRemove = 1u << 0,
    kOptionMethod = 1u << 1,
    kOptionJoin = 1u << 2,
    kOptionJobs = 1u << 3,
    kOptionQuiet = 1u << 4,
};

// The name includes its dashes and is matched whole. takesValue decides whether ParseOption may
// use up the argument that follows.
struct Option {
    const char* name;
    OptionId id;
    bool takesValue;
};

// --quiet is the one option without a value, and ParseOption counts on that: it sets quiet for
// whatever option takes none.
const Option kOptions[] = {
    {"--remove", kOptionRemove, true}, {"--method", kOptionMethod, true},
    {"--join", kOptionJoin, true},     {"--jobs", kOptionJobs, true},
    {"--quiet", kOptionQuiet, false},
};

// What reduce, levels and batch have in common. --remove is left out because levels always runs as
// far as the reduction goes.
constexpr uint32_t kReduceOptions = kOptionMethod | kOptionJoin | kOptionQuiet;

// One row drives the lookup, the argument check, the usage lines and the help of a command, so
// these cannot disagree about its name or form.
struct Command {
    const char* name;
    CommandKind kind;
    // At most 2, the size of Arguments::paths.
    int files;              // how many file arguments it takes
    // Starts with a space because it is appended to the name: "info takes one file".
    const char* filesText;  // what they are, after the command's name
    uint32_t options;       // the OptionIds it takes
    const char* usage;      // after "mevix-cli "
    const char* help;       // what it does and its options
};

// The order here is the order in the help. Each help text ends with a line feed and each usage has
// none; the printing functions add only the line feeds between them.
const Command kCommands[] = {
    {"info", CommandKind::kInfo, 1, " takes one file", 0, "info FILE",
     "Loads FILE and prints its figures, one 'key: value' per line: triangles,\n"
     "points, shapes, groups, materials, lines and the bounding box.\n"},
    {"convert", CommandKind::kConvert, 2, " takes IN and OUT", 0, "convert IN OUT",
     "Loads IN and saves it as OUT, in the format of OUT's extension.\n"},
    {"reduce", CommandKind::kReduce, 2, " takes IN and OUT", kReduceOptions | kOptionRemove,
     "reduce IN OUT --remove P[,P...] [--method M] [--join J] [--quiet]",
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
    {"levels", CommandKind::kLevels, 1, " takes one file", kReduceOptions,
     "levels IN [--method M] [--join J] [--quiet]",
     "Reduces IN as far as it goes and prints one line per removed percentage:\n"
     "percent, live triangles, stamp. Options as for reduce.\n"},
    {"batch", CommandKind::kBatch, 2, " takes IN_DIR and OUT_DIR",
     kReduceOptions | kOptionRemove | kOptionJobs,
     "batch IN_DIR OUT_DIR --remove P [--method M] [--join J] [--jobs N] [--quiet]",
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
     "  --quiet     no progress line per file on stderr (skipped files and the\n"
     "              counts are still printed)\n"},
};

// Printed through %s rather than as a format, so a percent sign here would not need doubling. As
// an example of the precision, a model 1,000 mm across has steps of about 0.015 mm.
const char kFormats[] =
    "Formats (extension: read, written):\n"
    "  .mevix  Mevix model                       read and written\n"
    "  .obj    Wavefront, with its .mtl library  read and written\n"
    "  .stl    binary STL                        read and written\n"
    "  .wrl    VRML 2.0                          read and written\n"
    "  .glb    glTF 2.0 binary                   read and written\n"
    "  .ply    PLY                               read and written (binary)\n"
    "  .gltf   glTF 2.0 text                     read\n"
    "  .fbx    FBX                               read\n"
    "  .dae    COLLADA                           read\n"
    "  .off    OFF                               read\n"
    "  .3ds    3D Studio                         read\n"
    "The .mevix, .obj, .stl and .wrl extensions are lower or upper case; the\n"
    "others any case. .wrl files are read by the import program\n"
    "mevix-vrml-import, the formats after it by mevix-import, both installed\n"
    "beside this one. A batch writes the results of the read-only formats as\n"
    ".glb. STL files are read and written Z-up; the other formats keep their\n"
    "axes (Y-up).\n"
    "\n"
    "Precision: positions are stored as 16-bit values relative to the model's\n"
    "bounding box, that is to about 1/65,536 of the model's size.\n";

// The match is exact and case-sensitive. The pointer is into the constant table, so it stays valid
// for the whole run; null means that no command has this name.
const Command* FindCommand(const char* name) {
    for (const Command& c : kCommands)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// The caller picks the stream: stdout when help was asked for, stderr after a usage error.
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
                 kFormats);
}

// Goes to stdout since the user asked for it; ParseArguments then ends the program with status 0.
void PrintCommandHelp(const Command& c) {
    std::printf("Usage: mevix-cli %s\n\n%s\n%s", c.usage, c.help, kFormats);
}

// One line saying what is wrong, the command's usage, and where to read more.
int UsageError(const Command* c, const std::string& what) {
    std::fprintf(stderr, "mevix-cli: %s\n", what.c_str());
    if (c)
        std::fprintf(stderr, "Usage: mevix-cli %s\n", c->usage);
    else
        PrintUsageLines(stderr);
    // The space travels with the name, giving 'mevix-cli reduce --help' or, without a command,
    // 'mevix-cli --help'. The joined string is a temporary that lives until this call returns, so
    // its c_str() must not be kept beyond it.
    std::fprintf(stderr, "Try 'mevix-cli %s--help' for more information.\n",
                 c ? (std::string(c->name) + " ").c_str() : "");
    // Returned so that a caller can report and leave in one statement.
    return kExitUsage;
}

// LoadModel fills the process's one model and PrintInfo reads it from there, which is why nothing
// is passed between them. A failed load has printed its message already, as the host's keepReason
// is left off.
int RunInfo(const char* path) {
    mevix::cli::CliHost host;
    if (!mevix::cli::LoadModel(host, path)) return kExitFailure;
    mevix::cli::PrintInfo(stdout);
    return 0;
}

int RunConvert(const char* in, const char* out) {
    mevix::cli::CliHost host;
    // Set ahead of the load, because the host answers wantsPictures from this flag.
    host.pictures = true;
    // The output is checked before the input is read: a wrong name fails at
    // once, not after the load.
    if (!mevix::cli::CheckTarget(host, out, in)) return kExitFailure;
    if (!mevix::cli::LoadModel(host, in)) return kExitFailure;
    if (!mevix::cli::SaveModel(host, out)) return kExitFailure;
    return 0;
}

// A command's files and options as given.
struct Arguments {
    // Borrowed from argv, not copied. Only the first `given` entries are set.
    const char* paths[2] = {nullptr, nullptr};
    int given = 0;
    // Needed because a missing --remove does not show in the values: the batch share starts at 50,
    // so a forgotten option would quietly halve every model.
    bool shareGiven = false;
    // Method, join and quiet are collected here for every command that reduces; RunBatchCommand
    // copies them into the batch options.
    mevix::cli::ReduceOptions reduce;
    mevix::cli::BatchOptions batch;
};

// Parsing goes on, or the program ends with this status.
constexpr int kParsed = -1;

// Only full names match: "--rem" gives null and so an unknown option.
const Option* FindOption(const std::string& name) {
    for (const Option& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

int ParseRemove(const Command& c, const std::string& value, Arguments& args) {
    // One rule for reduce and batch; batch takes a single share.
    const bool batch = c.kind == CommandKind::kBatch;
    // Each parser fills a different field. "25,50,50" becomes the shares 25 and 50 for reduce,
    // while batch refuses any comma. When the option is repeated, the last one counts, since both
    // parsers replace the earlier value.
    const bool ok = batch ? mevix::cli::ParsePercent(value.c_str(), &args.batch.share)
                          : mevix::cli::ParsePercents(value.c_str(), &args.reduce.percents);
    if (!ok)
        return UsageError(&c, std::string("--remove takes whole percentages from 1 to 100") +
                                  (batch ? ", one for batch, e.g. 50" : ", e.g. 25,50,75") +
                                  "; not '" + value + "'");
    args.shareGiven = true;
    return kParsed;
}

// Without this option the method keeps its default; JoinAndReduce changes the engine's method only
// for a value other than 0.
int ParseMethod(const Command& c, const std::string& value, Arguments& args) {
    if (value == "fast")
        args.reduce.method = mevix::kMethodFast;
    else if (value == "advanced")
        args.reduce.method = mevix::kMethodAdvanced;
    else
        return UsageError(&c, "--method is fast or advanced, not '" + value + "'");
    return kParsed;
}

int ParseJoin(const Command& c, const std::string& value, Arguments& args) {
    if (value == "none")
        args.reduce.join = mevix::cli::JoinMode::kNone;
    else if (value == "similar")
        args.reduce.join = mevix::cli::JoinMode::kSimilar;
    else if (value == "adjoining")
        args.reduce.join = mevix::cli::JoinMode::kAdjoining;
    else
        return UsageError(&c, "--join is none, similar or adjoining, not '" + value + "'");
    return kParsed;
}

int ParseOptionValue(const Command& c, OptionId id, const std::string& value, Arguments& args) {
    switch (id) {
        case kOptionRemove:
            return ParseRemove(c, value, args);
        case kOptionMethod:
            return ParseMethod(c, value, args);
        case kOptionJoin:
            return ParseJoin(c, value, args);
        case kOptionJobs:
            // Overwrites the default that RunCommand stored before parsing.
            if (!mevix::cli::ParseJobs(value.c_str(), &args.batch.jobs))
                return UsageError(&c, "--jobs takes a count of 1 or more, not '" + value + "'");
            return kParsed;
        // Listed to keep the switch complete; ParseOption handles --quiet itself and does not come
        // here with it.
        case kOptionQuiet:
            break;
    }
    return kParsed;
}

// One option at argv[*i], "--name value" or "--name=value"; a value given
// apart moves *i on past it.
int ParseOption(const Command& c, int argc, char** argv, int* i, Arguments& args) {
    std::string name = argv[*i];
    std::string value;
    bool hasValue = false;
    // Split at the first '=', so "--remove=25,50" gives "--remove" and "25,50", and a later '='
    // stays in the value. The value is taken before the name is cut, which would drop it.
    // "--remove=" counts as having a value, an empty one, and so does not reach for the next
    // argument.
    if (size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        hasValue = true;
    }
    const Option* o = FindOption(name);
    if (!o) return UsageError(&c, "unknown option '" + name + "'");
    // A known option of another command gets its own message, not "unknown option".
    if (!(c.options & o->id)) return UsageError(&c, c.name + std::string(" does not take ") + name);
    if (!o->takesValue) {
        if (hasValue) return UsageError(&c, name + " takes no value");
        args.reduce.quiet = true;
        return kParsed;
    }
    if (!hasValue) {
        if (*i + 1 >= argc) return UsageError(&c, name + " needs a value");
        // Whatever comes next is the value, even with a leading dash: "--method --join" is refused
        // as a method named "--join". *i is left on the value, and the loop in ParseArguments
        // steps past it.
        value = argv[++*i];
    }
    return ParseOptionValue(c, o->id, value, args);
}

// The arguments of one command: its files and options, in any order.
int ParseArguments(const Command& c, int argc, char** argv, Arguments& args) {
    bool endOfOptions = false;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" is a file name, and so is an empty argument; a[1] is read only when a[0] is a
        // dash, so never past the end of an empty string. After "--" a name such as "-part.obj"
        // can be given.
        if (endOfOptions || a[0] != '-' || a[1] == '\0') {
            // Tested before storing, which keeps the index inside paths.
            if (args.given == c.files)
                return UsageError(&c, std::string("too many files: '") + a + "'");
            args.paths[args.given++] = a;
        } else if (std::strcmp(a, "--") == 0) {
            endOfOptions = true;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            // Ends the parsing at once, so missing files do not matter, but a mistake further left
            // has already been reported.
            PrintCommandHelp(c);
            return 0;
        } else if (int status = ParseOption(c, argc, argv, &i, args); status != kParsed) {
            return status;
        }
    }
    // Only too few files can get this far; one too many was refused in the loop.
    if (args.given != c.files) return UsageError(&c, std::string(c.name) + c.filesText);
    return kParsed;
}

int RunBatchCommand(const Command& c, Arguments& args) {
    if (!args.shareGiven) return UsageError(&c, "batch needs --remove P");
    // The parser counts an empty argument as a file, so an empty folder name has to be caught
    // here.
    if (!*args.paths[0] || !*args.paths[1])
        return UsageError(&c, mevix::TextOf(mevix::kMsgBatchNoPath));
    // Results keep the names of their sources, so with a single folder for both they would replace
    // the input files.
    if (mevix::cli::SameFolder(args.paths[0], args.paths[1]))
        return UsageError(&c, mevix::TextOf(mevix::kMsgBatchSamePath));
    // Must precede the run: until now args.batch.reduce holds only defaults, and --method, --join
    // and --quiet would have no effect.
    args.batch.reduce = args.reduce;
    return mevix::cli::RunBatch(args.paths[0], args.paths[1], args.batch);
}

int RunCommand(const Command& c, int argc, char** argv) {
    Arguments args;
    // Set before parsing so that --jobs can replace it; of the commands, only batch uses it.
    args.batch.jobs = mevix::cli::DefaultJobs();
    if (int status = ParseArguments(c, argc, argv, args); status != kParsed) return status;
    switch (c.kind) {
        case CommandKind::kInfo:
            return RunInfo(args.paths[0]);
        case CommandKind::kConvert:
            return RunConvert(args.paths[0], args.paths[1]);
        case CommandKind::kBatch:
            return RunBatchCommand(c, args);
        case CommandKind::kLevels:
            return mevix::cli::RunLevels(args.paths[0], args.reduce);
        case CommandKind::kReduce:
            // RunReduce takes the largest of the shares, which needs a list that is not empty. A
            // successful --remove guarantees at least one.
            if (!args.shareGiven) return UsageError(&c, "reduce needs --remove P");
            return mevix::cli::RunReduce(args.paths[0], args.paths[1], args.reduce);
    }
    // Reached only by a kind without a case above.
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return UsageError(nullptr, "a command is needed");
    const char* arg = argv[1];
    // The program's own options count only as the first argument. Later ones belong to the
    // command, so "mevix-cli info --version" is an unknown option.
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
    // Skips the program's and the command's names, so that index 0 is the command's first
    // argument. The check at the top ensures that the count is not negative.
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
    // _Exit runs no destructors or atexit handlers and need not write out stdio buffers. Without
    // the flush before it, lines printed to a pipe or a file could be lost.
    std::_Exit(status);
#endif
}
