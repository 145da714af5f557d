// Point build: corners with identical quantized positions become one point.
//
// All 3n corner refs are sorted by position (x, then y, then z as signed
// 16-bit values) with an LSD radix sort over four 12-bit digits, then one linear
// walk opens a point at every change of position. No hashing, no comparisons
// against the scattered triangle records after the keys are gathered.
#include <cstring>

#include "engine/memory/messages.h"
#include "engine/model/model.h"

namespace mevix {

namespace {

// One corner in the sort: its ref and its position biased to unsigned, so that
// unsigned order is the signed order.
struct SortItem {
    uint32_t ref;
    uint16_t key[3];  // z, y, x: least significant first
    uint16_t pad;
};
static_assert(sizeof(SortItem) == 12);
constexpr uint32_t kWordsPerItem = sizeof(SortItem) / sizeof(uint32_t);

inline uint16_t Bias(int16_t v) { return static_cast<uint16_t>(static_cast<int32_t>(v) + 32768); }

// The 48-bit key read as four 12-bit digits, least significant first; 4096
// counters per pass stay in the second-level cache.
constexpr int kPasses = 4;
constexpr int kDigitBits = 12;
constexpr uint32_t kBuckets = 1u << kDigitBits;

inline uint32_t Digit(const SortItem& it, int pass) {
    uint64_t key = it.key[0] | (static_cast<uint64_t>(it.key[1]) << 16) |
                   (static_cast<uint64_t>(it.key[2]) << 32);
    return static_cast<uint32_t>(key >> (pass * kDigitBits)) & (kBuckets - 1);
}

}  // namespace

bool BuildPoints(Model& m, TaggedArray<uint32_t, kTagIndexScratch>& scratch) {
    uint32_t triCount = m.triangles.Count();
    if (triCount == 0) return true;
    uint64_t corners = 3ull * triCount;
    // Two item buffers of 12 bytes each, as 32-bit words of the scratch list.
    uint64_t words = corners * kWordsPerItem * 2;
    if (words > 0xFFFFFFFFull || !scratch.Reserve(static_cast<uint32_t>(words)) ||
        !scratch.Resize(static_cast<uint32_t>(words))) {
        scratch.Clear();
        return false;
    }
    SortItem* bufA = reinterpret_cast<SortItem*>(scratch.Data());
    SortItem* bufB = bufA + corners;

    SortItem* out = bufA;
    m.triangles.ForEach([&out](uint32_t t, const Triangle& tri) {
        for (uint32_t c = 0; c < 3; ++c) {
            out->ref = MakeCornerRef(t, c);
            out->key[0] = Bias(tri.pos[3 * c + 2]);
            out->key[1] = Bias(tri.pos[3 * c + 1]);
            out->key[2] = Bias(tri.pos[3 * c + 0]);
            out->pad = 0;
            ++out;
        }
    });

    // A pass whose digit is the same in every item is skipped, and every pass
    // performed swaps the roles of the two buffers.
    SortItem* sorted = bufA;
    {
        static thread_local uint32_t hist[kPasses][kBuckets];
        std::memset(hist, 0, sizeof hist);
        uint32_t n = static_cast<uint32_t>(corners);
        for (uint32_t i = 0; i < n; ++i)
            for (int pass = 0; pass < kPasses; ++pass) ++hist[pass][Digit(bufA[i], pass)];
        SortItem* src = bufA;
        SortItem* dst = bufB;
        for (int pass = 0; pass < kPasses; ++pass) {
            if (hist[pass][Digit(src[0], pass)] == n) continue;
            uint32_t sum = 0;
            for (uint32_t d = 0; d < kBuckets; ++d) {
                uint32_t c = hist[pass][d];
                hist[pass][d] = sum;
                sum += c;
            }
            for (uint32_t i = 0; i < n; ++i) dst[hist[pass][Digit(src[i], pass)]++] = src[i];
            SortItem* t = src;
            src = dst;
            dst = t;
        }
        sorted = src;
    }

    // Sorted refs become the point corners list.
    m.pointCorners.FreeAll();
    m.points.FreeAll();
    for (uint64_t i = 0; i < corners; ++i) {
        if (!m.pointCorners.PushBack(sorted[i].ref)) {
            scratch.Clear();
            return false;
        }
    }

    // One walk: a point opens at every change of position.
    Point open{0, kStampNever, kPointBuilt, 0};
    open.SetCornerCount(1);
    const SortItem* prev = &sorted[0];
    for (uint64_t i = 1; i < corners; ++i) {
        const SortItem& cur = sorted[i];
        if (cur.key[0] == prev->key[0] && cur.key[1] == prev->key[1] &&
            cur.key[2] == prev->key[2] && open.CornerCount() < 0xFFFFu) {
            open.SetCornerCount(open.CornerCount() + 1);
        } else {
            if (!m.points.PushBack(open)) {
                scratch.Clear();
                return false;
            }
            open = Point{0, kStampNever, kPointBuilt, static_cast<uint32_t>(i)};
            open.SetCornerCount(1);
        }
        prev = &cur;
    }
    bool pushed = m.points.PushBack(open);
    scratch.Clear();
    if (!pushed) return false;

    return AssignPointCorners(m);
}

bool AssignPointCorners(Model& m) {
    uint32_t triCount = m.triangles.Count();
    uint32_t cornerCount = m.pointCorners.Count();
    uint32_t pointCount = m.points.Count();
    for (uint32_t p = 0; p < pointCount; ++p) {
        const Point& pt = m.points[p];
        uint32_t n = pt.CornerCount();
        if (pt.firstCorner > cornerCount || n > cornerCount - pt.firstCorner)
            return SetError(nullptr, kMsgBuildPointsIndex);
        for (uint32_t k = 0; k < n; ++k) {
            CornerRef r = m.pointCorners[pt.firstCorner + k];
            uint32_t t = CornerTriangle(r), c = CornerNumber(r);
            if (t >= triCount || c > 2) return SetError(nullptr, kMsgBuildPointsIndex);
            m.triangles[t].point[c] = static_cast<int32_t>(p);
        }
    }
    return true;
}

}  // namespace mevix
