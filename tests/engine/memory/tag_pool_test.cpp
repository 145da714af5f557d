/*
 * Tests the pool that keeps one memory region per tag, and the arrays and block lists bound to
 * those tags. An array first reserves a range in whole granules, then commits granules as elements
 * are added, and cannot grow past the reservation. Containers register as owner of their tag when
 * constructed, which is how emptying the pool can reset them. Failures come back as false, null or
 * zero; the containers also leave a code and the tag's name in the global gEngineState, so tests
 * reset it before expecting a new code.
 */
#include "engine/memory/tag_pool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/memory/block_list.h"
#include "engine/memory/messages.h"
#include "engine/memory/tagged_array.h"

namespace mevix {
namespace {

// Two 4-byte fields make 8 bytes, which the tests rely on when they write kGranule / 8 for the
// records in one granule.
struct Rec8 {
    uint32_t a, b;
};

// gEngineState outlives a test, so it is reset before each one. The pool is a member and therefore
// outlives the arrays declared in a test body, whose destructors still need it.
class TaggedArrayTest : public ::testing::Test {
protected:
    void SetUp() override { InitEngineState(gEngineState); }
    TagPool pool;
};

TEST_F(TaggedArrayTest, ReserveZeroThenPositive) {
    TaggedArray<Rec8, kTagRemovalCandidates> a(pool);
    // Reserving nothing succeeds but creates no region, and it does not use up the array's
    // reservation: the request for 10 below still works.
    EXPECT_TRUE(a.Reserve(0));
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).base, nullptr);
    ASSERT_TRUE(a.Reserve(10));
    EXPECT_NE(a.items, nullptr);
    EXPECT_EQ(a.readPos, a.items);
    EXPECT_EQ(a.elementSize, 8u);
    // Ten records need 80 bytes, but the capacity counts what the rounded-up granule holds: 131072
    // / 8 = 16384.
    EXPECT_EQ(a.reservedCapacity, kGranule / 8);  // one whole granule
    EXPECT_EQ(a.committedCapacity, 0u);           // nothing committed yet
}

TEST_F(TaggedArrayTest, ReserveFailuresReportCode12WithTagName) {
    struct Case {
        bool reserveFirst;
        uint32_t count;
        bool ok;
    };
    // Element size 4: 32767 granules is the largest reservation allowed.
    const uint32_t maxOk = (kMaxGranules - 1) * (kGranule / 4);
    // An array takes one reservation until it is cleared, so a second request fails whatever its
    // size. The other cases sit on the upper limit: one element more than maxOk rounds up to 32768
    // granules, which is exactly 2^32 bytes.
    const Case cases[] = {
        {true, 5, false},             // already reserved, memory plentiful
        {false, maxOk, true},         // 32767 granules
        {false, maxOk + 1, false},    // 32768 granules
        {false, 0xFFFFFFFFu, false},  // far beyond
    };
    for (const Case& c : cases) {
        InitEngineState(gEngineState);
        TaggedArray<uint32_t, kTagFanPoints> a(pool);
        if (c.reserveFirst) {
            ASSERT_TRUE(a.Reserve(1));
        }
        EXPECT_EQ(a.Reserve(c.count), c.ok) << c.count;
        if (c.ok) {
            EXPECT_EQ(gEngineState.code, 0);
            // The largest request fills its granules exactly, so rounding adds no capacity.
            EXPECT_EQ(a.reservedCapacity, maxOk);
        } else {
            EXPECT_EQ(gEngineState.code, kMsgNoMemReserve);
            EXPECT_STREQ(FormatError(gEngineState),
                         "Not enough memory is available to storage this vector (reserve): "
                         "fan points");
        }
        // This also runs after refused reservations, so Clear() has to accept an array that has no
        // region.
        a.Clear();
    }
}

