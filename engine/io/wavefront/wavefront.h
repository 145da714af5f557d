// The steps of the Wavefront reader, one file each, in the order the reader
// runs them (engine/io/wavefront/wavefront_reader.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/io/common/read_observer.h"
#include "engine/io/wavefront/wavefront_context.h"
#include "engine/model/model.h"

namespace mevix {

class ReadObserver;

class TessContext;
class ReadObserver;

// --- Text -------------------------------------------------------------------

// A statement keyword at p: its letters, then a blank, a tab, a line end or
// the end of the text.
inline bool IsStatement(const char* p, const char* end, const char* word, int length) {
    if (end - p < length) return false;
    for (int i = 0; i < length; ++i)
        if (p[i] != word[i]) return false;
    if (end - p == length) return true;
    char c = p[length];
    return c == ' ' || c == '\t' || c == '\n';
}

inline const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

// Where the line of p ends: its line feed, or the end of the text.
const char* LineEndOf(const char* p, const char* end);

// The initial group name of the rewritten text, and the suffix of group
// names before any material change.
inline constexpr char kDefaultGroup[] = "default";

// The comment in which our writer gives the bounding box the model was
// quantized in, as "# mevix box" and six numbers (the lower corner, then the
// upper). The reader takes the box into its own as if its corners were
// vertices, so that a level or a selection written (whose vertices may span
// less) comes back at the same quantization steps, without vertices that
// other programs would show as stray points.
inline constexpr char kBoxComment[] = "# mevix box";
inline constexpr int kBoxCommentLength = sizeof kBoxComment - 1;

inline bool IsBoxComment(const char* p, const char* end) {
    return IsStatement(p, end, kBoxComment, kBoxCommentLength);
}

// --- Passes -----------------------------------------------------------------

// Drops every carriage return, as reading in text mode does; the new length.
uint64_t DropCarriageReturns(uint8_t* text, uint64_t length);

// The rewrite: every group name gets "@" and the material in use appended,
// each material change repeats the last group statement under the new
// material, faces before any group statement fall into "default" (those
// after a material change into "default@" and the material, unless it is
// the material of the first faces), comments go and continued face lines
// are joined. Writes at most capacity bytes to
// out and returns the length of the whole rewritten text, so that a caller
// whose buffer was too small learns the size it needs; a length above limit
// means only that the text would be longer than limit.
uint64_t RewriteGroups(const char* in, const char* end, char* out, uint64_t capacity,
                       uint64_t limit = UINT64_MAX);

// Counting pass over the rewritten text: the counts in ctx.obj, and every
// parser array of the passes reserved (kMsgNoMemReserve naming the array).
bool CountStatements(WavefrontContext& ctx, const char* text, const char* end);

// Whether the statement of one line, [s, lineEnd) after its leading blanks,
// reads whole: a `v` or `vn` with its three numbers, a `vt` with at least
// one, an `f` with at least three references and nothing after them. Every
// other line counts as whole; the reader passes over what it does not know.
bool StatementReadsWhole(const char* s, const char* lineEnd);

// Main pass over the rewritten text: elements, faces, blocks, names and
// material uses into the arrays the counting pass reserved.
bool ReadStatements(WavefrontContext& ctx, Model& m, const char* text, const char* end);

// The material library named by mtllib, looked up in the model file's
// folder. A name that is absolute or leads out of that folder's tree, for
// the library as for the pictures it names, is not read and the observer
// (null: nobody) is told. False (kMsgFileNotFound or kMsgCannotReadHead
// recorded) when it cannot be read; the library is then empty.
bool ReadMaterialLibrary(WavefrontContext& ctx, Model& m, const char* modelPath,
                         ReadObserver* observer);

// The same from the library's text in memory (null when the caller has
// none: a library named then counts as not found).
bool ReadMaterialLibraryBuffer(WavefrontContext& ctx, Model& m, const uint8_t* bytes,
                               uint64_t size);

// Each material use takes the first library material of its name; each
// block the library material of its material use.
bool ResolveMaterialUses(WavefrontContext& ctx, const Model& m);

// Splits every face into face triangles, block by block (kMsgNoMemPushBack when a
// polygon has more corners than the tessellator takes).
bool TriangulateFaces(WavefrontContext& ctx, TessContext& tess);

// The group step: unique names, nodes, block lists, parents, children,
// depths, depth-first positions, leaf ownership, collectors, node materials
// and shape numbers.
bool BuildGroupTree(WavefrontContext& ctx, const Model& m);

// Groups, shapes, materials and triangles of the model from the tree.
bool BuildWavefrontModel(WavefrontContext& ctx, Model& m);

}  // namespace mevix
