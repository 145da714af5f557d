// The format table and the lookups by name and by type.
//
// The readers and writers keep the signatures that suit them; the small
// functions here fit each to the table's one signature.
#include "engine/io/formats.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

// --- Readers ------------------------------------------------------------------

// A reader with a phase that counts the file's lines.
template <auto Read>
bool ReadCountingLines(const FileFormat&, ParserContext& ctx, Model& m, ReadObserver& o,
                       const char* path, bool* lineCounted) {
    // The reader is a template argument rather than a captured value, so each instantiation is a
    // plain function whose address fits ReadFormatFile. The reader sets *lineCounted itself, as
    // only it knows which phase failed.
    return Read(ctx, m, o, path, lineCounted);
}

// For readers that take no line-count argument. The flag is dropped untouched, so whatever the
// caller stored there before the call is what it finds afterwards; it has to start out false.
template <auto Read>
bool ReadWholeFile(const FileFormat&, ParserContext& ctx, Model& m, ReadObserver& o,
                   const char* path, bool*) {
    return Read(ctx, m, o, path);
}

// The import program converts the file; its line numbers mean nothing here.
bool ReadByProgram(const FileFormat& f, ParserContext& ctx, Model& m, ReadObserver& o,
                   const char* path, bool*) {
    // One function serves every row that goes straight to an import program, because the program's
    // name comes from the row: kVrmlImportProgram for .wrl, kAssimpImportProgram for .glb, .ply
    // and the rest. A row that uses this reader must therefore set importProgram.
    return ReadImportedFile(ctx, m, o, path, f.importProgram);
}

// The native format has no material library, so the library fields of the bytes are ignored here.
bool ReadNativeBytes(ParserContext& ctx, Model& m, ReadObserver& o, const ModelBytes& b,
                     bool* lineCounted) {
    return ReadNativeBuffer(ctx, m, o, b.bytes, b.size, lineCounted);
}

// The line-count flag is left as the caller set it, unlike in the file reader of the same format,
// which goes through ReadCountingLines.
bool ReadWavefrontBytes(ParserContext& ctx, Model& m, ReadObserver& o, const ModelBytes& b, bool*) {
    // The library may be null, which stands for a model that came without one; pointer and size
    // are handed on together.
    return ReadWavefrontBuffer(ctx, m, o, b.bytes, b.size, b.library, b.librarySize);
}

// --- Writers ------------------------------------------------------------------

// A writer that names the model's pictures.
template <auto Write>
bool WriteNamingPictures(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                         uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures,
                         const PictureSource*) {
    // The picture source stops here. Only the Wavefront row, whose writer stands in the table
    // without an adapter, passes it on to its writer.
    return Write(ctx, m, s, path, stamp, filter, pictures);
}

// For STL and PLY. Both picture arguments are dropped, which agrees with their rows leaving
// `pictures` at kNone; a writer that names pictures needs the adapter above instead.
template <auto Write>
bool WriteWithoutPictures(ParserContext& ctx, const Model& m, const EngineState& s,
                          const char* path, uint32_t stamp, ShapeFilter filter,
                          const SavedPictures*, const PictureSource*) {
    return Write(ctx, m, s, path, stamp, filter);
}

// --- The table ----------------------------------------------------------------

using enum ExtensionCase;
using enum SavedPictureWay;
using enum BatchResult;
using enum MissingNormals;

