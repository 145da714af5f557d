// The context every reader and writer works in: the open file, its bytes,
// the corner scratch, the quantization frame, and the few tables that a
// load and a save each use while the other is not running. What one format
// carries besides lives in that format's own context (native/, wavefront/),
// which builds on this one.
#pragma once

#include <cstdint>

#include "engine/io/common/table_records.h"
#include "engine/memory/tagged_array.h"

namespace mevix {

class ReaderContext {
public:
    explicit ReaderContext(TagPool& pool = TheTagPool());
    ~ReaderContext();
    ReaderContext(const ReaderContext&) = delete;
    ReaderContext& operator=(const ReaderContext&) = delete;

    int fd;                                    // the open file, -1 when none
    uint64_t fileSize;                         // from the directory entry, before opening
    TaggedArray<uint8_t, ZPARSER_BUF> buffer;  // one element: the file's bytes
    uint64_t bytesRead;
    TaggedArray<uint32_t, ZPARSER_STRNS> cornerScratch;  // the point build's sort

    // A tag has one array in a pool, so these serve a load and a save in
    // turn: the Wavefront reader's text before its rewrite and the tables
    // of its group step while it reads; the names a writer gives groups and
    // the stack it walks them with while it writes. Each user leaves them
    // empty.
    TaggedArray<uint8_t, ZPARSER_BUF2> buffer2;  // one element
    TaggedArray<NamedValue, ZPARSER_OBJGNS> names;
    TaggedArray<uint32_t, ZPARSER_OBJBIDS> indexLists;
    TaggedArray<IndexKey, ZPARSER_OBJGIDS> keys;

    // Quantization frame of the readers that quantize their input.
    double centre[3];
    double scale;
};

// Releases the arrays of the shared context.
void ClearReaderArrays(ReaderContext& ctx);
// Releases them and clears what the last file left (the file must be
// closed already).
void ResetReaderContext(ReaderContext& ctx);

}  // namespace mevix
