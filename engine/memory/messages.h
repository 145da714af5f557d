// Message table and the process-wide engine state.
//
// Engine operations never throw and never show anything: a failing operation
// records a numbered message (with an optional detail for the %s of its text
// and an optional input line) here and returns false. The caller that owns the
// user interaction formats and shows it, then clears the code.
#pragma once

#include <cstdint>

namespace mevix {

enum MessageId : int32_t {
    kMsgNoError = 0,
    kMsgProductName = 1,
    kMsgRegistryKey = 5,
    kMsgVersion = 6,
    kMsgNoMemReserve = 12,
    kMsgNoMemResize = 13,
    kMsgNoMemPushStr = 14,
    kMsgNoMemPushBack = 15,
    kMsgVectorEmpty = 16,
    kMsgCannotImportLine = 18,
    kMsgCannotImport = 19,
    kMsgCannotExport = 20,
    kMsgFileNotFound = 21,
    kMsgNoMemFile = 22,
    kMsgSaveSelected = 23,
    kMsgHeadNotFound = 24,
    kMsgIdentParse = 25,
    kMsgTessBeginPolygon = 28,
    kMsgTessBeginContour = 29,
    kMsgTessEndPolygon = 30,
    kMsgTessEndContour = 31,
    kMsgTessCoordTooLarge = 32,
    kMsgTessIntersect = 33,
    kMsgObjectOptions = 34,
    kMsgGroupOptions = 35,
    kMsgSelectedOptions = 36,
    kMsgReplaceOptions = 37,
    kMsgCannotReadHead = 38,
    kMsgCannotImproveGroups = 39,
    kMsgHierarchyNotFound = 40,
    kMsgNoMemAttributes = 42,
    kMsgBuildPointsIndex = 43,
    kMsgNoCoords = 44,
    kMsgBuildHierarchy = 48,
    kMsgReducePointIndex = 49,
    kMsgBatchNoPath = 50,
    kMsgBatchSamePath = 51,
    kMsgBatchChooseInput = 52,
    kMsgBatchChooseOutput = 53,
    kMsgBatchCompleted = 54,
    kMsgBatchStopped = 55,
    kMsgBatchNoFiles = 56,
    kMsgBatchReduced = 57,
    kMsgBatchSkipped = 58,
    kMsgBatchEndedSkipping = 59,
};

inline constexpr int32_t kMessageCount = 60;

// Reduction methods held in the engine state.
enum ReductionMethod : uint32_t { kMethodFast = 1, kMethodAdvanced = 2 };

// File types kept in bits 15-18 of the view and file-type flags.
enum FileType : uint32_t {
    kFileUnknown = 0,
    kFileNative = 1,
    kFileVrml = 2,
    kFileStl = 3,
    kFileWavefront = 4,
    kFile3ds = 5,
    // Read through the assimp import program; glTF binary and PLY also written.
    kFilePly = 6,
    kFileGltf = 7,
    kFileGlb = 8,
    kFileFbx = 9,
    kFileCollada = 10,
    kFileOff = 11,
};

inline constexpr uint32_t kCommandFlagJoin = 1u << 0;
inline constexpr uint32_t kCommandFlagSaveSelected = 1u << 1;
inline constexpr int kFileTypeShift = 15;
inline constexpr uint32_t kFileTypeMask = 0xFu << kFileTypeShift;

inline constexpr int kMessageTextSize = 520;
inline constexpr int kDetailSize = 260;

// One process-wide record. The field order matters: the load reset clears a
// contiguous run of it (from the bounding box to the command flags).
struct EngineState {
    char messageText[kMessageTextSize];
    char detail[kDetailSize];
    int32_t code;      // pending MessageId, 0 when none
    double boxMin[3];  // bounding box in file units after axis conversion
    double boxMax[3];
    uint32_t objCounts1[3];  // Wavefront counting pass
    uint32_t headTriangles;  // triangles announced by the head (or estimated)
    uint32_t objCounts2[4];  // Wavefront counting pass; the last is material uses
    uint32_t headLines;
    uint32_t headShapes;
    uint32_t headGroups;
    uint32_t headBuffers;
    uint32_t methodFixedByFile;  // 1 when the file prescribed the method
    uint32_t reductionMethod;    // ReductionMethod
    uint32_t commandFlags;
    uint32_t viewFlags;  // bits 6-7 buffer objects, bits 15-18 file type
    int32_t errorLine;   // input line of the pending error, 0 when none
    float reductionRatio;  // share of triangles to remove
};

// The one engine state of the process.
extern EngineState gEngineState;

// Program-start values: zero, Advanced method.
void InitEngineState(EngineState& s);

// Records a pending error; detail may be null. Always returns false so that a
// failing operation can `return SetError(...)`.
bool SetError(const char* detail, MessageId code, int32_t line = 0);
bool SetError(EngineState& s, const char* detail, MessageId code, int32_t line = 0);

// Formats the pending message into s.messageText and returns it.
const char* FormatError(EngineState& s, int32_t* line = nullptr);

// The table text of a code ("" for codes without text or out of range).
const char* TextOf(int32_t code);

// The table text of a code that follows a count, agreeing with it: the
// table holds the plural ("files were reduced."), and a count of one takes
// the singular ("1 file was reduced.", not "1 files were reduced.").
const char* CountedTextOf(int32_t code, uint64_t count);

// Clears the load-related fields before any reader runs.
void ResetForLoad(EngineState& s);

// The reason of a failed open or save, for "Cannot import %s: %s." and
// "Cannot export %s: %s.": a reason of the file's own (a system error, a
// wrong kind of file) comes as the detail of the message that wraps it
// (kMsgCannotImport, kMsgCannotExport); any other pending message (a
// container that could not grow, say) is the reason as formatted. *line
// (when given) receives the pending line number.
const char* PendingReason(EngineState& s, MessageId wrapper, int32_t* line = nullptr);

// Composes "Cannot import %s (line %d): %s." or "Cannot import %s: %s." for a
// failed open into out (cut to size). lineCounted says whether the failing
// phase counts lines. A pending kMsgCannotImport gives its detail as the
// reason.
void ComposeImportError(EngineState& s, const char* path, bool lineCounted, char* out, int outSize);

inline uint32_t FileTypeOf(const EngineState& s) {
    return (s.viewFlags & kFileTypeMask) >> kFileTypeShift;
}
inline void SetFileType(EngineState& s, uint32_t type) {
    s.viewFlags = (s.viewFlags & ~kFileTypeMask) | ((type & 0xFu) << kFileTypeShift);
}

}  // namespace mevix
