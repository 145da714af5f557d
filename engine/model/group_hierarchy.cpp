// Group hierarchy: the group list is in depth-first order with a depth per
// node; parents, descendant counts and first descendants follow from a stack
// of the inner nodes still open.
#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

bool BuildGroupsHierarchy(Model& m) {
    uint32_t count = m.groups.Count();
    if (count == 0) return true;
    auto& stack = m.groupStack;
    stack.Clear();
    if (!stack.Reserve(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Group& g = m.groups[i];
        uint32_t d = g.depth;
        if (stack.Count() > 0 && stack.Count() >= d) {
            // A depth of 0 would need a pop below the bottom of the stack.
            if (d == 0) {
                stack.Clear();
                return SetError(nullptr, kMsgBuildHierarchy);
            }
            while (stack.Count() > d - 1) {
                Group& closed = m.groups[stack[stack.Count() - 1]];
                closed.descendantCount = static_cast<int32_t>(i) - closed.firstDescendant;
                stack.PopBack();
            }
        }
        g.parent = stack.Count() > 0 ? static_cast<int32_t>(stack[stack.Count() - 1]) : -1;
        if (g.shape == -1) {
            g.descendantCount = static_cast<int32_t>(count - i - 1);
            if (!stack.PushBack(i)) {
                stack.Clear();
                return false;
            }
            if (i + 1 < count) g.firstDescendant = static_cast<int32_t>(i + 1);
        }
    }
    stack.Clear();
    return true;
}

}  // namespace mevix
