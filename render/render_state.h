// The view's state (one per view): the camera, the display and axes modes,
// the records and vertex arrays the model is drawn from, its textures and
// the table of recorded levels. Building the records and vertices needs no
// GL context; uploading and drawing them does (render_gl.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/memory/tagged_array.h"
#include "engine/model/model.h"
#include "engine/reduce/level_table.h"
#include "render/camera.h"

namespace mevix {

enum DisplayMode : uint32_t {
    kDisplayVertices = 0,
    kDisplayWireframe = 1,
    kDisplayFlat = 2,
    kDisplaySmooth = 3,
    kDisplayTextures = 4,
};

// How positions and normals are turned before drawing, for models written
// with another axis up: (x, y, z) becomes
//   0 (x, y, z)   1 (y, z, x)   2 (z, x, y)
//   3 (-x, -y, z) 4 (y, -z, -x) 5 (z, -x, -y).
inline constexpr uint32_t kAxesModes = 6;
void ApplyAxes(uint32_t mode, const double in[3], double out[3]);

// RenderShape flags.
inline constexpr uint32_t kRenderRepeatS = 1u << 0;
inline constexpr uint32_t kRenderRepeatT = 1u << 1;
inline constexpr uint32_t kRenderJoinedAway = 1u << 2;  // never drawn
inline constexpr uint32_t kRenderHasAlpha = 1u << 4;    // the texture image has alpha
inline constexpr uint32_t kRenderVertexColours = 1u << 6;
inline constexpr uint32_t kRenderVisible = 1u << 7;
inline constexpr uint32_t kRenderClampedTexture = 1u << 8;  // texture name begins "e_"
inline constexpr uint32_t kRenderHiddenByName = 1u << 9;    // texture name begins "s_": never drawn
// The texture name is our import program's (the material's kMatOwnPicture).
inline constexpr uint32_t kRenderOwnPicture = 1u << 10;

// One shape as drawn: a copy of its material and texture settings and the
// range of its vertices in its vertex array; index i belongs to shape i.
struct RenderShape {
    int32_t shape;
    int32_t firstVertex;
    int32_t endVertex;  // one past the last; equal to first: nothing to draw
    float ambientWeight;
    float shininess;     // 0..1
    float transparency;  // 0..1, 0 opaque
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float emissive[3];
    const char* textureName;  // the model's string, or null
    int32_t textureNameLength;
    int32_t textureId;  // -1: none
    uint32_t flags;
};
static_assert(sizeof(RenderShape) == 96);

// The four interleaved vertex records, tightly packed: normal at byte 12,
// colour at 24, texture coordinates at 24 (TNV) or 28 (TCNV).
struct VertexNV {
    float position[3];
    float normal[3];
};
struct VertexCNV {
    float position[3];
    float normal[3];
    uint8_t colour[4];  // r g b, alpha 128
};
struct VertexTNV {
    float position[3];
    float normal[3];
    float st[2];
};
struct VertexTCNV {
    float position[3];
    float normal[3];
    uint8_t colour[4];
    float st[2];
};
static_assert(sizeof(VertexNV) == 24 && sizeof(VertexCNV) == 28);
static_assert(sizeof(VertexTNV) == 32 && sizeof(VertexTCNV) == 36);

// Which of the four arrays a shape's vertices go to.
enum VertexLayout : uint32_t { kLayoutNV = 0, kLayoutCNV = 1, kLayoutTNV = 2, kLayoutTCNV = 3 };
// Colours from the shape's flag, a texture when its material names one.
VertexLayout LayoutOf(const Model& m, const Shape& s);

// One per record while textures load, then one per shape in shape order:
// the name the shape's image was loaded under and its texture object, so a
// rebuild of the records can take them over without decoding again.
struct ImageName {
    int32_t renderShape;  // index of the record it was made from
    int32_t shape;
    uint32_t textureId;  // 0 until an image is loaded for it
    uint32_t name;       // offset of its copy of the texture name in `urls`
    int32_t nameLength;  // 0: the shape has no texture
    uint32_t flags;      // kImageHasAlpha
};
static_assert(sizeof(ImageName) == 24);
inline constexpr uint32_t kImageHasAlpha = 1u << 0;

// The engine state's view flags: set together when the context has buffer
// objects; the second is the one looked at, so clearing it alone makes the
// view draw from the in-memory arrays.
inline constexpr uint32_t kViewBufferObjectsFound = 1u << 6;
inline constexpr uint32_t kViewBufferObjects = 1u << 7;

// The buffer-object entry points of the current context (GL 1.5 core, or the
// ARB extension's), null when it has none. Declared with plain types so that
// this header needs no GL header.
struct BufferFunctions {
    void (*genBuffers)(int32_t n, uint32_t* names) = nullptr;
    void (*bindBuffer)(uint32_t target, uint32_t name) = nullptr;
    void (*bufferData)(uint32_t target, intptr_t size, const void* data, uint32_t usage) = nullptr;
    uint8_t (*isBuffer)(uint32_t name) = nullptr;
    void (*deleteBuffers)(int32_t n, const uint32_t* names) = nullptr;
    void (*generateMipmap)(uint32_t target) = nullptr;  // may be null on its own
    bool Complete() const {
        return genBuffers && bindBuffer && bufferData && isBuffer && deleteBuffers;
    }
};

struct RenderState {
    explicit RenderState(TagPool& pool)
        : shapes(pool),
          nv(pool),
          cnv(pool),
          tnv(pool),
          tcnv(pool),
          urls(pool),
          imageNames(pool),
          textureIds(pool),
          pixels(pool) {
        ClearLevelTable(levels);
    }
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    ViewCamera camera;
    uint32_t displayMode = kDisplayTextures;
    uint32_t axesMode = 0;
    bool reservePending = false;   // a load asks the next full rebuild to reserve
    bool oneSidedLighting = true;  // two-sided lighting is switched on at the first draw
    uint32_t bufferNames[4] = {};  // buffer objects of the four arrays, in layout order

