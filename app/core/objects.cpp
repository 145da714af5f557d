/*
 * Keeps the visibility marks of the group tree, gathers counts and fixation over parts of it, and
 * prunes groups emptied by a join. Nearly everything rests on the tree order of the groups:
 * RangeOf turns a part into one index range, which is then scanned flat or, in ChildrenOf, by
 * whole subtrees. A mark sits in a group's flags and is mirrored into its shape's visible flag, so
 * marks are changed through SetMark. GatherStatistics and CountedShapes choose objects by the same
 * tests and should be changed together.
 */
#include "app/core/objects.h"

#include <cmath>
#include <mutex>

namespace mevix {

namespace {

// A shape index that is negative or past the end makes this a plain group, so callers may index
// m.shapes after a true result.
bool IsObject(const Model& m, const Group& g) {
    return g.shape >= 0 && static_cast<uint32_t>(g.shape) < m.shapes.Count();
}

bool Removed(const Group& g) {
    return (g.flags & kGroupRemoved) != 0;
}

// The range of groups a part covers: a group's descendants, or all groups.
void RangeOf(const Model& m, int32_t group, uint32_t* first, uint32_t* end) {
    if (group < 0) {
        *first = 0;
        *end = m.groups.Count();
        return;
    }
    // The range is half open: firstDescendant 5 with descendantCount 3 gives 5 to 8, covering
    // groups 5, 6 and 7. The group itself is not in it, and a group without descendants gives 0 to
    // 0, so loops over it do nothing.
    const Group& g = m.groups[static_cast<uint32_t>(group)];
    *first = g.descendantCount > 0 ? static_cast<uint32_t>(g.firstDescendant) : 0;
    *end = g.descendantCount > 0 ? *first + static_cast<uint32_t>(g.descendantCount) : 0;
}

}  // namespace

uint32_t MarkOf(const Model& m, uint32_t group) {
    return m.groups[group].flags & 3u;
}

void SetMark(Model& m, uint32_t group, uint32_t mark) {
    Group& g = m.groups[group];
    // The mark takes the two lowest bits; the other flags of the group are kept.
    g.flags = (g.flags & ~3u) | (mark & 3u);
    if (!IsObject(m, g)) return;
    Shape& s = m.shapes[static_cast<uint32_t>(g.shape)];
    s.flags = mark == kMarkVisible ? s.flags | kShapeVisible : s.flags & ~kShapeVisible;
}

std::vector<uint32_t> ChildrenOf(const Model& m, int32_t group) {
    // Children lie among the group's descendants; a child's own subtree
    // is stepped over whole.
    std::vector<uint32_t> out;
    uint32_t first, end;
    RangeOf(m, group, &first, &end);
    for (uint32_t i = first; i < end;) {
        const Group& g = m.groups[i];
        // A removed child is left out, yet its subtree is still stepped over below, since removal
        // sets a flag and does not move any group.
        if (g.parent == group && !Removed(g)) out.push_back(i);
        // A child at 4 with 2 descendants is followed by its next sibling at 7.
        i += 1 + (g.descendantCount > 0 ? static_cast<uint32_t>(g.descendantCount) : 0);
    }
    return out;
}

uint32_t ToggleMark(Model& m, uint32_t group) {
    // A partly visible group becomes visible, so a second toggle is needed to hide it.
    const uint32_t mark = MarkOf(m, group) == kMarkVisible ? kMarkHidden : kMarkVisible;
    SetMark(m, group, mark);
    uint32_t first, end;
    RangeOf(m, static_cast<int32_t>(group), &first, &end);
    for (uint32_t i = first; i < end; ++i) SetMark(m, i, mark);
    // Each ancestor takes its children's common mark.
    for (int32_t up = m.groups[group].parent; up >= 0;
         up = m.groups[static_cast<uint32_t>(up)].parent) {
        // 0 means no child seen yet. Children marked 1, 1, 2 give 1, 1, then 3 (partly), and once
        // it is partly no later child changes it back. Going from the parent upwards matters, as
        // each level reads the marks just set one level below.
        uint32_t common = 0;
        for (uint32_t c : ChildrenOf(m, up)) {
            const uint32_t cm = MarkOf(m, c);
            common = common == 0 ? cm : (common == cm ? common : kMarkPartly);
        }
        // An ancestor whose children are all removed has no common mark and takes the new one.
        SetMark(m, static_cast<uint32_t>(up), common == 0 ? mark : common);
    }
    return mark;
}

void MarkAll(Model& m, bool visible) {
    for (uint32_t i = 0; i < m.groups.Count(); ++i)
        SetMark(m, i, visible ? kMarkVisible : kMarkHidden);
    // Also reaches shapes that no group refers to, which SetMark cannot.
    for (uint32_t s = 0; s < m.shapes.Count(); ++s)
        m.shapes[s].flags =
            visible ? m.shapes[s].flags | kShapeVisible : m.shapes[s].flags & ~kShapeVisible;
}

// A single object is answered directly from its shape; a group or the whole model is summed over
// its range. The model is not const because shapes are flagged for a while during the count.
PartStatistics GatherStatistics(Model& m, int32_t group) {
    // Triangles and points of the level shown: the shapes' alive counts are
    // those of the level last listed, so the points are counted there too
    // (the run may be far past it). A running reduction appends records
    // meanwhile; its steps hold the level lock.
    std::lock_guard<std::mutex> lock(m.levelLock);
    const uint32_t shown = m.listedStamp;
    PartStatistics st;
    if (group >= 0) {
        const Group& g = m.groups[static_cast<uint32_t>(group)];
        if (IsObject(m, g)) {
            const Shape& s = m.shapes[static_cast<uint32_t>(g.shape)];
            st.objects = 1;
            // A negative count would turn into a huge unsigned number, so it is taken as 0.
            st.trianglesAtLoad = static_cast<uint64_t>(std::max(s.trianglesAtLoad, 0));
            st.trianglesAlive = static_cast<uint64_t>(std::max(s.trianglesAlive, 0));
            st.pointsAtLoad = CountShapePoints(m, g.shape, 0, kStampOriginal);
            st.pointsAlive = CountShapePoints(m, g.shape, 0, shown);
            st.fixation = s.fixation;
            // Returned before the test for hidden, so an object asked for by itself reports its
            // numbers even when it is hidden.
            return st;
        }
        // A hidden group shows nothing.
        if (MarkOf(m, static_cast<uint32_t>(group)) == kMarkHidden) return st;
        st.groups = 1;
    }
    uint32_t first, end;
    RangeOf(m, group, &first, &end);
    bool allVisible = true;
    double weighted = 0;
    for (uint32_t i = first; i < end; ++i) {
        const Group& g = m.groups[i];
        // Each group is judged by its own mark, and the scan goes on into the descendants of a
        // hidden one.
        if (MarkOf(m, i) == kMarkHidden) {
            allVisible = false;
            continue;
        }
        if (Removed(g)) continue;
        if (!IsObject(m, g)) {
            ++st.groups;
            continue;
        }
        Shape& s = m.shapes[static_cast<uint32_t>(g.shape)];
        if (s.flags & kShapeJoinedAway) continue;
        ++st.objects;
        const uint64_t atLoad = static_cast<uint64_t>(std::max(s.trianglesAtLoad, 0));
        st.trianglesAtLoad += atLoad;
        st.trianglesAlive += static_cast<uint64_t>(std::max(s.trianglesAlive, 0));
        // A shape without triangles still weighs in, as one.
        weighted += s.fixation * static_cast<double>(atLoad ? atLoad : 1);
        if (group >= 0) s.flags |= kShapeCounted;
    }
    // Fixation 0.5 on 100 triangles and 0.1 on 300 give (50 + 30) / 400 = 0.2. The divisor 1
    // avoids a division by zero when there are no triangles.
    st.fixation = weighted / static_cast<double>(st.trianglesAtLoad ? st.trianglesAtLoad : 1);
    if (group >= 0) {
        st.pointsAtLoad = CountShapePoints(m, -1, 1, kStampOriginal);
        st.pointsAlive = CountShapePoints(m, -1, 1, shown);
        // The flags raised in the loop must stay up until both counts are done and be down before
        // returning, or the next call would start with leftovers.
        for (uint32_t s = 0; s < m.shapes.Count(); ++s) m.shapes[s].flags &= ~kShapeCounted;
    } else {
        // With nothing hidden the stored total serves and the points need not be counted again.
        st.pointsAtLoad = allVisible ? m.pointsAtStart : CountShapePoints(m, -1, 0, kStampOriginal);
        st.pointsAlive = CountShapePoints(m, -1, 0, shown);
    }
    return st;
}

std::vector<uint32_t> CountedShapes(const Model& m, int32_t group) {
    std::vector<uint32_t> out;
    if (group >= 0 && IsObject(m, m.groups[static_cast<uint32_t>(group)])) {
        out.push_back(static_cast<uint32_t>(m.groups[static_cast<uint32_t>(group)].shape));
        return out;
    }
    // A hidden group yields no shapes, so ApplyFixation on it changes nothing.
    if (group >= 0 && MarkOf(m, static_cast<uint32_t>(group)) == kMarkHidden) return out;
    uint32_t first, end;
    RangeOf(m, group, &first, &end);
    for (uint32_t i = first; i < end; ++i) {
        const Group& g = m.groups[i];
        if (Removed(g) || MarkOf(m, i) == kMarkHidden || !IsObject(m, g)) continue;
        if (m.shapes[static_cast<uint32_t>(g.shape)].flags & kShapeJoinedAway) continue;
        out.push_back(static_cast<uint32_t>(g.shape));
    }
    return out;
}

// Also false when the part has no counted objects, as there is nothing to replace.
bool FixationDiffers(const Model& m, int32_t group, float value) {
    for (uint32_t s : CountedShapes(m, group))
        if (std::fabs(m.shapes[s].fixation - value) > 1e-12) return true;
    return false;
}

void ApplyFixation(Model& m, int32_t group, float value) {
    for (uint32_t s : CountedShapes(m, group)) m.shapes[s].fixation = value;
}

std::vector<uint32_t> PruneGroups(Model& m) {
    std::vector<uint32_t> removed;
    for (uint32_t i = 0; i < m.groups.Count(); ++i) {
        Group& g = m.groups[i];
        if (Removed(g) || !IsObject(m, g)) continue;
        if (m.shapes[static_cast<uint32_t>(g.shape)].flags & kShapeJoinedAway) {
            g.flags |= kGroupRemoved;
            removed.push_back(i);
        }
    }
    // Parents come before their children, so a parent is tested before its child goes in the same
    // pass, and the passes repeat until one removes nothing. With group 0 holding group 1 holding
    // joined-away object 2, the object goes first, then 1, and 0 in the next pass; the result is
    // 2, 1, 0.
    for (bool again = true; again;) {
        again = false;
        for (uint32_t i = 0; i < m.groups.Count(); ++i) {
            Group& g = m.groups[i];
            if (Removed(g) || IsObject(m, g)) continue;
            if (!ChildrenOf(m, static_cast<int32_t>(i)).empty()) continue;
            g.flags |= kGroupRemoved;
            removed.push_back(i);
            again = true;
        }
    }
    return removed;
}

}  // namespace mevix
