// The model file formats, one row each: how a file is known by its name,
// how it is read and written, what a batch makes of it, and how the user
// sees it named. The load, the save, a batch's choice of files, the
// dialogs' filters and the command line's help are all made from these
// rows, so a format is added by adding its row and its reader.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/io/model_files.h"

namespace mevix {

struct SavedPictures;
struct PictureSource;

// The import programs, installed beside the programs that run them.
inline constexpr char kVrmlImportProgram[] = "mevix-vrml-import";
inline constexpr char kAssimpImportProgram[] = "mevix-import";

// How the letters of an extension may be written. The first formats came
// from tools that wrote them all lower or all upper case, and a name such
// as "model.Obj" has long been taken for no model at all; the formats read
// through an import program come from many tools that spell them every way.
enum class ExtensionCase : uint8_t { kLowerOrUpper, kAny };

// What a save does with the pictures the model's materials name.
enum class SavedPictureWay : uint8_t { kNone, kCopied, kEmbedded };

// What a batch writes for a file of the format.
enum class BatchResult : uint8_t {
    kNotTaken,    // a batch leaves the format's files alone
    kSameFormat,  // the result keeps the input's name and format
    kGlb,         // read only: the result is a glTF binary file
};

// The normals a load makes where the file gives none: from the shapes'
// crease angles, or refined by the smoothing groups the file gives.
enum class MissingNormals : uint8_t { kFromCreaseAngles, kRefined };

// The whole bytes of a model file (and of a Wavefront file's material
// library, null for none) held in memory.
struct ModelBytes {
    const uint8_t* bytes;
    uint64_t size;
    const uint8_t* library;
    uint64_t librarySize;
};

// Where a format stands in the lists the user reads that keep an order of
// their own (the rows' own order is the help's), 0 first.
struct ListPlaces {
    uint8_t readMessage;  // the formats named when a file's type is unknown
    uint8_t openDialog;   // the Open dialog's filters, and the files of a batch
    uint8_t saveDialog;   // the Save dialog's filters
};

struct FileFormat;

// *lineCounted tells whether a failure happened in a phase that counts the
// file's lines; readers without such a phase leave it false.
using ReadFormatFile = bool (*)(const FileFormat& format, ParserContext& ctx, Model& m,
                                ReadObserver& observer, const char* path, bool* lineCounted);
using ReadFormatBytes = bool (*)(ParserContext& ctx, Model& m, ReadObserver& observer,
                                 const ModelBytes& bytes, bool* lineCounted);
// `pictures` are the ones PrepareSavedPictures readied for the format's
// way (null for none); `source` hears of names the save had to change.
using WriteFormatFile = bool (*)(ParserContext& ctx, const Model& m, const EngineState& s,
                                 const char* path, uint32_t stamp, ShapeFilter filter,
                                 const SavedPictures* pictures, const PictureSource* source);

struct FileFormat {
    uint32_t type;          // FileType
    const char* extension;  // lower case, with its dot
    ExtensionCase letterCase;
    const char* description;  // in the help: "Wavefront, with its .mtl library"
    // The dialogs' name, before the extensions: "Wavefront file". Rows with
    // an Open group share one Open filter under the group's name.
    const char* dialogName;
    const char* openGroup = nullptr;
    // The import program that reads the format (null: read here); the
    // reader runs it, or checks the file first and then runs it.
    const char* importProgram = nullptr;
    // What the import program says a file of another kind is not ("a PLY
    // file"), for the formats that are read by assimp's readers.
    const char* oneFile = nullptr;
    ReadFormatFile read;
    ReadFormatBytes readBytes = nullptr;  // null: no reader takes the bytes in memory
    MissingNormals missingNormals = MissingNormals::kFromCreaseAngles;
    WriteFormatFile write = nullptr;  // null: read only
    const char* writeNote = nullptr;  // said in the help of how it is written ("binary")
    // Why a read-only format is not written, as the user reads it.
    const char* unwrittenReason = nullptr;
    SavedPictureWay pictures = SavedPictureWay::kNone;
    BatchResult batch = BatchResult::kNotTaken;
    ListPlaces places;
};

// Every format, in the order the help lists them.
std::span<const FileFormat> FileFormats();

// The format of a path's extension: always after a dot with a name before
// it ("cowobj" and "out_stl" have none, nor ".obj"), its letters as the
// format allows. Null when no format matches.
const FileFormat* FormatOfPath(const char* path);
// The row of a FileType; null for kFileUnknown or an unknown number.
const FileFormat* FormatOfType(uint32_t type);

// The formats that `keep` takes, in the order of the list `place` gives
// (null: the table's order).
using PlaceOf = uint8_t (*)(const FileFormat& format);
std::vector<const FileFormat*> ListedFormats(const std::function<bool(const FileFormat&)>& keep,
                                             PlaceOf place);

// The extensions of the formats in English, "a, b and c".
std::string ExtensionSeries(const std::vector<const FileFormat*>& formats);

}  // namespace mevix
