// The Wavefront .obj reader: the steps in their order.
//
//  1. Envelope: reset, look the file up, empty the pool, open it.
//  2. Read the whole file, dropping carriage returns (text mode).
//  3. Rewrite it so that every group name carries its material.
//  4. Count the statements and reserve the parser arrays.
//  5. Read the statements.
//  6. Read the material library (a failure there is not fatal).
//  7. Resolve material uses, split the faces into triangles, build the
//     group tree.
//  8. Reserve the model arrays, find the bounding box, build groups, shapes,
//     materials and triangles, then the points.
#include <algorithm>
#include <cstring>

#include "engine/io/model_files.h"
#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"
#include "engine/tess/tess_context.h"

namespace mevix {

namespace {

constexpr int32_t kSectionWavefront = 2;
// Room for the rewritten text: 1.8 times the file, 1.2 times above 128 MB.
constexpr uint64_t kLargeFile = 134217728;
// Tagged regions stay below 4 GB.
constexpr uint64_t kMaxRegion = static_cast<uint64_t>(kMaxGranules) * kGranule - kGranule;

bool ReserveBytes(TaggedArray<uint8_t, kTagFileBytes>& a, uint64_t n) {
    if (n == 0 || n >= kMaxRegion) return false;
    return a.Reserve(1, static_cast<uint32_t>(n)) && a.Resize(1);
}

bool ReserveBytes(TaggedArray<uint8_t, kTagSecondBytes>& a, uint64_t n) {
    if (n == 0 || n >= kMaxRegion) return false;
    return a.Reserve(1, static_cast<uint32_t>(n)) && a.Resize(1);
}

// The number of the file's last line when it has no line feed and its
// statement cannot be read whole (a file cut short), else 0. Checked on the
// text as read, before the rewrite joins lines and drops comments, so that
// the number is the file's. A last line continuing the one before (after a
// backslash) is not judged alone.
uint32_t CutLastLine(const char* text, const char* end) {
    const char* line = UnendedLastLine(text, end);
    if (!line) return 0;
    if (line - text >= 2 && line[-2] == '\\') return 0;
    if (StatementReadsWhole(SkipBlanks(line, end), end)) return 0;
    return LineNumberAt(text, line);
}

// Steps 2 and 3: the file's text, rewritten, in ctx.buffer; its length.
// The text comes from the open file, or from `bytes` when those are given.
// *cutLine: see CutLastLine.
bool ReadAndRewrite(ParserContext& ctx, const uint8_t* bytes, uint64_t* length, uint32_t* cutLine) {
    if (ctx.fileSize == 0) return SetError("the file is empty", kMsgCannotImport);
    const uint64_t room = ctx.fileSize > kLargeFile ? ctx.fileSize / 5 * 6 : ctx.fileSize / 5 * 9;
    if (!ReserveBytes(ctx.buffer2, ctx.fileSize) ||
        !ReserveBytes(ctx.buffer, std::max<uint64_t>(room, 64)))
        return SetError(nullptr, kMsgNoMemFile);
    uint64_t got = ctx.fileSize;
    if (bytes)
        std::memcpy(ctx.buffer2.Data(), bytes, got);
    else
        got = ReadModelBytes(ctx, ctx.buffer2.Data(), ctx.fileSize);
    if (got == 0) return SetError(nullptr, kMsgCannotReadHead);
    got = DropCarriageReturns(ctx.buffer2.Data(), got);
    ctx.bytesRead = got;

    const char* in = reinterpret_cast<const char*>(ctx.buffer2.Data());
    *cutLine = CutLastLine(in, in + got);
    uint64_t capacity = ctx.buffer.elementSize;
    uint64_t need =
        RewriteGroups(in, in + got, reinterpret_cast<char*>(ctx.buffer.Data()), capacity);
    if (need > capacity) {
        // Many long group or material names: the rewritten text is larger
        // than the room foreseen. It is written again into room of its size.
        ctx.buffer.Clear();
        if (!ReserveBytes(ctx.buffer, need)) return SetError(nullptr, kMsgCannotImproveGroups);
        need = RewriteGroups(in, in + got, reinterpret_cast<char*>(ctx.buffer.Data()), need);
    }
    ctx.buffer2.Clear();
    *length = need;
    return true;
}

// The bounding box of every position read; an empty file gives 0 and 0.
void FindBoundingBox(const ParserContext& ctx, EngineState& s) {
    if (ctx.objPositions.Empty()) {
        for (int a = 0; a < 3; ++a) s.boxMin[a] = s.boxMax[a] = 0;
        return;
    }
    float lo[3], hi[3];
    const ObjVec3& f = ctx.objPositions[0];
    lo[0] = hi[0] = f.x;
    lo[1] = hi[1] = f.y;
    lo[2] = hi[2] = f.z;
    for (const ObjVec3& p : ctx.objPositions) {
        lo[0] = std::min(lo[0], p.x);
        hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[1] = std::max(hi[1], p.y);
        lo[2] = std::min(lo[2], p.z);
        hi[2] = std::max(hi[2], p.z);
    }
    for (int a = 0; a < 3; ++a) {
        s.boxMin[a] = lo[a];
        s.boxMax[a] = hi[a];
    }
}

uint32_t Times(uint32_t count, uint32_t factor) {
    uint64_t n = static_cast<uint64_t>(count) * factor;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// Where the model's text and its library come from: the files (the model's
// path, the library looked up beside it), or buffers in memory.
struct WavefrontSource {
    const char* path;        // null for buffers
    const uint8_t* bytes;    // the model's text in memory
    const uint8_t* library;  // the library's text in memory, null for none
    uint64_t librarySize;
};

bool ReadLibrary(ParserContext& ctx, Model& m, ReadObserver& observer, const WavefrontSource& src) {
    if (src.path) return ReadMaterialLibrary(ctx, m, src.path, &observer);
    return ReadMaterialLibraryBuffer(ctx, m, src.library, src.librarySize);
}

bool Parse(ParserContext& ctx, Model& m, ReadObserver& observer, const WavefrontSource& src) {
    uint64_t length = 0;
    uint32_t cutLine = 0;
    if (!ReadAndRewrite(ctx, src.bytes, &length, &cutLine)) return false;
    if (cutLine) WarnCutLastLine(observer, cutLine);
    CloseModelFile(ctx);
    const char* text = reinterpret_cast<const char*>(ctx.buffer.Data());
    TessContext& tess = ctx.tess ? *ctx.tess : TheTessContext();
    // The tessellator's arrays may still be reserved from a load on another
    // pool; they are taken afresh for this one.
    tess.cornerIndices.Clear();
    tess.points.Clear();
    if (!CountStatements(ctx, text, text + length) || !ReserveTessellator(tess)) return false;
    if (!ReadStatements(ctx, m, text, text + length)) return false;
    ctx.buffer.Clear();

    // A library that cannot be read leaves its message behind, but the
    // model is read without it.
    if (!ReadLibrary(ctx, m, observer, src)) {
        ctx.objLibrary.Clear();
        ctx.buffer.Clear();
    }
    if (!ResolveMaterialUses(ctx, m)) return false;
    if (!TriangulateFaces(ctx, tess)) return false;
    ResetTessellator(tess);
    if (!BuildGroupTree(ctx, m)) return false;

    if (ctx.obj.anyTexCoords) {
        m.attributeFlags = 1u;
        m.attributeSize = 24;
    }
    // The model arrays: attributes for the triangles to come (at least the
    // estimate), the group table and stack for the nodes. The work arrays of
    // the normals and the reduction are reserved by their owners.
    const uint32_t triangles = std::max(gEngineState.headTriangles, ctx.objFaceTriangles.Count());
    if (!ReserveAttributes(m, Times(triangles, 4))) return false;
    if (!m.groupTable.Reserve(ctx.objNodes.Count()) || !m.groupStack.Reserve(ctx.objNodes.Count()))
        return false;

    FindBoundingBox(ctx, gEngineState);
    Quantizer q = MakeQuantizer(gEngineState.boxMin, gEngineState.boxMax);
    std::memcpy(ctx.centre, q.centre, sizeof ctx.centre);
    ctx.scale = q.scale;
    return BuildWavefrontModel(ctx, m);
}

// The parse arrays are done with once the model is built; they go before
// the points are, which need room of their own (the corner sort).
bool FinishWavefrontRead(ParserContext& ctx, Model& m) {
    ClearParserArrays(ctx);
    return BuildPoints(m, ctx.cornerScratch);
}

}  // namespace

bool ReadWavefrontFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path,
                       bool* lineCounted) {
    *lineCounted = false;
    ResetForRead(ctx, m);
    ctx.obj.section = kSectionWavefront;
    if (!LookUpModelFile(ctx, path) || !EmptyModelPool(m) || !OpenModelFile(ctx, path))
        return false;
    observer.resetViewState();
    bool ok = Parse(ctx, m, observer, WavefrontSource{path, nullptr, nullptr, 0});
    CloseModelFile(ctx);
    return ok && FinishWavefrontRead(ctx, m);
}

bool ReadWavefrontBuffer(ParserContext& ctx, Model& m, ReadObserver& observer, const uint8_t* bytes,
                         uint64_t size, const uint8_t* library, uint64_t librarySize) {
    ResetForRead(ctx, m);
    ctx.obj.section = kSectionWavefront;
    ctx.fileSize = size;
    if (!EmptyModelPool(m)) return false;
    observer.resetViewState();
    return Parse(ctx, m, observer, WavefrontSource{nullptr, bytes, library, librarySize}) &&
           FinishWavefrontRead(ctx, m);
}

}  // namespace mevix