TEST_F(TaggedArrayTest, PushGrowsByGranulesAndStopsAtReservation) {
    TaggedArray<Rec8, kTagRemovalCandidates> a(pool);
    ASSERT_TRUE(a.Reserve(2 * kGranule / 8));  // two granules
    const uint32_t perGranule = kGranule / 8;
    // Fills the first granule to its last byte, so the next push is the one that needs another.
    for (uint32_t i = 0; i < perGranule; ++i) ASSERT_TRUE(a.PushBack({i, ~i}));
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).committedGranules, 1u);
    ASSERT_TRUE(a.PushBack({7, 7}));
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).committedGranules, 2u);  // exactly one more
    while (a.Count() < 2 * perGranule) ASSERT_TRUE(a.PushBack({1, 1}));

    // A full reservation is not extended or moved. The push fails, and the count and the earlier
    // records stay as they were.
    EXPECT_FALSE(a.PushBack({9, 9}));
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_STREQ(gEngineState.detail, "removal candidates");
    EXPECT_EQ(a.Count(), 2 * perGranule);
    EXPECT_EQ(a[0].a, 0u);
    // These two records are neighbours on either side of the granule boundary, showing that
    // committing the second granule left the first intact.
    EXPECT_EQ(a[perGranule - 1].b, ~(perGranule - 1));
    EXPECT_EQ(a[perGranule].a, 7u);
}

// A push commits memory but does not reserve it, so an array without a reservation refuses even
// its first element.
TEST_F(TaggedArrayTest, PushWithoutReserveFails) {
    TaggedArray<Rec8, kTagRemovalCandidates> a(pool);
    EXPECT_FALSE(a.PushBack({1, 2}));
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_EQ(a.Count(), 0u);
}

TEST_F(TaggedArrayTest, PopEmptyAndResizeBeyondReservation) {
    TaggedArray<Rec8, kTagRemovalCandidates> a(pool);
    // Popping an empty array is reported as an error; the count is unsigned and would wrap if it
    // were lowered from 0.
    EXPECT_FALSE(a.PopBack());
    EXPECT_EQ(gEngineState.code, kMsgVectorEmpty);
    EXPECT_STREQ(FormatError(gEngineState), "This vector is empty (pop_back): removal candidates");

    ASSERT_TRUE(a.Reserve(100));
    ASSERT_TRUE(a.Resize(100));
    EXPECT_EQ(a.Count(), 100u);
    a[99] = {5, 6};  // committed and writable
    EXPECT_TRUE(a.PopBack());
    EXPECT_EQ(a.Count(), 99u);

    InitEngineState(gEngineState);
    // The limit is the rounded capacity and not the 100 asked for: Resize(101) would still fit in
    // the granule.
    EXPECT_FALSE(a.Resize(a.reservedCapacity + 1));
    EXPECT_EQ(gEngineState.code, kMsgNoMemResize);
    // A failed resize keeps the old count, here the 99 left by the pop.
    EXPECT_EQ(a.Count(), 99u);
}

