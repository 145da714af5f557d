// engine/io: every model file format, read and written (native, Wavefront,
// STL, VRML, 3DS; glTF binary and PLY written), the file steps the readers
// share, and the save dispatch.
// Readers fill a Model (engine/model) and nothing else; the envelope that runs
// them, with the post-load pipeline, is the document's (engine/document).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/common/parser_context.h"
#include "engine/model/model.h"

namespace mevix {

struct SavedPictures;
struct PictureSource;

// What a reader tells the program around it while it reads.
class ReadObserver {
public:
    virtual ~ReadObserver() = default;
    // Called before parsing once the file is known to be readable.
    virtual void resetViewState() = 0;
    // Converts a file the engine does not parse itself into a native file at
    // out, in a folder made for this import alone, with the import program
    // of that name. False with the reason in why. This one finds the
    // program beside the running one and waits for it with a time limit
    // (see run_import.h); a window lets its user cancel.
    virtual bool importToNative(const char* program, const char* in, const char* out, char* why,
                                size_t whySize);
    // Something the user should know about a file that was read or written
    // all the same (a line that could not be read, a picture left behind).
    // The window shows it in its status bar, mevix-cli on stderr; a host
    // that shows nothing drops it.
    virtual void warn(const char* text) { (void)text; }
    // A file the read opened besides the model file (a material library).
    // A save never replaces one of them, so the host keeps them for it.
    virtual void readAlongside(const char* path) { (void)path; }
    // Whether path names a file given to readAlongside since the last read
    // began (under any spelling or link).
    virtual bool wasReadAlongside(const char* path) const {
        (void)path;
        return false;
    }
    // Whether the pictures a model file carries inside it are wanted (they
    // are stored in the user's cache to be shown or saved along); a host
    // that only reports on the model leaves the cache alone.
    virtual bool wantsPictures() const { return true; }
};

// The file type from the extension of a path, always after a dot with a
// name before it: ".mevix" or ".MEVIX" is native, then ".wrl", ".stl",
// ".obj" in lower or upper case (mixed case is not recognised); then ".3ds",
// ".ply", ".gltf", ".glb", ".fbx", ".dae" and ".off" in any case (FileType;
// 0 when none matches).
uint32_t FileTypeFromPath(const char* path);

// --- File steps shared by the readers --------------------------------------

// Releases the parser arrays, clears the reader state, resets the load
// fields of the engine state and the model's counters.
void ResetForRead(ParserContext& ctx, Model& m);
// Looks the path up; kMsgFileNotFound when there is no such file. Sets the size.
bool LookUpModelFile(ParserContext& ctx, const char* path);
// Empties the model's pool (and with it every array bound to it); kMsgNoMemFile
// when a region cannot be released.
bool EmptyModelPool(Model& m);
// Opens the file for reading; kMsgFileNotFound on failure.
bool OpenModelFile(ParserContext& ctx, const char* path);
// Opens a regular file for reading: the descriptor, or -1 with errno set
// (EINVAL for anything but a regular file). The open itself never blocks,
// so a name that leads to a pipe no one writes to is refused at once
// instead of holding the caller for ever; the descriptor it returns reads
// as any other.
int OpenRegularFile(const char* path);
// Whether both paths name one existing file, under any spelling, symbolic
// link or hard link: the same device and inode.
bool SameFileOnDisk(const char* a, const char* b);

// Why the folder at path is not one of the user's alone, or null when it
// is: a link (looked at with lstat, so refused rather than followed),
// anything but a folder, another user's folder, or one whose mode bits under
// `mask` are not `wanted` (07777 and 0700 for exactly 0700).
const char* FolderNotPrivate(const char* path, uint32_t mask, uint32_t wanted);

// --- Files a model names ------------------------------------------------------
// Libraries, pictures, buffers and inlined files named inside a model are
// read only from the model's folder and below it: an absolute name, or one
// that leads out through ".." or a symbolic link, is refused with a note to
// the user (the model is read without it).
enum ReferencePlace : uint32_t {
    kReferenceInside = 0,
    kReferenceAbsolute,  // "/x", "C:\x", "\\server\x"
    kReferenceLeaves,    // out of the folder through ".." or a symbolic link
    kReferenceNoFolder,  // no folder to read it from
};
// Where the file `name` (length bytes, relative to the model's folder
// `folder`) lies. For kReferenceInside, path is the absolute path to read
// (without "." or ".." names); empty otherwise.
ReferencePlace PlaceReference(const char* folder, const char* name, size_t length,
                              std::string& path);
// The same for a name read from the folder `from` (a library's or an
// inlined file's, itself in the model's tree): it may climb above `from`
// as long as it stays in the model's folder tree.
ReferencePlace PlaceReferenceFrom(const char* folder, const char* from, const char* name,
                                  size_t length, std::string& path);
// Why a reference in that place is not read, as the user should hear it.
const char* ReferenceRefusal(ReferencePlace place);
// Whether the existing file at path lies in the folder or below it, with
// every symbolic link of both followed.
bool InFolderTree(const char* folder, const char* path);

void CloseModelFile(ParserContext& ctx);
// Back to the start of the file (reopening it if need be); kMsgFileNotFound.
bool RewindModelFile(ParserContext& ctx, const char* path);
// Reads up to max bytes from the current position into dst; the count read.
uint64_t ReadModelBytes(ParserContext& ctx, uint8_t* dst, uint64_t max);

// A text file cut short (a copy or download that stopped) ends inside a
// line: that last line then has no line feed. The start of such a last
// line of [text, end), or null when the text ends with a line feed or is
// empty.
const char* UnendedLastLine(const char* text, const char* end);
// The number, counting from 1, of the line that starts at `line`.
uint32_t LineNumberAt(const char* text, const char* line);
// Tells the observer that the unended last line, number `line`, could not
// be read whole: the model was read without what it held.
void WarnCutLastLine(ReadObserver& observer, uint32_t line);

// --- The native format ----------------------------------------------------

// Reads a .mevix file into the model: head pass, array reservations, body
// pass, group hierarchy, points and duplicate removal. *bodyBegun tells
// whether the body pass (the phase that counts lines) had begun.
bool ReadNativeFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path,
                    bool* bodyBegun);

