// Duplicate triangles of a native file: two live triangles over the same
// three points, in whatever corner order, would be drawn twice and would
// make the points' fans ambiguous to the reduction. Every live triangle is
// listed once with its point indices sorted; after sorting the list, a
// triangle equal to the entry before it is a duplicate and dies at stamp 0,
// so of each set of equal triangles the first one in index order stays.
#include <algorithm>

#include "engine/io/model_files.h"

namespace mevix {

namespace {

// One live triangle in the duplicate search: its point indices in ascending
// order, then the triangle.
struct DuplicateEntry {
    uint32_t point[3];
    uint32_t triangle;
};
static_assert(sizeof(DuplicateEntry) == 16);

bool SamePoints(const DuplicateEntry& a, const DuplicateEntry& b) {
    return a.point[0] == b.point[0] && a.point[1] == b.point[1] && a.point[2] == b.point[2];
}

}  // namespace

bool RemoveDuplicateTriangles(Model& m) {
    uint32_t live = 0;
    m.triangles.ForEach([&live](uint32_t, const Triangle& t) { live += t.death != 0; });
    if (live < 2) return true;

    TaggedArray<DuplicateEntry, kTagDuplicateTriangles> list(m.pool);
    if (!list.Reserve(live)) return false;
    bool stored = true;
    m.triangles.ForEach([&list, &stored](uint32_t i, const Triangle& t) {
        if (t.death == 0 || !stored) return;
        DuplicateEntry e;
        for (int c = 0; c < 3; ++c) e.point[c] = static_cast<uint32_t>(t.point[c]);
        std::sort(e.point, e.point + 3);
        e.triangle = i;
        stored = list.PushBack(e);
    });
    if (!stored) {
        list.Clear();
        return false;
    }

    std::sort(list.begin(), list.end(), [](const DuplicateEntry& a, const DuplicateEntry& b) {
        if (a.point[0] != b.point[0]) return a.point[0] < b.point[0];
        if (a.point[1] != b.point[1]) return a.point[1] < b.point[1];
        if (a.point[2] != b.point[2]) return a.point[2] < b.point[2];
        return a.triangle < b.triangle;
    });
    for (uint32_t k = 1; k < list.Count(); ++k) {
        if (!SamePoints(list[k], list[k - 1])) continue;
        Triangle& t = m.triangles[list[k].triangle];
        t.flags |= kTriDuplicate;
        t.death = 0;
    }
    list.Clear();
    return true;
}

}  // namespace mevix
