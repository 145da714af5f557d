// The 3DS reader: a check of the file's chunk structure, then the import
// program for its geometry.
//
// A 3DS file is a tree of chunks, each a 16-bit id and a 32-bit length that
// counts its own 6-byte header, then its data, then its sub-chunks. The
// reader requires a main chunk at top level with an editor chunk directly in
// it and walks the editor's named objects down to their face lists, so that
// a file of another kind is refused in our own words before a parser guesses
// at it. A file of that shape is then converted by the import program.
//
// Lengths are not trusted. A chunk whose length is shorter than its header,
// or runs past the chunk that holds it or past the file, ends the walk at
// that level; the enclosing walk goes on after its own (valid) chunk. So the
// walk always moves forward and never reads outside the buffer.
#include "engine/io/import/read_3ds.h"

#include <cstring>

#include "engine/io/common/file_access.h"
#include "engine/io/common/little_endian.h"
#include "engine/io/common/read_observer.h"
#include "engine/io/import/import_files.h"
#include "engine/io/native/native_context.h"
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

namespace {

constexpr uint64_t kChunkHeaderBytes = 6;

struct Chunk {
    uint16_t id;
    uint64_t data;  // first byte after the header
    uint64_t end;   // one past the chunk's last byte
};

// One level of the tree: the chunks that follow one another in [at, limit),
// where limit is the end of the enclosing chunk (or of the buffer).
class ChunkRun {
public:
    ChunkRun(const uint8_t* buffer, uint64_t at, uint64_t limit, Walk3dsSummary& summary)
        : buffer_(buffer), at_(at), limit_(limit), summary_(summary) {}

    // The next chunk of the run; false at the run's end or at a chunk that
    // cannot be one (counted as a walk cut short).
    bool Next(Chunk* c) {
        if (at_ >= limit_) return false;
        if (limit_ - at_ < kChunkHeaderBytes) return CutShort();
        const uint8_t* p = buffer_ + at_;
        const uint64_t length = LoadU32(p + 2);
        // A length of 0 would never move on; one below the header's size
        // would put the data before the header's end.
        if (length < kChunkHeaderBytes || length > limit_ - at_) return CutShort();
        c->id = LoadU16(p);
        c->data = at_ + kChunkHeaderBytes;
        c->end = at_ + length;
        at_ = c->end;
        return true;
    }

private:
    bool CutShort() {
        ++summary_.cutShort;
        at_ = limit_;
        return false;
    }

    const uint8_t* buffer_;
    uint64_t at_;
    uint64_t limit_;
    Walk3dsSummary& summary_;
};

class Walk3ds {
public:
    Walk3ds(const uint8_t* data, uint64_t size, Walk3dsSummary& s)
        : data_(data), size_(size), s_(s) {}

    bool Run() {
        Chunk main{}, editor{};
        if (!FindFirst(0, size_, k3dsMain, &main)) return false;
        s_.mainFound = true;
        if (!FindFirst(main.data, main.end, k3dsEditor, &editor)) return false;
        s_.editorFound = true;
        WalkEditor(editor);
        return true;
    }

private:
    bool FindFirst(uint64_t at, uint64_t limit, uint16_t id, Chunk* found) {
        ChunkRun run(data_, at, limit, s_);
        while (run.Next(found))
            if (found->id == id) return true;
        return false;
    }

    void WalkEditor(const Chunk& editor) {
        ChunkRun run(data_, editor.data, editor.end, s_);
        Chunk c;
        while (run.Next(&c))
            if (c.id == k3dsNamedObject) WalkObject(c);
    }

    // The object's name, a zero-terminated string, comes before its
    // sub-chunks; a name whose zero lies outside the chunk ends the object.
    void WalkObject(const Chunk& object) {
        const uint8_t* name = data_ + object.data;
        const void* zero = std::memchr(name, 0, static_cast<size_t>(object.end - object.data));
        if (!zero) {
            ++s_.cutShort;
            return;
        }
        ++s_.objects;
        const uint64_t after = static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - data_) + 1;
        ChunkRun run(data_, after, object.end, s_);
        Chunk c;
        while (run.Next(&c))
            if (c.id == k3dsTriangleMesh) WalkMesh(c);
    }

    void WalkMesh(const Chunk& mesh) {
        ++s_.meshes;
        ChunkRun run(data_, mesh.data, mesh.end, s_);
        Chunk c;
        while (run.Next(&c))
            if (c.id == k3dsFaceList) WalkFaceList(c);
    }

    // A face count, four 16-bit values per face (three corners and a flag
    // word), then the face material and smoothing group chunks.
    void WalkFaceList(const Chunk& list) {
        if (list.end - list.data < 2) {
            ++s_.cutShort;
            return;
        }
        const uint64_t faces = LoadU16(data_ + list.data);
        const uint64_t after = list.data + 2 + 8 * faces;
        if (after > list.end) {
            ++s_.cutShort;
            return;
        }
        ++s_.faceLists;
        s_.faces += faces;
        ChunkRun run(data_, after, list.end, s_);
        Chunk c;
        while (run.Next(&c))
            if (c.id == k3dsFaceMaterial || c.id == k3dsSmoothingGroups) ++s_.passedOver;
    }

    const uint8_t* data_;
    uint64_t size_;
    Walk3dsSummary& s_;
};

}  // namespace

bool Walk3dsChunks(const uint8_t* data, uint64_t size, Walk3dsSummary* out) {
    *out = Walk3dsSummary{};
    return Walk3ds(data, size, *out).Run();
}

bool Read3dsFile(NativeContext& ctx, Model& m, ReadObserver& observer, const char* path) {
    if (!BeginWholeFileRead(ctx, m, observer, path)) return false;
    if (!ReadWholeModelFile(ctx)) return false;
    Walk3dsSummary summary;
    // Without a main chunk holding an editor chunk this is no 3DS file.
    const bool found = Walk3dsChunks(ctx.buffer.Data(), ctx.bytesRead, &summary);
    ctx.buffer.Clear();
    if (!found)
        return SetError("not a 3DS file (no main chunk holding an editor chunk)", kMsgCannotImport);
    CloseModelFile(ctx);
    // The geometry, materials and object tree are read by the import
    // program; a file with triangles must not open as nothing.
    return ReadForeignFile(ctx, m, observer, path);
}

}  // namespace mevix
