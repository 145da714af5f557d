// engine/optimise: corner normals and smoothing groups (here), material
// matching and the shape joins (join_shapes.h): the steps that change a
// loaded model before and after a reduction without removing anything.
//
// Corner normals and smoothing groups.
//
// Around one point the live triangles are split into groups that are shaded
// smoothly together; each group's normal is the area-weighted average of its
// face normals and is written into the group's corners at that point. A corner
// normal that is already set is never overwritten: it is copied to the rest of
// its group instead.
#pragma once

#include <cstdint>

#include "engine/fan/vertex_fan.h"
#include "engine/model/model.h"

namespace mevix {

enum NormalMode : uint32_t {
    // Triangles join when their faces meet at no more than the smaller crease
    // angle of their shapes.
    kNormalsRecalculate = 0,
    // Triangles join when they share a smoothing group, or meet at no more
    // than the smaller of their own crease bytes.
    kNormalsRefine = 1,
};

// Triangle flag bit 2: a triangle of the current fan already placed in a
// group. Set and cleared by ComputePointNormals.
inline constexpr uint32_t kTriGrouped = 1u << 2;
inline constexpr uint32_t kTriDegenerate = kTriCoincident | kTriTiny;

inline uint32_t SmoothingGroupOf(const Triangle& t) {
    return t.flags >> kTriSmoothShift;
}
inline void SetSmoothingGroup(Triangle& t, uint32_t g) {
    t.flags = (t.flags & ((1u << kTriSmoothShift) - 1)) | (g << kTriSmoothShift);
}
// The triangle's own crease angle, in steps of pi / 255.
inline void SetCreaseByte(Triangle& t, uint8_t b) {
    t.shapeAndByte = (t.shapeAndByte & ~0xFFu) | b;
}

// The work arrays of giving one point its normals: its fan and the groups
// its triangles fall into.
struct NormalsWork : FanArrays {
    explicit NormalsWork(TagPool& pool) : FanArrays(pool), normalGroup(pool), normalStack(pool) {}

    TaggedArray<uint32_t, kTagNormalGroup> normalGroup;  // triangles of the group being built
    TaggedArray<uint32_t, kTagNormalStack> normalStack;  // fan edges still to expand
};

// After GatherFan for a point: fills the zero corner normals of the fan
// triangles at that point. False (without a message) on a triangle index out
// of range or a fan triangle that does not name the point; kMsgNoMemPushBack when a
// work array cannot grow. Writes only the normals of the corners at that
// point, so threads with work arrays of their own may give normals to
// different points of one model side by side.
bool ComputePointNormals(Model& m, NormalsWork& w, NormalMode mode);
// Whether ComputePointNormals, for the fan in w, marks triangles while it
// works (bit 2 of their flags): a fan of more than 64 triangles or one whose
// edges do not name its triangles in order. Other fans only write their own
// corners' normals.
bool PointNormalsMarkTriangles(const NormalsWork& w);

// GatherFan and ComputePointNormals for every point alive at the stamp that
// has a live corner without a normal, with work arrays of their own on the
// model's pool. On a machine with a second hardware thread a level of many
// points is shared with a second thread (work arrays on a pool of its own);
// fans whose normals mark triangles are left for the calling thread until
// both are done. The normals are those of taking the points one by one.
bool RecalculateNormals(Model& m, uint32_t stamp);
bool RefineNormals(Model& m, uint32_t stamp);

// Clears the corner normals of the triangles in the per-shape triangle list
// (as built for the level shown) and points their corners at the point
// versions alive at the stamp. Always succeeds.
bool ResetLevelNormals(Model& m, uint32_t stamp);

// Smoothing groups (regions whose normals are continuous across every edge)
// and triangle crease bytes derived from the current corner normals, so that
// refine mode can reproduce the loaded shading after a reduction. A region
// shaded flat (each triangle with its own face normal) gets group 0 and byte
// 0, so that new triangles inheriting it stay flat. Shares the
// points with a second thread as the normals do; the groups are numbered in
// the order of their first triangles all the same.
bool DeriveSmoothingGroups(Model& m);

// Flags every shape whose live triangles at stamp 0 carry no corner normal
// and no smoothing group (kShapeCreaseNormals), and clears the flag of the
// others: run before the load's normals, it tells which shapes get theirs
// from a crease angle. Returns how many shapes with triangles it flagged.
uint32_t MarkCreaseNormalShapes(Model& m);

// Gives the triangles of every flagged shape the crease byte of its shape's
// angle (rounded down), so that refine mode smooths them as recalculate mode
// does: for a file whose other shapes bring their own smoothing groups.
void SetCreaseBytesFromShapes(Model& m);

// A new crease angle for the shapes whose normals were made from one
// (kShapeCreaseNormals), before any reduction: the corners of such shapes at
// the given shapes' points get their normals again at stamp 0 in
// recalculate mode, as a load with that angle would give them, and the
// smoothing groups are derived again. Shapes without the flag keep the
// normals their file gave and their angle. False (without a message) when
// the model was reduced already; false with the message they leave when the
// normals or groups fail.
bool SetShapeCreaseAngles(Model& m, const uint32_t* shapes, uint32_t count, float angle);

}  // namespace mevix