    TaggedArray<RenderShape, kTagDrawnShapes> shapes;
    TaggedArray<VertexNV, kTagNormalVertices> nv;
    TaggedArray<VertexCNV, kTagColourNormalVertices> cnv;
    TaggedArray<VertexTNV, kTagTexturedNormalVertices> tnv;
    TaggedArray<VertexTCNV, kTagTexturedColourNormalVertices> tcnv;

    // Textures: the names, one ImageName per shape, the texture objects made
    // for this model, and the one pixel buffer images pass through.
    TaggedArray<char, kTagTextureNames> urls;
    TaggedArray<ImageName, kTagImageNames> imageNames;
    TaggedArray<uint32_t, kTagTextureObjects> textureIds;
    TaggedArray<uint8_t, kTagImagePixels> pixels;
    // The folder of the model file, where a texture the current folder does
    // not hold is looked for next; empty for none.
    std::string modelFolder;

    // The first stamp at which each whole percentage of the triangles was
    // gone; written by the run's progress under the model's level lock.
    LevelTable levels;

    BufferFunctions gl;  // looked up by SetUpGL with the context current
};

// Reserves the four vertex arrays for three vertices per live triangle of
// their shapes, and the records for the shapes. False (with the pool's
// message) when a reservation fails, the array is reserved already among
// them.
bool ReserveRenderArrays(const Model& m, RenderState& r);
// Empties the four vertex arrays and gives their committed pages back; the
// reservations stay for the next build.
void DecommitVertexArrays(RenderState& r);
// The same for the records and the vertex arrays.
void ReleaseRenderArrays(RenderState& r);
// One record per shape and the vertices of its live triangles at the stamp
// the per-shape lists were made for (ListShapeTriangles), appended to the
// arrays. False with kMsgNoMemPushBack when an array cannot grow; what was
// built stays.
bool BuildRenderShapes(const Model& m, RenderState& r);
// Each record's Visible bit from its shape's flag.
void RefreshShapeVisibility(const Model& m, RenderState& r);

// The fixed-function material a record is drawn with in a display mode,
// worked out without GL; ApplyShapeMaterial sets it.
struct ShapeMaterial {
    float ambient[4], diffuse[4], specular[4], emission[4];
    float shininess;      // 0..128
    bool texture;         // bind the record's texture
    bool alphaTest;       // alpha above 0.5 only
    bool colourMaterial;  // vertex colours track ambient and diffuse
};
ShapeMaterial MaterialOf(const RenderShape& s, uint32_t displayMode);

}  // namespace mevix
