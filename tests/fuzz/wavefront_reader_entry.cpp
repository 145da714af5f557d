/*
 * Tries one Wavefront input, either through files with a round trip or straight from memory. Both
 * roads split the input at a marker into the object text and an optional material library, set the
 * global engine state afresh, and accept a refused read if it leaves no records. A model that was
 * read must pass CheckModel. The file road then writes it out, reads it back, checks it again and
 * compares the live triangles by count and by position.
 */
#include "tests/fuzz/wavefront_reader_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/document/document_host.h"
#include "engine/io/wavefront/wavefront_files.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"
#include "engine/optimise/join_shapes.h"
#include "engine/tess/tess_context.h"
#include "tests/fuzz/fuzz_files.h"

namespace mevix::fuzz {

namespace {

// Searched for without its closing zero, as 7 bytes. The first one found splits the input; later
// ones stay in the library's bytes.
constexpr char kMarker[] = "@@MTL@@";

// A model with its context and tessellator on a pool of its own.
struct Slot : ModelSlot {
    // The context points into this same object, so a Slot must stay where it was built: in a copy
    // the pointer would still lead to the old tessellator.
    Slot() { ctx.tess = &tess; }
    TessContext tess{pool};
};

struct Workspace {
    Workspace() {
        dir = MakeScratchFolder("mevix-fuzz-obj");
        obj = dir + "/m.obj";
        mtl = dir + "/m.mtl";
        out = dir + "/out.obj";
        outMtl = dir + "/out.mtl";
    }
    // Lists the four files this entry or the writer may have made; a name that was never written
    // does no harm, as unlink just fails.
    ~Workspace() { RemoveScratchFolder(dir, {&obj, &mtl, &out, &outMtl}); }
    std::string dir, obj, mtl, out, outMtl;
    Slot a, b;
    HeadlessHost host;
};

Workspace& Space() {
    static Workspace w;
    return w;
}

uint32_t LiveTriangles(const Model& m) {
    uint32_t n = 0;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) n += m.triangles[t].AliveAt(kStampLoaded);
    return n;
}

// The positions of the live triangles' corners, each once, in order.
std::vector<std::array<int16_t, 3>> LivePositions(const Model& m) {
    std::vector<std::array<int16_t, 3>> out;
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
        const Triangle& tri = m.triangles[t];
        if (!tri.AliveAt(kStampLoaded)) continue;
        for (int c = 0; c < 3; ++c)
            out.push_back({tri.pos[3 * c], tri.pos[3 * c + 1], tri.pos[3 * c + 2]});
    }
    // std::unique drops only equal neighbours, so the sort has to come first. What is left is a
    // set, and comparing two of them does not depend on the order of the triangles or on how many
    // share a corner.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The tree and the shapes as every reader must leave them.
const char* CheckModel(const Model& m) {
    // Groups are checked as a tree laid out parent first, with each group's descendants right
    // behind it. The parent's index is smaller, so its own descendant count has already passed the
    // range check in an earlier turn and can be used here.
    const uint32_t groups = m.groups.Count(), shapes = m.shapes.Count();
    for (uint32_t g = 0; g < groups; ++g) {
        const Group& gr = m.groups[g];
        if (gr.parent >= 0) {
            if (static_cast<uint32_t>(gr.parent) >= g) return "a group before its parent";
            const Group& p = m.groups[static_cast<uint32_t>(gr.parent)];
            if (gr.depth != p.depth + 1) return "a group's depth is not its parent's + 1";
            // A parent at 2 with 3 descendants covers groups 3 to 5, so group 6 may not name it.
            if (g > static_cast<uint32_t>(gr.parent + p.descendantCount))
                return "a group outside its parent's descendants";
        } else if (gr.depth != 1) {
            return "a top-level group of depth other than 1";
        }
        // In a tree of 6 groups, group 4 may have one descendant; with two, 4 + 2 reaches 6, one
        // past the last index.
        if (gr.descendantCount < 0 || g + static_cast<uint32_t>(gr.descendantCount) >= groups)
            return "descendants beyond the groups";
        if (gr.shape >= 0 &&
            (static_cast<uint32_t>(gr.shape) >= shapes ||
             m.shapes[static_cast<uint32_t>(gr.shape)].group != static_cast<int32_t>(g)))
            return "a group and its shape do not name each other";
    }
    // As read, each shape's triangles are one run in shape order; the
    // post-load pipeline has counted the live ones and listed them by shape.
    uint32_t previous = 0;
    // Dead triangles count here too. Shapes 0, 0, 2, 2 pass, as a shape may have no triangles; 0,
    // 1, 0 does not.
    for (uint32_t t = 0; t < m.triangles.Count(); ++t) {
        uint32_t s = m.triangles[t].Shape();
        if (s >= shapes || s < previous) return "a shape's triangles are not one run";
        previous = s;
    }
    // The start the next shape's list must have. Live counts of 3, 0 and 2 need starts of 0, 3 and
    // 3, and leave 5 here, which must be the number of live triangles at the end.
    uint32_t next = 0;
    for (uint32_t s = 0; s < shapes; ++s) {
        const Shape& sh = m.shapes[s];
        if (sh.firstTriangle != static_cast<int32_t>(next) || sh.trianglesAtLoad < 0)
            return "a shape's live triangles are not listed in shape order";
        for (int32_t i = 0; i < sh.trianglesAtLoad; ++i)
            if (m.triangles[m.shapeTriangles[next + static_cast<uint32_t>(i)]].Shape() != s)
                return "a triangle of another shape in a shape's list";
        next += static_cast<uint32_t>(sh.trianglesAtLoad);
        // Each shape's own material is at its index; after matching the shape
        // may share an earlier, equal one.
        if (sh.material < 0 || sh.material > static_cast<int32_t>(s) || s >= m.materials.Count() ||
            !MaterialsEqual(m, m.materials[static_cast<uint32_t>(sh.material)], m.materials[s]))
            return "a shape without its own material";
    }
    if (next != LiveTriangles(m)) return "live triangles outside every shape";
    return nullptr;
}

}  // namespace