TEST_F(TaggedArrayTest, AppendInPlaceGrowsByGranulesAndStopsAtReservation) {
    TaggedArray<Rec8, kTagRemovalCandidates> a(pool);
    EXPECT_EQ(a.Append(), nullptr);  // nothing reserved
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    InitEngineState(gEngineState);

    ASSERT_TRUE(a.Reserve(2 * kGranule / 8));  // two granules
    const uint32_t perGranule = kGranule / 8;
    // Leaves one free slot in the first granule, so that the next request has to span two.
    Rec8* first = a.AppendN(perGranule - 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).committedGranules, 1u);
    // Three more straddle the granule boundary: the second granule is
    // committed before any of them is handed out.
    Rec8* across = a.AppendN(3);
    // Slots from successive calls are adjacent, even across granules, because the whole range was
    // reserved at once.
    ASSERT_EQ(across, first + perGranule - 1);
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).committedGranules, 2u);
    // These land at indexes perGranule - 1 to perGranule + 1, so a[perGranule] is the middle one
    // and its b is 10 + 1 = 11.
    for (uint32_t i = 0; i < 3; ++i) across[i] = {i, 10 + i};
    Rec8* one = a.Append();
    ASSERT_EQ(one, across + 3);
    *one = {7, 8};
    // Slots count as elements as soon as they are handed out: (perGranule - 1) + 3 + 1. The caller
    // has to fill them before they are read.
    EXPECT_EQ(a.Count(), perGranule + 3);
    EXPECT_EQ(a[perGranule].b, 11u);
    EXPECT_EQ(a[perGranule + 2].a, 7u);

    // Asking for more than the reservation holds changes nothing.
    const uint32_t room = 2 * perGranule - a.Count();
    // All or nothing: with 16381 slots left, a request for 16382 gets none of them rather than a
    // shorter run.
    EXPECT_EQ(a.AppendN(room + 1), nullptr);
    EXPECT_EQ(gEngineState.code, kMsgNoMemPushBack);
    EXPECT_STREQ(gEngineState.detail, "removal candidates");
    EXPECT_EQ(a.Count(), perGranule + 3);
    ASSERT_NE(a.AppendN(room), nullptr);  // exactly the rest fits
    EXPECT_EQ(a.Append(), nullptr);
}

TEST_F(TaggedArrayTest, ElementSizeIsTheRecordsOrTheOneGivenAtReservation) {
    // An array's elements are its record type's size unless its owner gives
    // another, as the triangle attributes do.
    TaggedArray<Rec8, kTagRemovalCandidates> records(pool);
    ASSERT_TRUE(records.Reserve(10));
    EXPECT_EQ(records.elementSize, sizeof(Rec8));
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).reservedCapacity, kGranule / sizeof(Rec8));
    // A size of none cannot be reserved.
    TaggedArray<uint8_t, kTagFileBytes> bytes(pool);
    // Without the second argument the element size would be 1 for this type; passing 0 overrides
    // that and is refused.
    EXPECT_FALSE(bytes.Reserve(10, 0));
    EXPECT_EQ(gEngineState.code, kMsgNoMemReserve);

    TaggedArray<uint8_t, kTagTriangleAttributes> a(pool);
    // The record size is known at run time and not from the type, so these records go in and out
    // through the raw calls, which step by elementSize.
    ASSERT_TRUE(a.Reserve(10, 36));
    EXPECT_EQ(a.elementSize, 36u);
    uint8_t rec[36];
    for (int i = 0; i < 36; ++i) rec[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(a.PushBackRaw(rec));
    ASSERT_TRUE(a.PushBackRaw(rec));
    // The last byte of the second record, at offset 36 + 35 = 71, is right only if both the copy
    // and the step used 36 bytes.
    EXPECT_EQ(a.RawAt(1)[35], 35);
}

