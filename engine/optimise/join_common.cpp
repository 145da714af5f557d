#include "engine/optimise/join_common.h"

namespace mevix {

void MarkJoinedAway(Model& m, uint32_t shape) {
    Shape& s = m.shapes[shape];
    s.flags |= kShapeJoinedAway;
    // The objects tree drops the node of a shape that no longer has triangles.
    if (s.group >= 0 && static_cast<uint32_t>(s.group) < m.groups.Count())
        m.groups[static_cast<uint32_t>(s.group)].flags |= kGroupRemoved;
}

}  // namespace mevix
