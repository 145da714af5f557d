/*
 * Hands out memory by tag in two ways: one contiguous region for an array, and separate blocks for
 * block lists. For a region, Reserve claims address space, Commit opens it from the front as the
 * array grows, Decommit closes it but keeps the addresses, and Release gives them back. Blocks
 * come from fresh mappings or from two small stocks of freed ones. The pool also remembers which
 * array header and which list hold a tag, so that Empty can reset them. The methods take no lock,
 * so threads sharing a pool must take turns.
 */
#include "engine/memory/tag_pool.h"

#include <sys/mman.h>

#include <cassert>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "engine/memory/block_list.h"
#include "engine/memory/messages.h"
#include "engine/memory/tagged_array.h"

namespace mevix {

namespace {

const char* const kTagNames[] = {
    "drawn shapes",
    "vertices with normals",
    "coloured vertices with normals",
    "textured vertices with normals",
    "textured coloured vertices with normals",
    "texture names",
    "image names",
    "texture objects",
    "file bytes",
    "second byte buffer",
    "image pixels",
    "Wavefront face vertices",
    "Wavefront face triangles",
    "Wavefront faces",
    "Wavefront block names",
    "Wavefront unique names",
    "Wavefront blocks",
    "Wavefront block lists",
    "Wavefront material uses",
    "Wavefront positions",
    "Wavefront normals",
    "Wavefront texture coordinates",
    "index scratch",
    "Wavefront group children",
    "Wavefront group order",
    "Wavefront group hierarchy",
    "Wavefront group nodes",
    "Wavefront library materials",
    "model lines",
    "model triangles",
    "model points",
    "model materials",
    "model shapes",
    "model groups",
    "group table",
    "group stack",
    "model names",
    "triangle attributes",
    "shape triangles",
    "point corners",
    "removal candidates",
    "affected points",
    "fan points",
    "fan triangles",
    "fan coordinates",
    "hole ring",
    "ear heap",
    "planned triangles",
    "new corners",
    "embedded buffers",
    "duplicate triangles",
    "join material shapes",
    "join shape pairs",
    "join point shapes",
    "ribs",
    "rib ends",
    "rib heap",
    "fan edges",
    "fan neighbours",
    "normal group",
    "normal stack",
    "normals scratch",
    "crease table",
    "tessellated corners",
    "tessellator points",
};

// Only the number of names is checked, not their order: a tag added in the middle of MemTag needs
// its name at the same position.
static_assert(std::size(kTagNames) == kTagCount, "every tag has a name");

// The model's lists are freed in this order when the pool is emptied.
constexpr uint32_t kListFreeOrder[] = {kTagModelNames,     kTagModelLines,   kTagModelTriangles,
                                       kTagModelPoints,    kTagPointCorners, kTagShapeTriangles,
                                       kTagModelMaterials, kTagModelShapes,  kTagModelGroups};

uint64_t GranulesFor(uint64_t bytes) {
    return (bytes + kGranule - 1) / kGranule;
}

// The element size and the owner outlive the region: Reserve stores the new size before it
// releases the old region, and Empty looks up the owner after releasing.
void ClearCounters(TagEntry& e) {
    uint32_t size = e.elementSize;
    TaggedArrayHeader* owner = e.owner;
    std::memset(&e, 0, sizeof e);
    e.elementSize = size;
    e.owner = owner;
}

}  // namespace

const char* TagName(uint32_t tag) {
    return tag < kTagCount ? kTagNames[tag] : "";
}

TagPool::TagPool() {
    std::memset(lists_, 0, sizeof lists_);
    std::memset(entries_, 0, sizeof entries_);
}

TagPool::~TagPool() {
    for (uint32_t t = 0; t < kTagCount; ++t) {
        if (lists_[t]) ListFreeAll(*lists_[t]);
        Release(t);
    }
    // Comes last because ListFreeAll above puts blocks into these stocks, instead of unmapping
    // them, while there is room.
    for (KeptBlocks* kept : {&keptSingle_, &keptTables_})
        for (uint32_t i = 0; i < kept->count; ++i)
            munmap(kept->blocks[i],
                   static_cast<size_t>(kept == &keptSingle_ ? 1 : kBlockTableGranules) * kGranule);
}

namespace {

bool RefuseSecondOwner(uint32_t tag) {
    assert(!"a memory tag of this pool is bound to another live array already");
    return SetError(TagName(tag), kMsgNoMemReserve);
}

}  // namespace

bool TagPool::RegisterOwner(uint32_t tag, TaggedArrayHeader* header) {
    if (tag >= kTagCount) return false;
    TagEntry& e = entries_[tag];
    if (e.owner && e.owner != header) return RefuseSecondOwner(tag);
    e.owner = header;
    return true;
}

// A header that was refused the tag can call this without evicting the real owner. The region
// itself stays reserved.
void TagPool::UnregisterOwner(uint32_t tag, TaggedArrayHeader* header) {
    if (tag < kTagCount && entries_[tag].owner == header) entries_[tag].owner = nullptr;
}

bool TagPool::RegisterBlockList(BlockListHeader* list) {
    if (list->tag >= kTagCount) return false;
    BlockListHeader*& slot = lists_[list->tag];
    if (slot && slot != list) return RefuseSecondOwner(list->tag);
    slot = list;
    return true;
}

// ListAppendBlock asks this before it takes memory, since BlockList's constructor ignores a
// refused registration.
bool TagPool::OwnsList(const BlockListHeader* list) const {
    return list->tag < kTagCount && lists_[list->tag] == list;
}

void TagPool::UnregisterBlockList(BlockListHeader* list) {
    if (list->tag < kTagCount && lists_[list->tag] == list) lists_[list->tag] = nullptr;
}

// Returns the existing region, contents included, when the element size matches and it is large
// enough. Otherwise the old region is released first, so pointers into it become invalid even if
// the new mapping then fails. For 100000 elements of 12 bytes, 1200000 bytes round up to 10
// granules or 1310720 bytes, giving room for 109226 elements.
uint8_t* TagPool::Reserve(uint32_t tag, uint32_t count, uint32_t elementSize) {
    if (tag >= kTagCount || elementSize == 0) return nullptr;
    TagEntry& e = entries_[tag];
    if (e.base && e.elementSize == elementSize && e.reservedCapacity >= count) return e.base;
    e.elementSize = elementSize;
    if (e.base && !Release(tag)) return nullptr;

    uint64_t bytes = static_cast<uint64_t>(e.elementSize) * count;
    uint64_t granules = GranulesFor(bytes);
    // 32768 granules would be exactly 4 GB, one byte more than the 32-bit reservedBytes can hold.
    if (granules >= kMaxGranules) return nullptr;
    if (granules == 0) granules = 1;  // a zero-count request still yields a region
    size_t length = static_cast<size_t>(granules * kGranule);
    // Address space only: no access and no swap accounting until committed.
    void* p = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    e.base = static_cast<uint8_t*>(p);
    e.reservedBytes = static_cast<uint32_t>(length);
    e.reservedGranules = static_cast<uint32_t>(granules);
    e.reservedCapacity = static_cast<uint32_t>(length / e.elementSize);
    e.committedBytes = e.committedGranules = e.committedCapacity = 0;
    return e.base;
}

namespace {
constexpr uint64_t kPopulatedCommit = 4 * static_cast<uint64_t>(kGranule);
}  // namespace

// Returns the committed capacity in elements, not a success flag: when the kernel refuses, the
// old, smaller capacity comes back, so callers must compare it with count. With 12-byte elements,
// a count of 20000 commits 2 granules and yields 21845; a later 21845 returns at once, while 21846
// needs 262152 bytes and opens just the third granule.
uint32_t TagPool::Commit(uint32_t tag, uint32_t count) {
    if (tag >= kTagCount) return 0;
    TagEntry& e = entries_[tag];
    if (!e.base || e.elementSize == 0 || count > e.reservedCapacity) return 0;
    if (e.committedCapacity >= count) return e.committedCapacity;
    // The product is bounded by the reservation, which is below 4 GB.
    uint32_t granules =
        static_cast<uint32_t>(GranulesFor(static_cast<uint64_t>(e.elementSize) * count));
    if (granules > e.reservedGranules) granules = e.reservedGranules;
    uint64_t newBytes = static_cast<uint64_t>(granules) * kGranule;
    if (newBytes <= e.committedBytes) return e.committedCapacity;
    if (mprotect(e.base + e.committedBytes, newBytes - e.committedBytes, PROT_READ | PROT_WRITE) !=
        0)
        return e.committedCapacity;
    // An array that grows as it is filled commits a few granules at a time,
    // and writes them at once: mapping their pages in one call costs less
    // than a page fault for each, which on a virtual machine is an exit
    // each. A larger commit may be an estimate the array never fills, so
    // its pages are left to fault as they are written. A kernel without the
    // call leaves them all to fault.
    if (newBytes - e.committedBytes <= kPopulatedCommit)
        madvise(e.base + e.committedBytes, newBytes - e.committedBytes, MADV_POPULATE_WRITE);
    e.committedBytes = static_cast<uint32_t>(newBytes);
    e.committedGranules = granules;
    e.committedCapacity = static_cast<uint32_t>(newBytes / e.elementSize);
    return e.committedCapacity;
}

// Base address and reservation survive, so Commit can open the region again; its pages then read
// as zero. The owner's header is not touched.
bool TagPool::Decommit(uint32_t tag) {
    if (tag >= kTagCount) return false;
    TagEntry& e = entries_[tag];
    if (!e.base) return true;
    if (e.committedBytes) {
        // Drop the pages, then make the range inaccessible again.
        if (madvise(e.base, e.committedBytes, MADV_DONTNEED) != 0) return false;
        if (mprotect(e.base, e.committedBytes, PROT_NONE) != 0) return false;
    }
    e.committedBytes = e.committedGranules = e.committedCapacity = 0;
    return true;
}

// The entry is cleared even when munmap fails. The owner's header keeps its old pointers, which
// are then stale; Empty resets them itself.
bool TagPool::Release(uint32_t tag) {
    if (tag >= kTagCount) return false;
    TagEntry& e = entries_[tag];
    bool ok = true;
    if (e.base) ok = munmap(e.base, e.reservedBytes) == 0;
    ClearCounters(e);
    return ok;
}

uint8_t* TagPool::Query(uint32_t tag, uint32_t* elementSize, uint32_t* committedCapacity,
                        uint32_t* reservedCapacity) const {
    if (tag >= kTagCount) return nullptr;
    const TagEntry& e = entries_[tag];
    if (elementSize) *elementSize = e.elementSize;
    if (committedCapacity) *committedCapacity = e.committedCapacity;
    if (reservedCapacity) *reservedCapacity = e.reservedCapacity;
    return e.base;
}

TagPool::KeptBlocks* TagPool::KeptFor(uint32_t granules) {
    // With 8-byte addresses a block table takes 32768 * 8 / 131072 = 2 granules, so the two stocks
    // hold different sizes.
    if (granules == 1) return &keptSingle_;
    if (granules == kBlockTableGranules) return &keptTables_;
    return nullptr;
}

uint8_t* TagPool::AllocateBlock(uint32_t tag, uint32_t granules, bool populate) {
    if (tag >= kTagCount || granules == 0) return nullptr;
    if (KeptBlocks* kept = KeptFor(granules); kept && kept->count > 0) {
        uint8_t* block = kept->blocks[--kept->count];
        // Fresh anonymous pages read as zero, while a kept block still holds old records; clearing
        // it makes both alike. populate has no effect on this path.
        std::memset(block, 0, static_cast<size_t>(granules) * kGranule);
        return block;
    }
    // Mapping the pages at once costs one call instead of a page fault for
    // each page, which on a virtual machine is an exit each.
    void* p = mmap(nullptr, static_cast<size_t>(granules) * kGranule, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// granules must equal the number allocated, as it picks both the stock and the length to unmap.
// The tag is only range-checked; blocks are not recorded by tag.
void TagPool::FreeBlock(uint32_t tag, uint8_t* block, uint32_t granules) {
    if (tag >= kTagCount || !block) return;
    if (KeptBlocks* kept = KeptFor(granules); kept && kept->count < kKeptBlocks) {
        kept->blocks[kept->count++] = block;
        return;
    }
    munmap(block, static_cast<size_t>(granules) * kGranule);
}

// Owners and lists stay registered. A failed unmap is reported at the end but does not stop the
// rest.
bool TagPool::Empty() {
    bool ok = true;
    for (uint32_t t = 0; t < kTagCount; ++t) {
        if (!Release(t)) ok = false;
        if (TaggedArrayHeader* h = entries_[t].owner) {
            // The region is gone, so items and readPos would point to unmapped memory if they were
            // kept.
            h->elementSize = 0;
            h->count = 0;
            h->committedCapacity = 0;
            h->reservedCapacity = 0;
            h->items = nullptr;
            h->readPos = nullptr;
        }
    }
    // Block lists under other tags keep their blocks; the destructor frees those.
    for (uint32_t t : kListFreeOrder)
        if (lists_[t]) ListFreeAll(*lists_[t]);
    return ok;
}

TagPool& TheTagPool() {
    // Built on first use. A static BlockList made with the default pool is destroyed before it,
    // because the pool's construction finishes first.
    static TagPool pool;
    return pool;
}

}  // namespace mevix