TEST_F(TaggedArrayTest, EmptyingThePoolResetsRegisteredArrays) {
    TaggedArray<Rec8, kTagRemovalCandidates> fans(pool);
    TaggedArray<uint32_t, kTagAffectedPoints> ppnts(pool);
    TaggedArray<uint8_t, kTagTriangleAttributes> attrs(pool);
    ASSERT_TRUE(fans.Reserve(10));
    ASSERT_TRUE(fans.PushBack({1, 2}));
    ASSERT_TRUE(ppnts.Reserve(10));
    ASSERT_TRUE(ppnts.Resize(5));
    // Reserved but never filled: the pool has to reset an array with no committed elements as
    // well.
    ASSERT_TRUE(attrs.Reserve(4, 24));

    EXPECT_TRUE(pool.Empty());
    // The arrays differ in element type, so they are checked through the header they share.
    for (TaggedArrayHeader* h :
         {static_cast<TaggedArrayHeader*>(&fans), static_cast<TaggedArrayHeader*>(&ppnts),
          static_cast<TaggedArrayHeader*>(&attrs)}) {
        // The binding survives, which is why the arrays can be reserved again below without being
        // constructed anew.
        EXPECT_EQ(h->pool, &pool);
        EXPECT_EQ(h->count, 0u);
        EXPECT_EQ(h->items, nullptr);
        EXPECT_EQ(h->readPos, nullptr);
        // The array forgets its element size, while the pool's entry for the tag keeps it, as
        // checked further down.
        EXPECT_EQ(h->elementSize, 0u);
        EXPECT_EQ(h->committedCapacity, 0u);
        EXPECT_EQ(h->reservedCapacity, 0u);
    }
    // Walks the whole table, so tags that no array here has used are checked too.
    for (uint32_t t = 0; t < kTagCount; ++t) {
        const TagEntry& e = pool.Entry(t);
        EXPECT_EQ(e.base, nullptr);
        EXPECT_EQ(e.reservedBytes, 0u);
        EXPECT_EQ(e.committedBytes, 0u);
    }
    // Each tag keeps the element size it was last reserved with.
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).elementSize, sizeof(Rec8));
    EXPECT_EQ(pool.Entry(kTagTriangleAttributes).elementSize, 24u);
    // The arrays are usable again after the pool was emptied.
    ASSERT_TRUE(fans.Reserve(3));
    ASSERT_TRUE(fans.PushBack({3, 4}));
    EXPECT_EQ(fans[0].a, 3u);
}

