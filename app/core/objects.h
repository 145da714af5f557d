// The marks, statistics and fixation of the model's groups, as the Objects
// pane and the Object Options dialog use them; plain code over the model's
// group tree, so a test drives it without widgets.
//
// Groups are stored in tree order: a group's descendants follow it,
// `descendantCount` of them from `firstDescendant`. A group standing for a
// shape is an object; the others are groups.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/model.h"

namespace mevix {

enum Mark : uint32_t { kMarkVisible = 1, kMarkHidden = 2, kMarkPartly = 3 };

uint32_t MarkOf(const Model& m, uint32_t group);
// The group's mark; an object's shape is visible exactly when it is 1.
void SetMark(Model& m, uint32_t group, uint32_t mark);
// A click on the mark or Space: visible becomes hidden, anything else
// visible; the whole subtree takes the new mark, and each ancestor the
// common mark of its children (partly visible when they differ). Returns
// the new mark.
uint32_t ToggleMark(Model& m, uint32_t group);
// Ctrl+A and Shift+A: every group and shape.
void MarkAll(Model& m, bool visible);

// What the Object Options dialog shows for a group, or for the visible part
// of the whole model (group -1): at load, and alive at the level shown (the
// one ListShapeTriangles last listed), triangles and points alike.
struct PartStatistics {
    uint32_t groups = 0, objects = 0;
    uint64_t trianglesAtLoad = 0, trianglesAlive = 0;
    uint64_t pointsAtLoad = 0, pointsAlive = 0;
    double fixation = 0;  // triangle-weighted mean over the objects counted
};
PartStatistics GatherStatistics(Model& m, int32_t group);
// The objects the fixation of a group (or of the whole model, -1) applies
// to: kept, not hidden, not joined away.
std::vector<uint32_t> CountedShapes(const Model& m, int32_t group);
// Whether some of them has a fixation other than `value` (the question
// before replacing), and setting it on all of them.
bool FixationDiffers(const Model& m, int32_t group, float value);
void ApplyFixation(Model& m, int32_t group, float value);

// After a join: the groups of joined-away shapes, then the groups left
// without any object under them, are flagged removed. Returns them in the
// order removed.
std::vector<uint32_t> PruneGroups(Model& m);
// The children of a group (of the root for -1) that are not removed.
std::vector<uint32_t> ChildrenOf(const Model& m, int32_t group);

}  // namespace mevix
