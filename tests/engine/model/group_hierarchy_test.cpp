#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/model/model_fixture.h"

namespace mevix::test {
namespace {

struct Node {
    uint32_t depth;
    int32_t shape;  // -1 for an inner node
};
struct Expect {
    int32_t parent;
    int32_t descendants;
    int32_t firstDescendant;
};

class GroupHierarchyTest : public ModelTest {
protected:
    void Load(const std::vector<Node>& nodes) {
        for (const Node& n : nodes) {
            Group g = NewGroup();
            g.depth = n.depth;
            g.shape = n.shape;
            ASSERT_TRUE(AppendGroup(model, g));
        }
    }
};

TEST_F(GroupHierarchyTest, NestsByDepth) {
    struct Case {
        std::vector<Node> nodes;
        std::vector<Expect> expect;
    };
    const Case cases[] = {
        // Depths 1, 2, 2, 1 with two leaves under group 0.
        {{{1, -1}, {2, 0}, {2, 1}, {1, 2}},
         {{-1, 2, 1}, {0, 0, 0}, {0, 0, 0}, {-1, 0, 0}}},
        // Two levels of inner nodes closed together by a return to depth 1.
        {{{1, -1}, {2, -1}, {3, 0}, {3, 1}, {1, -1}, {2, 2}},
         {{-1, 3, 1}, {0, 2, 2}, {1, 0, 0}, {1, 0, 0}, {-1, 1, 5}, {4, 0, 0}}},
        // An inner node without children, then a sibling; the last inner node
        // keeps the count of all groups after it (none).
        {{{1, -1}, {1, -1}, {2, 0}, {1, -1}},
         {{-1, 0, 1}, {-1, 1, 2}, {1, 0, 0}, {-1, 0, 0}}},
        // Inner nodes still open at the end keep the count of everything after.
        {{{1, -1}, {2, -1}, {3, 0}},
         {{-1, 2, 1}, {0, 1, 2}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        pool.Empty();
        Load(c.nodes);
        ASSERT_TRUE(BuildGroupsHierarchy(model));
        for (uint32_t i = 0; i < c.expect.size(); ++i) {
            const Group& g = model.groups[i];
            EXPECT_EQ(g.parent, c.expect[i].parent) << "group " << i;
            EXPECT_EQ(g.descendantCount, c.expect[i].descendants) << "group " << i;
            EXPECT_EQ(g.firstDescendant, c.expect[i].firstDescendant) << "group " << i;
        }
        EXPECT_EQ(model.groupStack.items, nullptr);
    }
}

TEST_F(GroupHierarchyTest, DepthZeroBelowAnOpenNodeCannotNest) {
    Load({{1, -1}, {2, 0}, {0, 1}});
    EXPECT_FALSE(BuildGroupsHierarchy(model));
    EXPECT_EQ(gEngineState.code, kMsgBuildHierarchy);
    EXPECT_STREQ(FormatError(gEngineState), "BuildGroupsHierarchy: cannot build hierarchy");
}

TEST_F(GroupHierarchyTest, NoGroupsIsFine) { EXPECT_TRUE(BuildGroupsHierarchy(model)); }

}  // namespace
}  // namespace mevix::test