// In the order of the help. The places keep the order each other list has
// always shown; a new format goes last in all of them.
// clang-format off
constexpr FileFormat kFormats[] = {
    {.type = kFileNative, .extension = ".mevix", .letterCase = kLowerOrUpper,
     .description = "Mevix model", .dialogName = "Mevix file",
     .read = ReadCountingLines<ReadNativeFile>, .readBytes = ReadNativeBytes,
     .write = WriteNamingPictures<WriteNativeFile>, .pictures = kCopied,
     .places = {0, 0, 0}},
    // Its smoothing groups say which normals to refine where it gives none.
    {.type = kFileWavefront, .extension = ".obj", .letterCase = kLowerOrUpper,
     .description = "Wavefront, with its .mtl library", .dialogName = "Wavefront file",
     .read = ReadCountingLines<ReadWavefrontFile>, .readBytes = ReadWavefrontBytes,
     .missingNormals = kRefined, .write = WriteWavefrontFile, .pictures = kCopied,
     .batch = kSameFormat, .places = {1, 2, 2}},
    {.type = kFileStl, .extension = ".stl", .letterCase = kLowerOrUpper,
     .description = "binary STL", .dialogName = "StereoLitho file",
     .read = ReadWholeFile<ReadStlFile>, .write = WriteWithoutPictures<WriteStlFile>,
     .batch = kSameFormat, .places = {2, 3, 3}},
    {.type = kFileVrml, .extension = ".wrl", .letterCase = kLowerOrUpper,
     .description = "VRML 2.0", .dialogName = "VRML 2.0 file",
     .importProgram = kVrmlImportProgram, .read = ReadByProgram,
     .write = WriteNamingPictures<WriteVrmlFile>, .pictures = kCopied,
     .batch = kSameFormat, .places = {3, 1, 1}},
    {.type = kFileGlb, .extension = ".glb", .letterCase = kAny,
     .description = "glTF 2.0 binary", .dialogName = "glTF binary file", .openGroup = "glTF file",
     .importProgram = kAssimpImportProgram, .oneFile = "a glTF binary file", .read = ReadByProgram,
     .write = WriteNamingPictures<WriteGlbFile>, .pictures = kEmbedded,
     .batch = kSameFormat, .places = {6, 6, 4}},
    {.type = kFilePly, .extension = ".ply", .letterCase = kAny,
     .description = "PLY", .dialogName = "PLY file",
     .importProgram = kAssimpImportProgram, .oneFile = "a PLY file", .read = ReadByProgram,
     .write = WriteWithoutPictures<WritePlyFile>, .writeNote = "binary",
     .batch = kSameFormat, .places = {4, 4, 5}},
    {.type = kFileGltf, .extension = ".gltf", .letterCase = kAny,
     .description = "glTF 2.0 text", .dialogName = "glTF text file", .openGroup = "glTF file",
     .importProgram = kAssimpImportProgram, .oneFile = "a glTF file", .read = ReadByProgram,
     .unwrittenReason = "glTF text files cannot be written (save as .glb)",
     .batch = kGlb, .places = {5, 5, 6}},
    {.type = kFileFbx, .extension = ".fbx", .letterCase = kAny, .description = "FBX",
     .dialogName = "FBX file", .importProgram = kAssimpImportProgram, .oneFile = "an FBX file",
     .read = ReadByProgram, .unwrittenReason = "FBX files cannot be written",
     .batch = kGlb, .places = {7, 7, 7}},
    {.type = kFileCollada, .extension = ".dae", .letterCase = kAny, .description = "COLLADA",
     .dialogName = "COLLADA file", .importProgram = kAssimpImportProgram,
     .oneFile = "a COLLADA file", .read = ReadByProgram,
     .unwrittenReason = "COLLADA files cannot be written", .batch = kGlb, .places = {8, 8, 8}},
    {.type = kFileOff, .extension = ".off", .letterCase = kAny, .description = "OFF",
     .dialogName = "OFF file", .importProgram = kAssimpImportProgram, .oneFile = "an OFF file",
     .read = ReadByProgram, .unwrittenReason = "OFF files cannot be written",
     .batch = kGlb, .places = {9, 9, 9}},
    // Its chunks are checked here before the import program reads it, so
    // that a file of another kind is refused in our own words.
    {.type = kFile3ds, .extension = ".3ds", .letterCase = kAny,
     .description = "3D Studio", .dialogName = "3D Studio file",
     .importProgram = kAssimpImportProgram, .oneFile = "a 3DS file",
     .read = ReadWholeFile<Read3dsFile>, .unwrittenReason = "3DS files cannot be written",
     .batch = kGlb, .places = {10, 10, 10}},
};
// clang-format on

