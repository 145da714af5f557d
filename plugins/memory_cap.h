// The import programs' memory: both are held to the one limit of
// ImportMemoryLimit, and reaching it ends the program with one line that
// says so, not with whatever a parser makes of a failed allocation.
#pragma once

#include <cstdint>

namespace mevix {

// Holds the program to the import memory limit and arms the line "program:
// in: the model needs more memory than the import limit of ..." for an
// allocation past it. *limit receives the limit, for readers that can tell
// a model's size before building it. False, with the refusal written, when
// $MEVIX_IMPORT_MEMORY_LIMIT is not a size.
bool CapImportMemory(const char* program, const char* in, uint64_t* limit);

}  // namespace mevix
