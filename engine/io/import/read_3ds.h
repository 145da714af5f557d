// The chunk walk of a 3DS file: which structure it found. The reader keeps
// nothing of it but the verdict; the figures show what the walk went through.
#pragma once

#include <cstdint>

namespace mevix {

// Chunk ids the walk looks at.
enum Chunk3dsId : uint16_t {
    k3dsMain = 0x4D4D,
    k3dsEditor = 0x3D3D,
    k3dsNamedObject = 0x4000,
    k3dsTriangleMesh = 0x4100,
    k3dsFaceList = 0x4120,
    k3dsFaceMaterial = 0x4130,
    k3dsSmoothingGroups = 0x4150,
};

struct Walk3dsSummary {
    bool mainFound;
    bool editorFound;
    uint32_t objects;  // named objects whose name was read
    uint32_t meshes;
    uint32_t faceLists;  // face lists whose faces lie within the chunk
    uint64_t faces;
    uint32_t passedOver;  // face material and smoothing group chunks
    // Walks that ended at a chunk that could not be one: a header cut off, a
    // length below the header's own or past the enclosing chunk or buffer, a
    // name without its zero, faces past their chunk.
    uint32_t cutShort;
};

// Walks the chunks of a 3DS file held in data[0, size): to the first main
// chunk at top level, to the first editor chunk directly inside it, then
// through the editor's objects, their meshes and face lists. Nothing is read
// outside [data, data + size). True when both a main and an editor chunk
// were found.
bool Walk3dsChunks(const uint8_t* data, uint64_t size, Walk3dsSummary* out);

}  // namespace mevix
