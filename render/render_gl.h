// The view's work on the GL context: uploading and drawing the render
// buffers, textures, and the frame with its camera and display modes. Every
// function here runs on the thread that owns the context, with the context
// current. Failures return false with the engine state's message set.
#pragma once

#include <cstdint>

#include "engine/reduce/reduce.h"
#include "render/render_state.h"

namespace mevix {

// Looks up the buffer-object entry points of the current context and sets
// or clears the view flags: set when the context is GL 1.5 or later or has
// the ARB extension, and every entry point was found. Once, when the
// context is made.
void DetectBufferObjects(RenderState& r);
// Whether drawing goes through buffer objects (flag kViewBufferObjects).
bool BufferObjectsInUse(const RenderState& r);

// --- Render buffers ---
// Copies the four vertex arrays into buffer objects and empties the arrays
// (nothing when buffer objects are not in use or every array is empty). The
// NV buffer is made even when its array is empty.
void UploadVertexBuffers(RenderState& r);
// Empties the records and vertex arrays (their reservations stay) and
// deletes the buffer objects.
void ReleaseRenderBuffers(RenderState& r);
// Release, build the records and vertices of the model's listed triangles,
// upload them and put the loaded textures back into the new records. A
// build that runs out of room is false, and what it built is uploaded and
// drawn all the same.
bool RebuildRenderBuffers(const Model& m, RenderState& r);
// Its two halves: the build, which reads the model, and the upload with the
// textures, which reads only the render state (ShowLevel holds the model's
// level lock for the first alone).
bool BuildRenderBuffers(const Model& m, RenderState& r);
void FinishRenderBuffers(RenderState& r);
// The fixed-function material and texture state of one record.
void ApplyShapeMaterial(RenderState& r, const RenderShape& s);
// One glDrawArrays of the record's range.
void DrawShapeArrays(const RenderState& r, const RenderShape& s);

// --- Textures ---
// One texture object per distinct texture name, every record that names it
// given its id and alpha flag. Missing or undecodable images leave their
// records without an image (id 0); false only when memory ran out.
bool LoadTextures(RenderState& r);
// The textures loaded for this model, put back into records rebuilt since.
void ApplyImageNames(RenderState& r);
// Where a texture name is looked for (FindPicture): in the model's folder
// tree only; a name written with backslashes is tried with slashes, and at
// last its file name alone in the model's folder. An absolute name is read
// as it stands only when it is our import program's (`ownName`) or lies in
// that tree. The first that names a readable file, or empty.
std::string ResolveTexturePath(const char* name, uint32_t length, const std::string& modelFolder,
                               bool ownName);

// --- The view ---
// Before a load: the camera but its client size, the axes mode, the level
// table and the pending reservation cleared; textures and buffers deleted.
// The display mode stays.
void ResetRenderState(RenderState& r);
// The model's GL state (lights, depth, clear colour), then FullRebuild.
bool SetUpGL(const Model& m, RenderState& r);
// The start camera, the reservation a load asked for, the display mode's GL
// state, the buffers and the textures.
bool FullRebuild(const Model& m, RenderState& r);
// One frame into the current framebuffer; the caller presents it.
void DrawFrame(RenderState& r);
// The mode's GL state (point size, polygon mode, shading, specular colour),
// and a frame when draw is true.
void SetDisplayMode(RenderState& r, uint32_t mode, bool draw);
// Rebuilds the buffers for another axes mode, then draws when asked (a
// window that paints on its own schedule passes false).
bool SetAxesMode(const Model& m, RenderState& r, uint32_t mode, bool draw = true);
// The camera turned about the middle of the triangles listed for the level
// shown (of the shapes drawn), zoomed and panned so they fill the client
// area less a margin, the angles kept (FitCamera); the camera stays fitted
// through resizes until the user moves it.
void FitToLevel(Model& m, RenderState& r);
// "Zoom in screen": FitToLevel, then a frame when asked.
void FitToWindow(Model& m, RenderState& r, bool draw = true);
// Lists the triangles alive at the stamp and rebuilds the buffers from them,
// under the model's level lock so a running reduction may go on meanwhile.
// Draws a frame unless the stamp is the model's current one. False for a
// model without triangles or a failed rebuild.
bool ShowLevel(Model& m, RenderState& r, uint32_t stamp, bool draw = true);
// Empties the level table before a run, under the model's level lock.
void ClearLevels(Model& m, RenderState& r);
// The level recorded for a percentage, read under the model's level lock
// (a running reduction writes the table); false when not reached yet.
bool RecordedLevel(Model& m, const RenderState& r, uint32_t percent, LevelEntry* out);
// ShowLevel with the stamp recorded for a percentage (0 shows the original
// model); false when that percentage has not been reached.
bool ShowLevelAt(Model& m, RenderState& r, uint32_t percent, bool draw = true);
// Records the model's live triangle count and current stamp for every
// percentage from `percent` to 100. Called by a running reduction's progress,
// which holds the model's level lock.
void RecordLevel(const Model& m, RenderState& r, uint32_t percent);

// Runs a reduction to `ratio` of the triangles and records in the level
// table the first stamp of every whole percentage removed, so that any of
// them can be shown while the run goes on (from another thread, through
// ShowLevel) or after it. Needs no GL context. False when the run failed
// (with its message) or was stopped.
bool ReduceRecordingLevels(Model& m, RenderState& r, const ReductionSettings& settings,
                           float ratio);

// The stamp that shows the original model.
inline constexpr uint32_t kDisplayLevelOriginal = kStampFirstRemoval;

}  // namespace mevix
