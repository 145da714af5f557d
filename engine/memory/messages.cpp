/*
 * Keeps one pending error in an EngineState and turns it into text. SetError stores the code,
 * detail and line; FormatError later looks up the table text, puts the detail in and leaves the
 * result in the same record, where PendingReason and ComposeImportError pick it up. Texts returned
 * from the record last only until the next write to it. Formatting does not clear the code.
 */
#include "engine/memory/messages.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/version.h"

namespace mevix {

// Set at run time during static initialisation, so an error recorded by another file's earlier
// static initialiser could be wiped here.
EngineState gEngineState = [] {
    EngineState s;
    InitEngineState(s);
    return s;
}();

namespace {

// Indexed by code; a retired message leaves its number empty, so the codes
// after it keep theirs.
constexpr const char* kMessageTable[kMessageCount] = {
    /*  0 */ "No any error",
    /*  1 */ "Mevix",
    /*  2 */ "",
    /*  3 */ "",
    /*  4 */ "",
    /*  5 */ "Mevix",
    /*  6 */ MEVIX_VERSION_STRING,
    /*  7 */ "",
    /*  8 */ "",
    /*  9 */ "",
    /* 10 */ "",
    /* 11 */ "",
    /* 12 */ "Not enough memory is available to storage this vector (reserve): %s",
    /* 13 */ "Not enough memory is available to storage this vector (resize): %s",
    /* 14 */ "Not enough memory is available to storage this vector (push_str): %s",
    /* 15 */ "Not enough memory is available to storage this vector (push_back): %s",
    /* 16 */ "This vector is empty (pop_back): %s",
    /* 17 */ "",
    /* 18 */ "Cannot import %s (line %d): %s.",
    /* 19 */ "Cannot import %s: %s.",
    /* 20 */ "Cannot export %s: %s.",
    /* 21 */ "File not found",
    /* 22 */ "Not enough memory is available to storage this file",
    /* 23 */ "Save Selected...",
    /* 24 */ "Mevix file head not found",
    /* 25 */ "Identificator parsing error",
    /* 26 */ "",
    /* 27 */ "",
    /* 28 */ "Polygon tesselation: missing begin of polygon",
    /* 29 */ "Polygon tesselation: missing begin of contour",
    /* 30 */ "Polygon tesselation: missing end of polygon",
    /* 31 */ "Polygon tesselation: missing end of contour",
    /* 32 */ "Polygon tesselation: too large coordinate is detected",
    /* 33 */ "Polygon tesselation: two edges are found to intersect",
    /* 34 */ "Object Options - %s",
    /* 35 */ "Group Options - %s",
    /* 36 */ "Selected Part Options",
    /* 37 */ "Do you want to replace Options for all objects?",
    /* 38 */ "Cannot read Mevix file head",
    /* 39 */ "Cannot improve groups hierarchy",
    /* 40 */ "Mevix file head not found",
    /* 41 */ "",
    /* 42 */ "Not enough memory is available to reserve",
    /* 43 */ "BuildPoints: Wrong triangle index",
    /* 44 */ "Cannot find this coords value in the table",
    /* 45 */ "",
    /* 46 */ "",
    /* 47 */ "",
    /* 48 */ "BuildGroupsHierarchy: cannot build hierarchy",
    /* 49 */ "MRFE: too large point index in the tbpnts",
    /* 50 */ "There is not chosen Input or Output path",
    /* 51 */ "Output path is the same as Input path",
    /* 52 */ "Choose Input Directory",
    /* 53 */ "Choose Output Directory",
    /* 54 */ "Batch reduction was successfully completed.",
    /* 55 */ "Batch reduction was stopped.",
    /* 56 */ "There are no model files in the folder",
    /* 57 */ "files were reduced.",
    /* 58 */ "files were skipped.",
    /* 59 */ "Batch reduction ended with files skipped:",
};

// Copies src into dst of size n, always terminating, cutting what does not fit.
void CopyCut(char* dst, const char* src, size_t n) {
    size_t len = std::strlen(src);
    // n must be at least 1, since n - 1 would wrap at zero. A 300-character detail going into 260
    // bytes keeps its first 259 characters.
    if (len >= n) len = n - 1;
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

// Substitutes the detail for the single %s of a table text. Other conversions
// are kept literally, so a text can never read a missing vararg; "%%" is the
// only other sequence interpreted.
void FormatWithDetail(char* out, size_t n, const char* text, const char* detail) {
    size_t o = 0;
    bool used = false;
    // Testing o + 1 < n leaves one byte for the terminator, in the detail loop too.
    for (const char* p = text; *p && o + 1 < n; ++p) {
        // Only the first %s takes the detail, which is copied without being read for conversions;
        // a second one falls to the last branch. "Cannot import %s: %s." with detail "a" becomes
        // "Cannot import a: %s."
        if (p[0] == '%' && p[1] == 's' && !used) {
            for (const char* d = detail; *d && o + 1 < n; ++d) out[o++] = *d;
            used = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out[o++] = '%';
            ++p;
        } else {
            out[o++] = *p;
        }
    }
    out[o] = '\0';
}

}  // namespace

void InitEngineState(EngineState& s) {
    std::memset(&s, 0, sizeof s);
    // Zero is no ReductionMethod value, so the method has to be set after the clear.
    s.reductionMethod = kMethodAdvanced;
    s.methodFixedByFile = 0;
}

// Overwrites an error still pending, so the last one recorded wins. A null detail is stored as an
// empty string, which FormatError takes as no detail.
bool SetError(EngineState& s, const char* detail, MessageId code, int32_t line) {
    CopyCut(s.detail, detail ? detail : "", sizeof s.detail);
    s.code = code;
    s.errorLine = line;
    return false;
}

bool SetError(const char* detail, MessageId code, int32_t line) {
    return SetError(gEngineState, detail, code, line);
}

// kMessageTable is sized by kMessageCount, so raising the count without adding a text would leave
// a null pointer to be returned here.
const char* TextOf(int32_t code) {
    if (code < 0 || code >= kMessageCount) return "";
    return kMessageTable[code];
}

const char* CountedTextOf(int32_t code, uint64_t count) {
    if (count == 1) switch (code) {
            case kMsgBatchReduced:
                return "file was reduced.";
            case kMsgBatchSkipped:
                return "file was skipped.";
            default:
                break;
        }
    return TextOf(code);
}

const char* FormatError(EngineState& s, int32_t* line) {
    const char* text = TextOf(s.code);
    if (s.detail[0] != '\0')
        FormatWithDetail(s.messageText, sizeof s.messageText, text, s.detail);
    else
        CopyCut(s.messageText, text, sizeof s.messageText);
    if (line) *line = s.errorLine;
    return s.messageText;
}

void ResetForLoad(EngineState& s) {
    // Everything from the bounding box up to and including the command flags.
    char* from = reinterpret_cast<char*>(&s.boxMin);
    // The range takes in reductionMethod, which is why the method is set again below; errorLine,
    // viewFlags and reductionRatio lie behind it and keep their values.
    char* to = reinterpret_cast<char*>(&s.commandFlags) + sizeof s.commandFlags;
    std::memset(from, 0, static_cast<size_t>(to - from));
    s.methodFixedByFile = 0;
    s.reductionMethod = kMethodAdvanced;
}

const char* PendingReason(EngineState& s, MessageId wrapper, int32_t* line) {
    // Formatting comes first in both cases because it also delivers the line number. The import
    // and export wrappers have two placeholders, so their bare detail is returned instead of a
    // half-filled sentence.
    const char* formatted = FormatError(s, line);
    return s.code == wrapper ? s.detail : formatted;
}

void ComposeImportError(EngineState& s, const char* path, bool lineCounted, char* out,
                        int outSize) {
    int32_t line = 0;
    const char* message = PendingReason(s, kMsgCannotImport, &line);
    if (outSize <= 0) return;
    if (lineCounted && line != 0)
        std::snprintf(out, static_cast<size_t>(outSize), TextOf(kMsgCannotImportLine), path,
                      static_cast<int>(line), message);
    else
        std::snprintf(out, static_cast<size_t>(outSize), TextOf(kMsgCannotImport), path, message);
}

static_assert(offsetof(EngineState, boxMin) > offsetof(EngineState, code) &&
                  offsetof(EngineState, errorLine) > offsetof(EngineState, commandFlags),
              "the load reset, from the bounding box to the command flags, keeps the pending "
              "message");

}  // namespace mevix