// Lets other files call CheckModel, which is local to this one.
const char* CheckWavefrontModel(const Model& m) {
    return CheckModel(m);
}

const char* RunWavefrontReaderInput(const uint8_t* data, size_t size) {
    Workspace& w = Space();
    const uint8_t* marker =
        static_cast<const uint8_t*>(memmem(data, size, kMarker, sizeof kMarker - 1));
    // With 20 bytes and the marker at 5, the object text is the first 5 bytes and the library the
    // 8 bytes from 12 on.
    size_t objSize = marker ? static_cast<size_t>(marker - data) : size;
    if (!WriteWholeFile(w.obj, data, objSize)) return "cannot write the input file";
    // The workspace outlives the input, so a library from an earlier one could still be there.
    // Left in place, it could be read for an input that has none, and the result would depend on
    // what ran before.
    unlink(w.mtl.c_str());
    if (marker) {
        const uint8_t* lib = marker + sizeof kMarker - 1;
        if (!WriteWholeFile(w.mtl, lib, static_cast<size_t>(data + size - lib)))
            return "cannot write the library file";
    }
    InitEngineState(gEngineState);
    bool counted = false;
    if (!ReadModelFile(w.a.ctx, w.a.model, w.host, w.obj.c_str(), &counted))
        return CheckFailedReadLeftNothing(w.a.model);
    const Model& a = w.a.model;
    // Checked before the write, so that a broken tree is reported as the reader's doing and not as
    // a failed write or read-back.
    if (const char* problem = CheckModel(a)) return problem;
    const EngineState state = gEngineState;
    if (!WriteWavefrontFile(w.a.ctx, a, state, w.out.c_str(), kStampLoaded, {nullptr, nullptr}))
        return "the model read cannot be written";
    if (!ReadModelFile(w.b.ctx, w.b.model, w.host, w.out.c_str(), &counted))
        return "the written model cannot be read back";
    if (const char* problem = CheckModel(w.b.model)) return problem;
    // Every live triangle was written as a face of its own, which reads back
    // as one triangle record.
    if (w.b.model.triangles.Count() != LiveTriangles(a))
        return "the model read back has other triangles";
    // Positions come back at their steps (the box goes along in its
    // comment): the live triangles are at the positions they were.
    if (LivePositions(w.b.model) != LivePositions(a))
        return "the model read back has its triangles elsewhere";
    return nullptr;
}

const char* RunWavefrontParseInput(const uint8_t* data, size_t size) {
    // A plain ModelSlot, so unlike the file road this one sets no tessellator on the context.
    static ModelSlot slot;
    static HeadlessHost host;
    const uint8_t* marker =
        static_cast<const uint8_t*>(memmem(data, size, kMarker, sizeof kMarker - 1));
    const size_t objSize = marker ? static_cast<size_t>(marker - data) : size;
    // Without a marker the library is passed as null with size 0; a marker at the very end gives a
    // pointer that is not null, also with size 0.
    const uint8_t* lib = marker ? marker + sizeof kMarker - 1 : nullptr;
    const uint64_t libSize = marker ? static_cast<uint64_t>(data + size - lib) : 0;
    InitEngineState(gEngineState);
    bool counted = false;
    if (!ReadModelBuffer(slot.ctx, slot.model, host, kFileWavefront, data, objSize, &counted, lib,
                         libSize))
        return CheckFailedReadLeftNothing(slot.model);
    return CheckModel(slot.model);
}

}  // namespace mevix::fuzz