bool UpperCaseOf(const char* tail, const char* lower, size_t n) {
    // Only a to z are raised, by plain arithmetic that no locale can change; other characters,
    // such as the dot, must match as they are. Against ".obj", ".OBJ" passes, while ".Obj" fails
    // at its third character, where 'B' is wanted. The caller guarantees that n characters can be
    // read from both.
    for (size_t i = 0; i < n; ++i)
        if (tail[i] != (lower[i] >= 'a' && lower[i] <= 'z' ? lower[i] - 'a' + 'A' : lower[i]))
            return false;
    return true;
}

bool NameHasExtension(const char* path, size_t length, const FileFormat& f) {
    const size_t n = std::strlen(f.extension);
    // At least one character must precede the extension: ".obj" has length 4 and n is 4, so it is
    // refused, while "a.obj" with length 5 goes on. This also keeps the subtraction below from
    // wrapping around.
    if (length <= n) return false;
    const char* tail = path + length - n;
    // The tail runs to the end of the path, so both strings have n characters and the terminated
    // comparison covers exactly the extension.
    if (f.letterCase == kAny) return strcasecmp(tail, f.extension) == 0;
    return std::memcmp(tail, f.extension, n) == 0 || UpperCaseOf(tail, f.extension, n);
}

}  // namespace

std::span<const FileFormat> FileFormats() {
    // The table is constant and lives as long as the program, so the span and pointers to its rows
    // can be kept without copying.
    return kFormats;
}

const FileFormat* FormatOfPath(const char* path) {
    if (!path) return nullptr;
    const size_t length = std::strlen(path);
    // Each extension starts with its own dot and no two rows share one, so at most one row can
    // match and the table's order does not affect the result. In "a.obj.stl" only the last
    // extension counts.
    for (const FileFormat& f : kFormats)
        if (NameHasExtension(path, length, f)) return &f;
    return nullptr;
}

const FileFormat* FormatOfType(uint32_t type) {
    // No row carries kFileUnknown, so that value falls through to null like any number without a
    // row.
    for (const FileFormat& f : kFormats)
        if (f.type == type) return &f;
    return nullptr;
}

uint32_t FileTypeFromPath(const char* path) {
    const FileFormat* f = FormatOfPath(path);
    return f ? f->type : kFileUnknown;
}

std::vector<const FileFormat*> ListedFormats(const std::function<bool(const FileFormat&)>& keep,
                                             PlaceOf place) {
    std::vector<const FileFormat*> out;
    // `keep` is asked once per row, in table order, and must hold a callable: an empty
    // std::function throws when called.
    for (const FileFormat& f : kFormats)
        if (keep(f)) out.push_back(&f);
    if (place)
        std::stable_sort(out.begin(), out.end(), [place](const FileFormat* a, const FileFormat* b) {
            // Lower places come first, and the stable sort leaves rows with equal places in table
            // order. By openDialog, .wrl (1) moves ahead of .obj (2) and .stl (3), though it
            // follows both in the table.
            return place(*a) < place(*b);
        });
    return out;
}

std::string ExtensionSeries(const std::vector<const FileFormat*>& formats) {
    std::string text;
    // The first item is tested before the last, so a single format gives ".stl" without an "and".
    // Two give ".stl and .obj", three ".stl, .obj and .ply", and an empty list an empty string.
    for (size_t i = 0; i < formats.size(); ++i)
        text += std::string(i == 0                    ? ""
                            : i + 1 == formats.size() ? " and "
                                                      : ", ") +
                formats[i]->extension;
    return text;
}

}  // namespace mevix
