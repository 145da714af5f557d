// Welding the corners a writer writes: each corner gets a key (a position, a
// normal, a texture coordinate or a colour, as bits), the keys are sorted,
// and the corners of equal keys share one written value. The Wavefront and
// the VRML writer both number their values this way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mevix {

// A corner in the sort: its key and its place among the corners written.
struct CornerKey {
    uint64_t key;
    uint32_t corner;
    uint32_t pad;
};
static_assert(sizeof(CornerKey) == 16);

// The sort runs in one pool region, which stays below 4 GB.
inline constexpr uint64_t kMaxSortBytes = 0xFFFFFFFFull - 65536;

inline uint64_t TexCoordKey(const float st[2]) {
    // Adding zero makes a negative zero positive: the two are one value.
    uint32_t s, t;
    const float s0 = st[0] + 0.0f, t0 = st[1] + 0.0f;
    std::memcpy(&s, &s0, sizeof s);
    std::memcpy(&t, &t0, sizeof t);
    return static_cast<uint64_t>(s) << 32 | t;
}

// Sorts the keys and calls lead(corner, leader) for every corner: the
// leader is the first corner, in corner order, of those with its key, so a
// walk over the corners in order meets each leader before the corners it
// leads and can number the values as they come.
template <typename Lead>
void LeadEqualKeys(CornerKey* items, uint32_t count, Lead lead) {
    std::sort(items, items + count, [](const CornerKey& a, const CornerKey& b) {
        return a.key != b.key ? a.key < b.key : a.corner < b.corner;
    });
    for (uint32_t i = 0; i < count;) {
        const uint32_t leader = items[i].corner;
        for (const uint64_t key = items[i].key; i < count && items[i].key == key; ++i)
            lead(items[i].corner, leader);
    }
}

}  // namespace mevix
