// Files the fuzz entries hand to the readers: the readers are driven through
// real files, the same road every model takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/io/parser_context.h"
#include "engine/model/model.h"

namespace mevix::fuzz {

// A fresh folder of its own, in /dev/shm where it can be written (memory,
// not disk, for millions of inputs), else in /tmp. Aborts when none can be
// made: a fuzz run without it would test nothing.
std::string MakeScratchFolder(const char* prefix);
// Removes the given files and then the folder.
void RemoveScratchFolder(const std::string& folder,
                         std::initializer_list<const std::string*> files);
// Writes the bytes as the whole file; false on any failure.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Null when a failed read left the model empty, as every failed read must.
const char* CheckFailedReadLeftNothing(const Model& m);

// A model and its reader context on a pool of their own, so that an entry
// can hold several models side by side.
struct ModelSlot {
    TagPool pool;
    Model model{pool};
    ParserContext ctx{pool};
};

}  // namespace mevix::fuzz
