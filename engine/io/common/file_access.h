// The file steps every reader runs in the load envelope: resetting the
// shared reader state, finding, opening, rewinding and reading the model
// file, and emptying the model's pool before anything of the new file is
// stored; and the start shared by the readers that take the whole file at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/io/common/read_observer.h"
#include "engine/io/common/reader_context.h"
#include "engine/model/model.h"

namespace mevix {

// Releases the parser arrays, clears the reader state, resets the load
// fields of the engine state and the model's counters. A format's context
// has its own overload that clears its reader's state as well.
void ResetForRead(ReaderContext& ctx, Model& m);
// Looks the path up; kMsgFileNotFound when there is no such file. Sets the size.
bool LookUpModelFile(ReaderContext& ctx, const char* path);
// Empties the model's pool (and with it every array bound to it); kMsgNoMemFile
// when a region cannot be released.
bool EmptyModelPool(Model& m);
// Opens the file for reading; kMsgFileNotFound on failure.
bool OpenModelFile(ReaderContext& ctx, const char* path);
// Opens a regular file for reading: the descriptor, or -1 with errno set
// (EINVAL for anything but a regular file). The open itself never blocks,
// so a name that leads to a pipe no one writes to is refused at once
// instead of holding the caller for ever; the descriptor it returns reads
// as any other.
int OpenRegularFile(const char* path);
// Whether both paths name one existing file, under any spelling, symbolic
// link or hard link: the same device and inode.
bool SameFileOnDisk(const char* a, const char* b);

// Why the folder at path is not one of the user's alone, or null when it
// is: a link (looked at with lstat, so refused rather than followed),
// anything but a folder, another user's folder, or one whose mode bits under
// `mask` are not `wanted` (07777 and 0700 for exactly 0700).
const char* FolderNotPrivate(const char* path, uint32_t mask, uint32_t wanted);

void CloseModelFile(ReaderContext& ctx);
// Back to the start of the file (reopening it if need be); kMsgFileNotFound.
bool RewindModelFile(ReaderContext& ctx, const char* path);
// Reads up to max bytes from the current position into dst; the count read.
uint64_t ReadModelBytes(ReaderContext& ctx, uint8_t* dst, uint64_t max);

// Envelope steps 1 to 5 for a reader that reads the whole file at once:
// reset, lookup (kMsgFileNotFound), emptying the pool (kMsgNoMemFile), opening
// (kMsgFileNotFound), view reset.
bool BeginWholeFileRead(ReaderContext& ctx, Model& m, ReadObserver& observer, const char* path);
// Reads the whole open file into the file buffer and closes it: kMsgNoMemFile
// when the buffer cannot be had, 38 when nothing is read.
bool ReadWholeModelFile(ReaderContext& ctx);

}  // namespace mevix