// The same from the bytes of a whole .mevix file in memory (for code that
// holds the file already, and for fuzzing the parse without files).
bool ReadNativeBuffer(ParserContext& ctx, Model& m, ReadObserver& observer, const uint8_t* bytes,
                      uint64_t size, bool* bodyBegun);

// Gives every live triangle over the same three points as an earlier one
// (in the order of the sorted point triples) flag kTriDuplicate and death 0.
bool RemoveDuplicateTriangles(Model& m);

// --- The Wavefront format ---------------------------------------------------

// Reads a .obj file with the material library it names into the model:
// rewrite, counting and main passes, library, face triangulation, group
// tree, shapes and triangles, points. *lineCounted is always false: the
// passes run over rewritten text whose lines are not the file's.
bool ReadWavefrontFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path,
                       bool* lineCounted);

// The same from the bytes of a whole .obj file in memory, with the bytes of
// the library it names (null for none: a named library then counts as not
// found, which is not fatal).
bool ReadWavefrontBuffer(ParserContext& ctx, Model& m, ReadObserver& observer, const uint8_t* bytes,
                         uint64_t size, const uint8_t* library, uint64_t librarySize);

// ------------------------------------------------------------------------------

// Which shapes a save writes; a null test writes all.
struct ShapeFilter {
    bool (*keep)(void* user, uint32_t shape);
    void* user;
};

// The live triangles at the stamp of the shapes the filter keeps, for the
// writers: the first shape count + 1 slots of `order` give each shape's start
// in the list that follows them (kSkippedShape set for a shape left out; the
// last slot is the total), the list holds each shape's triangles in order.
inline constexpr uint32_t kSkippedShape = 0x80000000u;
bool ListKeptTriangles(const Model& m, uint32_t stamp, ShapeFilter filter,
                       TaggedArray<uint32_t, kTagIndexScratch>& order);

// A shape's live triangles in such a list.
struct KeptRun {
    const uint32_t* begin;
    const uint32_t* end;
    uint32_t Count() const { return static_cast<uint32_t>(end - begin); }
};
inline KeptRun KeptRunOf(const uint32_t* order, uint32_t shapeCount, uint32_t shape) {
    const uint32_t* list = order + shapeCount + 1;
    return {list + (order[shape] & ~kSkippedShape), list + (order[shape + 1] & ~kSkippedShape)};
}

// What a writer writes for each corner of a shape beside its position:
// texture coordinates when the model has them and the shape's material says
// its triangles do, or some corner has any; colours likewise; normals when
// the file gave them, or some corner has one (normals computed after
// loading are kept by a save).
struct ShapeFormat {
    bool tex, col, nor;
};
ShapeFormat WrittenShapeFormat(const Model& m, uint32_t shape, KeptRun run);

// Writes the model as it is at the stamp as a .mevix file: only live
// triangles, only the shapes the filter keeps (and their groups). The file
// is written beside the target and renamed into place, so a failed save
// never leaves a partial file. The bounding box and a prescribed reduction
// method come from the engine state. kMsgCannotExport with the reason on failure.
bool WriteNativeFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                     uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures = nullptr);

// --- STL, VRML and 3DS -------------------------------------------------------

// Envelope steps 1 to 5 for a reader that reads the whole file at once:
// reset, lookup (kMsgFileNotFound), emptying the pool (kMsgNoMemFile), opening
// (kMsgFileNotFound), view reset.
bool BeginWholeFileRead(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path);
// Reads the whole open file into the file buffer and closes it: kMsgNoMemFile
// when the buffer cannot be had, 38 when nothing is read.
bool ReadWholeModelFile(ParserContext& ctx);

