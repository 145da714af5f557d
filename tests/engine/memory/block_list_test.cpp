/*
 * Fills block lists across block boundaries and checks them by index, iterator and range, along
 * with the links that chain the blocks. A push goes to the cursor; when the cursor has reached the
 * link slot, a further push opens another block and stores its address there. Resizing, popping a
 * block and emptying the pool take the same structure apart, and the tests check that count,
 * table, cursor and link still agree afterwards. Where a pool is used it is declared before its
 * lists, so they are destroyed while it still exists.
 */
#include "engine/memory/block_list.h"

#include <gtest/gtest.h>

#include "engine/model/records.h"

namespace mevix {
namespace {

// The tests compare birth with the push index, so a record that lands in the wrong slot is
// noticed.
Triangle Numbered(uint32_t i) {
    Triangle t{};
    t.birth = i;
    t.death = ~i;
    return t;
}

// A block is 131072 bytes: 131064 one-byte elements plus an 8-byte address. Other capacities are
// 131064 divided by the element size, rounded down, so 4-byte elements give 32766 and a 64-byte
// Triangle gives 2047. Changing a record's size changes its count here.
TEST(BlockList, ElementsPerBlockLeaveRoomForAnAddressLink) {
    EXPECT_EQ((BlockList<char, kTagModelNames>::kPerBlock), 131064u);
    EXPECT_EQ((BlockList<Line, kTagModelLines>::kPerBlock), 6553u);
    EXPECT_EQ((BlockList<Triangle, kTagModelTriangles>::kPerBlock), 2047u);
    EXPECT_EQ((BlockList<Point, kTagModelPoints>::kPerBlock), 8191u);
    EXPECT_EQ((BlockList<CornerRef, kTagPointCorners>::kPerBlock), 32766u);
    EXPECT_EQ((BlockList<uint32_t, kTagShapeTriangles>::kPerBlock), 32766u);
    EXPECT_EQ((BlockList<Material, kTagModelMaterials>::kPerBlock), 1820u);
    EXPECT_EQ((BlockList<Shape, kTagModelShapes>::kPerBlock), 3276u);
    EXPECT_EQ((BlockList<Group, kTagModelGroups>::kPerBlock), 4095u);
}

TEST(BlockList, SecondBlockOpensAtElement2048AndIsLinked) {
    TagPool pool;
    BlockList<Triangle, kTagModelTriangles> list(pool);
    for (uint32_t i = 0; i < 2047; ++i) ASSERT_TRUE(list.PushBack(Numbered(i)));
    EXPECT_EQ(list.blockCount, 1u);
    EXPECT_EQ(ListNextBlock(list.linkSlot), nullptr);
    EXPECT_EQ(list.cursor, list.linkSlot);  // full, but no block opened ahead

    ASSERT_TRUE(list.PushBack(Numbered(2047)));
    EXPECT_EQ(list.blockCount, 2u);
    // The link follows the last record directly, at 2047 * 64 = 131008, not in the final 8 bytes
    // of the block.
    uint8_t* firstLink = list.BlockAt(0) + 2047 * sizeof(Triangle);
    EXPECT_EQ(ListNextBlock(firstLink), list.BlockAt(1));
    EXPECT_EQ(ListNextBlock(list.linkSlot), nullptr);
    EXPECT_EQ(list[2047].birth, 2047u);
    EXPECT_EQ(list[2046].birth, 2046u);
    EXPECT_EQ(list.Count(), 2048u);
}

TEST(BlockList, IteratorFollowsLinksAndStaysOnTheLastSlot) {
    TagPool pool;
    BlockList<Triangle, kTagModelTriangles> list(pool);
    EXPECT_EQ(list.it.index, -1);
    EXPECT_EQ(list.Rewind(), nullptr);  // no block yet
    // Ending on a full block puts the last record next to a null link, the case where Advance()
    // has no block to follow.
    const uint32_t n = 2 * 2047;        // exactly two full blocks
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(list.PushBack(Numbered(i)));

    Triangle* t = list.Rewind();
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->birth, i);
        ASSERT_EQ(t, &list[i]);
        // Skipping the last step leaves t on the final record, which the check after the loop
        // compares with.
        if (i + 1 < n) t = list.Advance();
    }
    EXPECT_EQ(list.it.index, n - 1);
    // Past the end of the last block the iterator stays where it is.
    EXPECT_EQ(list.Advance(), t);
    EXPECT_EQ(list.it.index, n - 1);
}