// kTagCount is one past the last valid tag. Each call turns it down with its own failure value,
// null, zero or false, before a table entry could be read out of bounds.
TEST(TagPool, RejectsTagsBeyondTheLast) {
    TagPool pool;
    const uint32_t beyond = kTagCount;
    EXPECT_EQ(pool.Reserve(beyond, 10, 4), nullptr);
    EXPECT_EQ(pool.Commit(beyond, 1), 0u);
    EXPECT_FALSE(pool.Release(beyond));
    EXPECT_FALSE(pool.Decommit(beyond));
    EXPECT_FALSE(pool.RegisterOwner(beyond, nullptr));
    EXPECT_EQ(pool.Query(beyond, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(pool.AllocateBlock(beyond), nullptr);
    EXPECT_STREQ(TagName(beyond), "");
    // Ties the end of the name table to the end of the tag list: a tag added at the end changes
    // the name expected here.
    EXPECT_STREQ(TagName(kTagCount - 1), "tessellator points");
    EXPECT_STREQ(TagName(0), "drawn shapes");
    EXPECT_STREQ(TagName(kTagRemovalCandidates), "removal candidates");
}

TEST(TagPool, CommitReserveAndDecommitRules) {
    TagPool pool;
    const uint32_t tag = kTagRibs;
    EXPECT_EQ(pool.Commit(tag, 1), 0u);  // nothing reserved
    EXPECT_EQ(pool.Reserve(tag, 10000, 0), nullptr);  // elements of no size
    uint8_t* base = pool.Reserve(tag, 10000, 28);
    ASSERT_NE(base, nullptr);
    // A reference to the pool's own entry, so the checks below see each later change without
    // asking for it again.
    const TagEntry& e = pool.Entry(tag);
    // 10000 records of 28 bytes are 280000 bytes, which round up to three granules. Their capacity
    // is 393216 / 28 = 14043 whole records, more than were asked for.
    EXPECT_EQ(e.reservedGranules, (10000u * 28 + kGranule - 1) / kGranule);
    EXPECT_EQ(e.reservedCapacity, e.reservedBytes / 28);
    // A smaller request keeps the region as it is.
    EXPECT_EQ(pool.Reserve(tag, 5000, 28), base);
    // Asking for more than is reserved commits nothing, instead of committing as much as would
    // fit.
    EXPECT_EQ(pool.Commit(tag, e.reservedCapacity + 1), 0u);
    // 4682 * 28 = 131096 bytes, 24 more than one granule. Commit returns the capacity of what is
    // now committed, 262144 / 28 = 9362 records, not the number requested.
    uint32_t cap = pool.Commit(tag, 4682);  // just over one granule of 28-byte records
    EXPECT_EQ(e.committedGranules, 2u);
    EXPECT_EQ(cap, 2 * kGranule / 28);
    // Dirties both granules, so that the zero read after the decommit below can come only from
    // fresh pages.
    std::memset(base, 0xAB, e.committedBytes);
    EXPECT_EQ(pool.Commit(tag, 10), cap);  // never shrinks

    // Decommit keeps the range; committing again gives fresh zero pages.
    EXPECT_TRUE(pool.Decommit(tag));
    EXPECT_EQ(e.committedBytes, 0u);
    EXPECT_EQ(e.base, base);
    ASSERT_GT(pool.Commit(tag, 1), 0u);
    EXPECT_EQ(base[0], 0);

    // A larger reservation discards the contents.
    base[0] = 0x5A;
    // The old pointer must not be used after this call: the region is replaced, nothing in the new
    // one is committed yet, and it needs a Commit before its first access.
    uint8_t* bigger = pool.Reserve(tag, e.reservedCapacity * 4, 28);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(e.committedBytes, 0u);
    ASSERT_GT(pool.Commit(tag, 1), 0u);
    EXPECT_EQ(bigger[0], 0);

    EXPECT_TRUE(pool.Release(tag));
    EXPECT_EQ(e.base, nullptr);
    // The element size stays in the entry after the region is gone.
    EXPECT_EQ(e.elementSize, 28u);
}

// A tag has one live owner per pool: a second array or block list bound to
// it would share (and overwrite, or free) the first one's memory. Debug
// builds stop at the binding; other builds refuse it with kMsgNoMemReserve, and
// the refused container can hold nothing while the owner is untouched.
#ifdef NDEBUG
TEST_F(TaggedArrayTest, ASecondLiveOwnerOfATagIsRefusedAndTheFirstKeepsItsMemory) {
    TaggedArray<Rec8, kTagRemovalCandidates> first(pool);
    ASSERT_TRUE(first.Reserve(16));
    ASSERT_TRUE(first.PushBack({7, 8}));
    {
        // A constructor has no return value, so the refused binding is reported through
        // gEngineState.
        TaggedArray<Rec8, kTagRemovalCandidates> second(pool);
        EXPECT_EQ(gEngineState.code, kMsgNoMemReserve);
        EXPECT_STREQ(gEngineState.detail, "removal candidates");
        // The name labels a failing case. The lambdas capture nothing, so they convert to plain
        // function pointers.
        struct Attempt {
            const char* name;
            bool (*run)(TaggedArray<Rec8, kTagRemovalCandidates>&);
        };
        const Attempt attempts[] = {
            {"reserve", [](TaggedArray<Rec8, kTagRemovalCandidates>& a) { return a.Reserve(4); }},
            {"push",
             [](TaggedArray<Rec8, kTagRemovalCandidates>& a) {
                 return a.PushBack({1, 1});
             }},
            {"append",
             [](TaggedArray<Rec8, kTagRemovalCandidates>& a) { return a.AppendN(2) != nullptr; }},
            {"resize", [](TaggedArray<Rec8, kTagRemovalCandidates>& a) { return a.Resize(1); }},
        };
        for (const Attempt& a : attempts) {
            // Each attempt has to set the code itself. It is the reserve code even for push,
            // append and resize, unlike an array that is bound but unreserved, which reports the
            // push_back code.
            InitEngineState(gEngineState);
            EXPECT_FALSE(a.run(second)) << a.name;
            EXPECT_EQ(gEngineState.code, kMsgNoMemReserve) << a.name;
            EXPECT_EQ(second.items, nullptr) << a.name;
        }
        second.Clear();  // must not release the owner's region
    }
    // By now the second array's destructor has run as well, and it must not have cleared an
    // ownership it never held.
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).owner, &first);
    ASSERT_NE(pool.Entry(kTagRemovalCandidates).base, nullptr);
    EXPECT_EQ(first[0].a, 7u);
    EXPECT_EQ(first[0].b, 8u);
    ASSERT_TRUE(first.PushBack({9, 10}));

    // Block lists follow the same rule.
    BlockList<uint32_t, kTagShapeTriangles> list(pool);
    ASSERT_TRUE(list.PushBack(5));
    InitEngineState(gEngineState);
    BlockList<uint32_t, kTagShapeTriangles> other(pool);
    EXPECT_EQ(gEngineState.code, kMsgNoMemReserve);
    EXPECT_FALSE(other.PushBack(6));
    EXPECT_EQ(other.Count(), 0u);
    EXPECT_EQ(list[0], 5u);
    // Succeeds although a refused list is still alive; the pool resets the list that is registered
    // as owner.
    ASSERT_TRUE(pool.Empty());
    EXPECT_EQ(list.Count(), 0u) << "emptying the pool frees the owning list";
}
#else
TEST(TaggedArrayDeathTest, ASecondLiveOwnerOfATagStopsADebugBuild) {
    using Fans = TaggedArray<Rec8, kTagRemovalCandidates>;
    TagPool pool;
    Fans first(pool);
    // The second binding runs in a child process, so its abort leaves this test running. The alias
    // keeps the template's comma out of the macro, where it would separate two arguments.
    EXPECT_DEATH({ Fans second(pool); }, "bound to another live array");
}
#endif

