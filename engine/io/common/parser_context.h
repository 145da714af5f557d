// The reader context handed to every model reader: the open file, its
// buffer, the parser arrays and the state of the format being read.
#pragma once

#include <cstdint>

#include "engine/io/wavefront/wavefront_records.h"
#include "engine/memory/tagged_array.h"

namespace mevix {

// The head of a native file must lie within this many bytes.
inline constexpr uint32_t kNativeHeadBytes = 131072;
// Numbers one corner line may hold: up to 9 texture, 9 colour and 9 normal
// values (a format code gives single digits) and the position.
inline constexpr int kCornerNumbers = 9 + 9 + 9 + 3;
inline constexpr int kShapeNameSize = 520;
inline constexpr int kTextureNameSize = 260;
inline constexpr int kVertexFormatSize = 260;

// Sections of the native format.
enum NativeSection : int32_t {
    kSectionNone = 0,
    kSectionHead = 1,
    kSectionGroups = 3,
    kSectionBuffer = 4,
    kSectionLines = 5,
    kSectionShape = 6,
    kSectionTriangles = 7,
    kSectionWritten = 8,
};

// What the native reader carries from one record to the next.
struct NativeReaderState {
    int32_t section;
    int32_t line;         // line of the file at the current position
    uint32_t headLength;  // offset of the line feed that ends the HIERARCHY line
    uint32_t triangleCount;
    uint32_t declaredTotal;  // running total of the TRIANGLE counts
    // Material of the shape being read; a SHAPE clears it.
    float ambient[3];
    float diffuse[3];
    float specular[3];
    float emissive[3];
    float shininess;
    float transparency;
    float creaseAngle;
    char shapeName[kShapeNameSize];
    char textureName[kTextureNameSize];
    char vertexFormat[kVertexFormatSize];
    // Values per corner of the current TRIANGLE format code.
    int32_t texCount;
    int32_t colorCount;
    int32_t normalCount;
    int32_t cornerCounter;  // 0 to 2
    double corners[3][kCornerNumbers];
    int32_t currentShape;   // shape created by the last TRIANGLE, -1 when none
    uint32_t groupLimit;    // group table room reserved from the head
    bool groupTableSorted;  // false after a group was added
    bool bodyPass;
};

// --- Wavefront reader ----------------------------------------------------------
inline constexpr int kLibraryNameSize = 4096;

// What the Wavefront reader carries between its passes.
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
// ------------------------------------------------------------------------------

class TessContext;

class ParserContext {
public:
    explicit ParserContext(TagPool& pool = TheTagPool());
    ~ParserContext();
    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;

    int fd;                                    // the open file, -1 when none
    uint64_t fileSize;                         // from the directory entry, before opening
    TaggedArray<uint8_t, kTagFileBytes> buffer;  // one element: the file's bytes
    uint64_t bytesRead;
    // Parser arrays.
    TaggedArray<uint32_t, kTagIndexScratch> cornerScratch;  // the point build's sort
    // --- Wavefront reader ---
    TaggedArray<uint8_t, kTagSecondBytes> buffer2;  // one element: the file before the rewrite
    TaggedArray<ObjVec3, kTagObjPositions> objPositions;
    TaggedArray<ObjVec3, kTagObjNormals> objNormals;
    TaggedArray<ObjTexCoord, kTagObjTexCoords> objTexCoords;
    TaggedArray<ObjFaceVertex, kTagObjFaceVertices> objFaceVertices;
    TaggedArray<ObjFace, kTagObjFaces> objFaces;
    TaggedArray<ObjFaceTriangle, kTagObjFaceTriangles> objFaceTriangles;
    TaggedArray<ObjBlock, kTagObjBlocks> objBlocks;
    TaggedArray<ObjName, kTagObjBlockNames> objBlockNames;
    TaggedArray<ObjMaterialUse, kTagObjMaterialUses> objMaterialUses;
    TaggedArray<ObjLibraryMaterial, kTagObjLibraryMaterials> objLibrary;
    TaggedArray<ObjName, kTagObjUniqueNames> objUniqueNames;
    TaggedArray<ObjGroupNode, kTagObjGroupNodes> objNodes;
    TaggedArray<uint32_t, kTagObjBlockLists> objBlockLists;
    TaggedArray<ObjNodeKey, kTagObjGroupChildren> objChildren;
    TaggedArray<ObjNodeKey, kTagObjGroupOrder> objNodeOrder;
    TaggedArray<ObjNodeKey, kTagObjGroupHierarchy> objHierarchy;
    // ---

    NativeReaderState native;
    WavefrontReaderState obj;

    // Quantization frame of the readers that quantize their input.
    double centre[3];
    double scale;

    // The tessellator the Wavefront reader splits large faces with; null for
    // the process's one context. It must live on the model's pool or be
    // otherwise unused: the reader releases and reserves its arrays per load.
    TessContext* tess;
};

// Releases every parser array and clears the reader state (the file must be
// closed already).
void ResetParserContext(ParserContext& ctx);
// Releases every parser array.
void ClearParserArrays(ParserContext& ctx);

}  // namespace mevix
