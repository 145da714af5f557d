// What the Wavefront reader carries between its passes, on top of the
// context every reader shares: its counts and its parser arrays.
#pragma once

#include <cstdint>

#include "engine/io/common/reader_context.h"
#include "engine/io/wavefront/wavefront_records.h"
#include "engine/model/model.h"

namespace mevix {

class TessContext;

inline constexpr int kLibraryNameSize = 4096;

struct WavefrontReaderState {
    int32_t section;  // 2 while a Wavefront file is read
    // Counting pass.
    uint32_t positions, normals, texCoords;
    uint32_t faceVertices, faces, triangleEstimate;
    uint32_t blocks, names, materialUses;
    // Main pass.
    bool anyTexCoords;                   // some face refers to a texture coordinate
    char libraryName[kLibraryNameSize];  // mtllib, "" for none
};

// The shared context is a virtual base: a context that serves several
// formats (ParserContext) holds one file and one buffer for all of them.
// The group step also uses the shared tables: the unique names (names),
// the block lists (indexLists) and the node order (keys).
class WavefrontContext : public virtual ReaderContext {
public:
    explicit WavefrontContext(TagPool& pool);

    TaggedArray<ObjVec3, ZPARSER_ICOORDS> objPositions;
    TaggedArray<ObjVec3, ZPARSER_INORMS> objNormals;
    TaggedArray<ObjTexCoord, ZPARSER_TEXS> objTexCoords;
    TaggedArray<ObjFaceVertex, ZPARSER_OBJVS> objFaceVertices;
    TaggedArray<ObjFace, ZPARSER_OBJPS> objFaces;
    TaggedArray<ObjFaceTriangle, ZPARSER_OBJTS> objFaceTriangles;
    TaggedArray<ObjBlock, ZPARSER_OBJBLKS> objBlocks;
    TaggedArray<ObjName, ZPARSER_OBJGUS> objBlockNames;
    TaggedArray<ObjMaterialUse, ZPARSER_OBJMATS> objMaterialUses;
    TaggedArray<ObjLibraryMaterial, ZPARSER_OBJMTLS> objLibrary;
    TaggedArray<ObjGroupNode, ZPARSER_OBJGPRS> objNodes;
    TaggedArray<ObjNodeKey, ZPARSER_OBJGCHS> objChildren;
    TaggedArray<ObjNodeKey, ZPARSER_OBJGHRS> objHierarchy;

    WavefrontReaderState obj;

    // The tessellator the Wavefront reader splits large faces with; null for
    // the process's one context. It must live on the model's pool or be
    // otherwise unused: the reader releases and reserves its arrays per load.
    TessContext* tess;
};

// Releases the Wavefront reader's own arrays.
void ClearWavefrontArrays(WavefrontContext& ctx);
// Releases them and clears its counts, as before its first file.
void ResetWavefrontState(WavefrontContext& ctx);
// ResetForRead (file_access.h) with the Wavefront reader's state.
void ResetForRead(WavefrontContext& ctx, Model& m);

}  // namespace mevix
