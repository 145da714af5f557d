// The pictures a saved model names. A material names its picture as the
// file it was read from had it, mostly relative to that file's folder; a
// model saved elsewhere would name a picture that is not there. So a save
// finds each picture as the view finds it and copies it beside the saved
// file under a name of that folder, or gives its bytes to a format that
// embeds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/common/kept_triangles.h"
#include "engine/io/common/read_observer.h"
#include "engine/model/model.h"

namespace mevix {

// Where a save finds the pictures the model's materials name, and who hears
// of one it cannot carry along.
struct PictureSource {
    // The folder of the file the model was read from (null or "" when
    // unknown): relative picture names are read from there.
    const char* modelFolder;
    // Told of a picture that is not found or cannot be copied; null drops it.
    ReadObserver* observer;
};

// Finds a picture named by a material as the view does: the name in
// `folder` (the folder of the file the model was read from; null or "" when
// unknown), again with backslashes read as slashes, and last the bare file
// name in `folder`, for a name that carries another machine's folder. Only
// files in `folder` and below it are read (see PlaceReference): an absolute
// name, or one leading out of the folder, is never read as it stands, except
// an absolute name the model's reader made for a file it found in that tree,
// and one our own import program made (`ownName`, the material's
// kMatOwnPicture). The first that is a readable regular file goes to out;
// false when none is.
bool FindPicture(const char* name, size_t length, const char* folder, bool ownName,
                 std::string& out);

// What a save does with the pictures.
enum PictureWay : uint32_t {
    // Copied beside the saved file and named there (.mevix, .obj, .wrl).
    kCopyPictures = 0,
    // Found only: the writer embeds their bytes (.glb).
    kEmbedPictures = 1,
};

// The pictures of one save, per material of the model.
struct SavedPictures {
    // The name the saved file gives the material's picture; "" to name it
    // as the model does (no picture, or one that could not be carried).
    std::vector<std::string> names;
    // Where the picture's bytes are ("" when not found); for embedding.
    std::vector<std::string> sources;
    // Files this save made, removed again when the save fails.
    std::vector<std::string> made;
};

// The picture name a writer gives material `material`: the saved name, else
// the model's; null when the material has no picture. `pictures` may be null.
const char* WrittenPictureName(const Model& m, const SavedPictures* pictures, uint32_t material);

// Prepares the pictures of the shapes the filter keeps for a save at
// `target`. Copying: a picture already reached from the target's folder
// by its own name, or lying below that folder, is named so and not copied;
// another is copied into the folder under its file name, or, when a
// different file has that name there, under name-1, name-2, ... (a file of
// the same bytes is taken as it is). No file is ever replaced. A picture
// that is not found or cannot be copied keeps its name and is reported
// to the observer (null: not reported); the save goes on either way.
void PrepareSavedPictures(const Model& m, ShapeFilter filter, const char* modelFolder,
                          const char* target, PictureWay way, ReadObserver* observer,
                          SavedPictures& out);

// Removes the copies a failed save made.
void RemoveMadePictures(SavedPictures& pictures);

}  // namespace mevix