TEST(BlockList, ForRangeVisitsEveryRecordAcrossBlocks) {
    TagPool pool;
    BlockList<Point, kTagModelPoints> list(pool);
    // The range starts inside the first block, crosses the boundaries at 8191 and 16382, and ends
    // five records into the third block. Its end is exclusive, giving 16387 - 8000 = 8387 visits.
    const uint32_t n = 8191 * 2 + 5;
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(list.PushBack(Point{i, 0, 0, 0}));
    // Counted separately because inOrder would stay true if the callback never ran.
    uint64_t visited = 0;
    bool inOrder = true;
    list.ForRange(8000, n, [&](uint32_t i, const Point& p) {
        inOrder = inOrder && p.birth == i;
        ++visited;
    });
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(visited, n - 8000);
}

TEST(BlockList, ResizeKeepsCursorInStepAndReleasesEmptyBlocks) {
    TagPool pool;
    BlockList<uint32_t, kTagShapeTriangles> list(pool);
    const uint32_t per = list.kPerBlock;
    struct Step {
        uint32_t n;
        uint32_t blocks;
    };
    // Blocks are the element count divided by per, rounded up: per + 1 needs two, 3 * per exactly
    // three. The step to 0 drops the table too, so the step to 5 has to build it again.
    const Step steps[] = {
        {per + 1, 2}, {3 * per, 3}, {per, 1}, {per + 1, 2}, {10, 1}, {0, 0}, {5, 1},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(list.Resize(s.n));
        EXPECT_EQ(list.Count(), s.n);
        EXPECT_EQ(list.blockCount, s.blocks) << s.n;
        if (s.n == 0) {
            EXPECT_EQ(list.table, nullptr);
            EXPECT_EQ(list.cursor, nullptr);
            continue;
        }
        for (uint32_t i = 0; i < s.n; ++i) list[i] = i;
        // The next push lands right after the last element.
        ASSERT_TRUE(list.PushBack(0xC0FFEEu));
        EXPECT_EQ(list[s.n], 0xC0FFEEu);
        EXPECT_EQ(list[s.n - 1], s.n - 1);
        // Removes the extra element. Where n is a multiple of per, that push had opened another
        // block.
        ASSERT_TRUE(list.Resize(s.n));
    }
}

TEST(BlockList, PopBlockMakesThePreviousBlockCurrentAndFull) {
    TagPool pool;
    BlockList<Group, kTagModelGroups> list(pool);
    for (uint32_t i = 0; i < 4095 + 3; ++i) ASSERT_TRUE(list.PushBack(Group{}));
    // The three records in the second block go with it, leaving 4095.
    ListPopBlock(list);
    EXPECT_EQ(list.blockCount, 1u);
    EXPECT_EQ(list.currentBlock, list.BlockAt(0));
    EXPECT_EQ(list.cursor, list.linkSlot);
    // Without clearing this link, the list would still lead to the block just given back.
    EXPECT_EQ(ListNextBlock(list.linkSlot), nullptr);
    list.FreeAll();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.blockCount, 0u);
    EXPECT_EQ(list.table, nullptr);
}

TEST(BlockList, EmptyingThePoolFreesRegisteredLists) {
    TagPool pool;
    BlockList<Triangle, kTagModelTriangles> tris(pool);
    BlockList<char, kTagModelNames> names(pool);
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_TRUE(tris.PushBack(Numbered(i)));
    ASSERT_TRUE(names.PushBack('a'));
    // Empty() is an action here, not a question: it takes the blocks away from both lists, three
    // of them from tris (2047 + 2047 + 906 records).
    EXPECT_TRUE(pool.Empty());
    EXPECT_EQ(tris.Count(), 0u);
    EXPECT_EQ(tris.blockCount, 0u);
    EXPECT_EQ(tris.table, nullptr);
    EXPECT_EQ(names.Count(), 0u);
    // The list needs no new binding after the pool was emptied; a push starts it again from its
    // first block.
    ASSERT_TRUE(tris.PushBack(Numbered(42)));
    EXPECT_EQ(tris[0].birth, 42u);
}

}  // namespace
}  // namespace mevix
