// What the native reader carries from one record to the next, on top of the
// context every reader shares.
#pragma once

#include <cstdint>

#include "engine/io/common/reader_context.h"
#include "engine/model/model.h"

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

// The shared context is a virtual base: a context that serves several
// formats (ParserContext) holds one file and one buffer for all of them.
class NativeContext : public virtual ReaderContext {
public:
    explicit NativeContext(TagPool& pool);

    NativeReaderState native;
};

// Clears the native reader's state, as before its first file.
void ResetNativeState(NativeContext& ctx);
// ResetForRead (file_access.h) with the native reader's state.
void ResetForRead(NativeContext& ctx, Model& m);

}  // namespace mevix
