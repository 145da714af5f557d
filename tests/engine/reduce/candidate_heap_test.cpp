/*
 * Checks the order in which a run takes its removal candidates and the lookup of recorded levels.
 * The heap tests append candidates unordered, turn them into a heap in one step, push more one at
 * a time, then pop everything and compare the sequence, once with a hand-written list and once
 * with a sort. The level test records three levels and reads back the entries between and beyond
 * them.
 */
#include "engine/reduce/candidate_heap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <vector>

#include "engine/memory/messages.h"
#include "engine/reduce/level_table.h"

namespace mevix {
namespace {

TEST(CandidateHeap, PopsLargestKeyThenLargestPoint) {
    TagPool pool;
    CandidateHeap heap(pool);
    ASSERT_TRUE(heap.Reserve(64));
    // Points of fully fixed parts go after all others, points whose hole
    // cannot be filled after all others of their class, and each class by
    // key.
    const Candidate input[] = {{-5, 1},
                               {0, 3},
                               {0, 9},
                               {-1, 4},
                               {0, 2},
                               {-5, 7},
                               {-1e30f, 0},
                               {0, 12, true},
                               {-2, 10, true},
                               {-1, 5, false, true},
                               {-16, 11, false, true},
                               {-1, 13, true, true},
                               {-0.5f, 14, true},
                               {-FLT_MAX, 15}};
    for (const Candidate& c : input) ASSERT_TRUE(heap.PushBack(c));
    MakeCandidateHeap(heap);
    // These two arrive after the heap is built and must still land mid-order: point 8 ties with
    // point 4 on key -1 and goes first as the larger, while fixed point 6 falls between the fixed
    // keys -0.5 and -2.
    ASSERT_TRUE(PushCandidate(heap, {-1, 8}));
    ASSERT_TRUE(PushCandidate(heap, {-1, 6, true}));
    // Class outranks key: point 12 has key 0 but is fixed, so it pops after unfillable point 11
    // with key -16.
    const Candidate expected[] = {{0, 9},
                                  {0, 3},
                                  {0, 2},
                                  {-1, 8},
                                  {-1, 4},
                                  {-5, 7},
                                  {-5, 1},
                                  {-1e30f, 0},
                                  {-FLT_MAX, 15},
                                  {-1, 5, false, true},
                                  {-16, 11, false, true},
                                  {0, 12, true},
                                  {-0.5f, 14, true},
                                  {-1, 6, true},
                                  {-2, 10, true},
                                  {-1, 13, true, true}};
    for (const Candidate& e : expected) {
        Candidate c;
        ASSERT_TRUE(PopCandidate(heap, &c));
        EXPECT_EQ(c.key, e.key);
        EXPECT_EQ(c.point, e.point);
        EXPECT_EQ(c.fixed, e.fixed);
        EXPECT_EQ(c.unfillable, e.unfillable);
    }
    // The loop popped all 16 candidates, 14 loaded and 2 pushed, so the next pop fails; resetting
    // the state first ties the code and detail below to that pop.
    InitEngineState(gEngineState);
    Candidate c;
    EXPECT_FALSE(PopCandidate(heap, &c));
    EXPECT_EQ(gEngineState.code, kMsgVectorEmpty);
    EXPECT_STREQ(gEngineState.detail, "removal candidates");
}

TEST(CandidateHeap, MatchesASortOnRandomInput) {
    TagPool pool;
    CandidateHeap heap(pool);
    ASSERT_TRUE(heap.Reserve(5000));
    std::mt19937 rng(3);
    std::vector<Candidate> all;
    for (uint32_t i = 0; i < 3000; ++i) {
        // Only 50 keys for 3000 candidates forces many ties, while the unique point number leaves
        // a single valid order, so comparing points alone is enough below.
        Candidate c{-static_cast<float>(rng() % 50), i, rng() % 4 == 0, rng() % 4 == 0};
        all.push_back(c);
        if (i < 2000) {
            ASSERT_TRUE(heap.PushBack(c));
        }
    }
    MakeCandidateHeap(heap);
    for (uint32_t i = 2000; i < 3000; ++i) ASSERT_TRUE(PushCandidate(heap, all[i]));
    std::sort(all.begin(), all.end(), CandidateBefore);
    for (const Candidate& e : all) {
        Candidate c;
        ASSERT_TRUE(PopCandidate(heap, &c));
        ASSERT_EQ(c.point, e.point);
    }
}

TEST(LevelTable, RecordFillsToTheEnd) {
    LevelTable t;
    ClearLevelTable(t);
    EXPECT_EQ(FindLevel(t, 0), nullptr);
    RecordLevel(t, 0, 1000, 2000000000u);
    RecordLevel(t, 10, 900, 2000000050u);
    RecordLevel(t, 12, 880, 2000000060u);
    EXPECT_EQ(FindLevel(t, 0)->stamp, 2000000000u);
    // Recording level 10 also filled the entries above it, and recording 12 overwrote only from 12
    // on, so 11 still holds level 10's 900 triangles.
    EXPECT_EQ(FindLevel(t, 11)->triangles, 900u);  // a share skipped by one step
    EXPECT_EQ(FindLevel(t, 12)->stamp, 2000000060u);
    EXPECT_EQ(FindLevel(t, 13), nullptr);  // not reached
    // The last record reaches entry 100, yet FindLevel returns null above 12, the highest level
    // recorded.
    EXPECT_EQ(t.entries[100].stamp, 2000000060u);
}

}  // namespace
}  // namespace mevix