TEST_F(TaggedArrayTest, ATagIsFreeForANewOwnerOnceItsOwnerIsGone) {
    {
        TaggedArray<Rec8, kTagRemovalCandidates> first(pool);
        ASSERT_TRUE(first.Reserve(4));
    }
    // The destructor gives up the tag; a stale owner here would make the next binding fail.
    EXPECT_EQ(pool.Entry(kTagRemovalCandidates).owner, nullptr);
    TaggedArray<Rec8, kTagRemovalCandidates> next(pool);
    EXPECT_EQ(gEngineState.code, kMsgNoError);
    EXPECT_TRUE(next.Reserve(4));
    // Another pool's tag is another region altogether.
    TagPool otherPool;
    // Ownership is recorded per pool, so next and elsewhere can hold the same tag at once without
    // seeing each other's records.
    TaggedArray<Rec8, kTagRemovalCandidates> elsewhere(otherPool);
    ASSERT_TRUE(elsewhere.Reserve(4));
    ASSERT_TRUE(elsewhere.PushBack({1, 2}));
    ASSERT_TRUE(next.PushBack({3, 4}));
    EXPECT_EQ(elsewhere[0].a, 1u);
    EXPECT_NE(otherPool.Entry(kTagRemovalCandidates).base, pool.Entry(kTagRemovalCandidates).base);
}

// Blocks given back are kept for the next load, and come back zero-filled
// like fresh ones, whatever was written into them.
TEST(TagPool, BlocksComeBackZeroFilled) {
    TagPool pool;
    // The granule counts cover a single granule, the size used for block tables, and a larger
    // block.
    for (uint32_t granules : {1u, kBlockTableGranules, 3u}) {
        SCOPED_TRACE(granules);
        // Widened before multiplying, so the product is computed in size_t.
        const size_t bytes = static_cast<size_t>(granules) * kGranule;
        uint8_t* first = pool.AllocateBlock(kTagModelTriangles, granules);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0xAB, bytes);
        // Returned with the tag and granule count it was allocated with. The test does not require
        // the next call to give the same address, just zeroed contents.
        pool.FreeBlock(kTagModelTriangles, first, granules);
        uint8_t* again = pool.AllocateBlock(kTagModelTriangles, granules);
        ASSERT_NE(again, nullptr);
        // Adding up the non-zero bytes gives one check per block instead of one per byte, of which
        // three granules have 393216.
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i) nonZero += again[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        pool.FreeBlock(kTagModelTriangles, again, granules);
    }
}

}  // namespace
}  // namespace mevix
