// mevix-cli batch: every model file of a folder reduced by one share, as the
// desktop program's batch mode does it, from a script. Files may be reduced
// side by side, each in a process of its own: the engine keeps one model per
// process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/reduce_command.h"

namespace mevix::cli {

struct BatchOptions {
    uint32_t share = 50;   // the whole percentage of triangles to remove, 1..100
    ReduceOptions reduce;  // method, join and quiet; its percents are unused
    unsigned jobs = 1;     // files reduced at once
    // This run's share of the folder: file i of the sorted list (from 0)
    // belongs to shard (i mod shards) + 1, so that machines that each take
    // one shard reduce the whole folder between them.
    uint32_t shard = 1;  // 1..shards
    uint32_t shards = 1;
};

// Parses a count of jobs, 1 or more.
bool ParseJobs(const char* text, unsigned* out);
// Parses "K/N", whole numbers with 1 <= K <= N.
bool ParseShard(const char* text, uint32_t* shard, uint32_t* shards);
// The indexes into a sorted list of `count` files that belong to the shard.
std::vector<size_t> ShardFiles(size_t count, uint32_t shard, uint32_t shards);
// The default of --jobs: the hardware threads, at least 1.
unsigned DefaultJobs();
// Whether both paths name one existing folder (same device and inode; a
// name in another letter case is another folder where the file system says so).
bool SameFolder(const char* a, const char* b);

// mevix-cli batch IN OUT: 0 when every file was reduced, 1 when one was
// skipped or the batch could not begin.
int RunBatch(const char* in, const char* out, const BatchOptions& options);

// --- The parts of a batch run ----------------------------------------------

// What became of one file: reduced and written, with the share of triangles
// the written level removed, or skipped with the reason.
struct FileOutcome {
    bool reduced = false;
    uint32_t removed = 0;
    std::string reason;
};

// Reduces the file `name` of folder `in` as the batch does and writes the
// result as `result` in `out`, in this process.
FileOutcome ReduceBatchFile(const std::string& in, const std::string& out, const std::string& name,
                            const std::string& result, const BatchOptions& options,
                            const RunProgress& progress);

// Reports the files of a batch in their order, however their work ends: on
// a terminal a line per file with the share removed so far, each skipped
// file named with its reason, and the counts for the summary.
class BatchReport {
public:
    BatchReport(const std::vector<std::string>& names, bool showProgress, std::FILE* out);

    bool ShowsProgress() const { return showProgress_; }
    // The file's work has begun.
    void Start(size_t file);
    // The share of triangles the file's run has removed so far.
    void Progress(size_t file, uint32_t percent);
    // The file's end; reported once every file before it has ended.
    void Finish(size_t file, const FileOutcome& outcome);

    size_t reduced = 0;
    size_t skipped = 0;

private:
    void Draw(size_t file);

    const std::vector<std::string>& names_;
    bool showProgress_;
    std::FILE* out_;
    std::vector<int> percent_;  // -1 before the first report
    std::vector<bool> started_;
    std::vector<bool> ended_;
    std::vector<FileOutcome> outcomes_;
    size_t next_ = 0;  // the first file not reported yet
};

// The work of one file; it shows its progress through the given display.
using FileWork = std::function<FileOutcome(size_t file, const RunProgress& progress)>;

// Runs the work of files 0 to count - 1 one after the other in this process.
void RunFilesHere(size_t count, const FileWork& work, BatchReport& report);
// Runs each file's work in a process forked for it, up to `jobs` at once;
// the next file starts when one ends. Each child sends its progress and its
// outcome through a pipe; a child that dies is a skipped file named with its
// signal. The calling process must hold no model, which every child would
// inherit, and no thread.
void RunFilesInProcesses(size_t count, unsigned jobs, const FileWork& work, BatchReport& report);

}  // namespace mevix::cli