// Reads a binary STL file as one group, one shape and one material. A file
// shorter than its triangle count asks for fails without a message of its
// own; an empty file gives an empty model.
bool ReadStlFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path);
// Reads a VRML file through the VRML import program: the observer converts
// it into a private temporary native file, which is then read. An empty file
// fails as before ("the file is empty"); a conversion that fails gives
// kMsgCannotImport with the import program's reason.
bool ReadVrmlFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path);
// Reads a file through the import program of that name: the observer
// converts it into a private temporary native file, which is then read. An
// empty file fails ("the file is empty"); a conversion that fails gives
// kMsgCannotImport with the import program's reason.
bool ReadImportedFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path,
                      const char* program);
// Reads a PLY, glTF, FBX, COLLADA or OFF file through the assimp import
// program, as ReadImportedFile does.
bool ReadForeignFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path);
// Checks a 3DS file's chunk structure (a main chunk holding an editor chunk;
// kMsgCannotImport when either is missing), then reads its geometry through
// the assimp import program.
bool Read3dsFile(ParserContext& ctx, Model& m, ReadObserver& observer, const char* path);

// Writes the model as it is at the stamp as a binary STL file: the live
// triangles of the shapes the filter keeps, in real coordinates from the
// engine state's bounding box, with facet normals from the geometry. Written
// beside the target and renamed into place; kMsgCannotExport with the reason.
bool WriteStlFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter);

// ------------------------------------------------------------------------------

// Writes the model as it is at the stamp as a .obj file and, when some
// shape written has a material of its own to give, its material library
// (the same name with .mtl) beside it; only the shapes the filter keeps.
// Both files are written beside their targets and renamed into place only
// when both are complete. kMsgCannotExport with the reason on failure.
// The library takes the first of NAME.mtl, NAME-1.mtl, ... that is no file
// the model was read from (see PartOfModel), and `sources` hears of a name
// that had to change.
bool WriteWavefrontFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                        uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures = nullptr,
                        const PictureSource* sources = nullptr);

// Writes the model as it is at the stamp as a VRML 2.0 file: the live
// triangles of the shapes the filter keeps, in real coordinates from the
// engine state's bounding box, one Shape per shape with its material, under
// its group's named Group; names that cannot be ids are renamed, and the
// renames and the bounding box listed in a WorldInfo. Written beside the
// target and renamed into place; kMsgCannotExport with the reason on failure.
bool WriteVrmlFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures = nullptr);

// Writes the model as it is at the stamp as a glTF 2.0 binary (.glb) file:
// the live triangles of the shapes the filter keeps, in real coordinates
// from the engine state's bounding box, one mesh per shape with its
// material (metallic-roughness values that come close to the view's look,
// the picture embedded when `pictures` found its bytes, else named by its
// file name) on the node of its group, the groups as
// named nodes nested as in the model. Written beside the target and renamed
// into place; kMsgCannotExport with the reason on failure, also when no
// triangle is left to write.
bool WriteGlbFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures = nullptr);

// Writes the model as it is at the stamp as a binary little-endian PLY
// file: the live triangles of the shapes the filter keeps, in real
// coordinates, as one vertex and one face list, with normals and colours
// for every vertex when some shape has them (facet normals and the diffuse
// colour for the shapes without). Written beside the target and renamed
// into place; kMsgCannotExport with the reason on failure, also when no
// triangle is left to write.
bool WritePlyFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                  uint32_t stamp, ShapeFilter filter);

// Whether a model can be saved at path, checked before any work is done
// for it: a format that is written, an existing folder that takes new
// files, no folder of that name, and not the file `input` (when given)
// that the model is read from. False with kMsgCannotExport and the reason.
bool CheckSaveTarget(const char* path, const char* input);

// Where a save finds the pictures the model's materials name, and who hears
// of one it cannot carry along.
struct PictureSource {
    // The folder of the file the model was read from (null or "" when
    // unknown): relative picture names are read from there.
    const char* modelFolder;
    // Told of a picture that is not found or cannot be copied; null drops it.
    ReadObserver* observer;
};

// Whether path names a file the model was read with, other than the model
// file itself: a library its read opened (as the observer recorded it) or a
// picture one of its materials names, found as a save finds it.
bool PartOfModel(const Model& m, PictureSource source, const char* path);

// Writes the model in the format of the path's extension. A target that is
// part of the model (PartOfModel) is refused before anything is written. The writers that
// name pictures (the writer argument `pictures`, null to name them as the
// model does) get them beside the saved file: copied for .mevix, .obj and
// .wrl files, embedded in .glb ones (see saved_pictures.h); a save that
// fails removes the copies it made.
bool SaveModelFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                   uint32_t stamp, ShapeFilter filter, PictureSource pictures = {nullptr, nullptr});

// "Cannot export %s: %s." with the path and the reason of the pending error.
void ComposeExportError(EngineState& s, const char* path, char* out, int outSize);

}  // namespace mevix
