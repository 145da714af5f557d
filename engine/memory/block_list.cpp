#include "engine/memory/block_list.h"

#include <cassert>

#include "engine/memory/messages.h"

namespace mevix {

namespace {

void WriteLink(uint8_t* slot, uint8_t* next) {
    std::memcpy(slot, &next, sizeof next);
}

uint8_t* LinkSlotOf(const BlockListHeader& l, uint8_t* block) {
    return block + static_cast<uint64_t>(l.elementsPerBlock) * l.elementSize;
}

void ResetEmpty(BlockListHeader& l) {
    l.currentBlock = nullptr;
    l.linkSlot = nullptr;
    l.cursor = nullptr;
    l.count = 0;
    l.blockCount = 0;
    l.table = nullptr;
    l.it.index = -1;
    l.it.element = nullptr;
    l.it.end = nullptr;
}

}  // namespace

uint8_t* ListNextBlock(const uint8_t* linkSlot) {
    uint8_t* next;
    std::memcpy(&next, linkSlot, sizeof next);
    return next;
}

void ListInit(BlockListHeader& l, TagPool& pool, uint32_t tag, uint32_t elementSize) {
    l.pool = &pool;
    l.tag = tag;
    l.elementSize = elementSize;
    l.elementsPerBlock = ElementsPerBlock(elementSize);
    l.it.list = &l;
    ResetEmpty(l);
}

bool ListAppendBlock(BlockListHeader& l) {
    // A list the pool refused (its tag had a list already) holds nothing.
    if (!l.pool->OwnsList(&l)) return SetError(TagName(l.tag), kMsgNoMemReserve);
    if (l.blockCount >= kMaxBlocks) return false;
    uint8_t* previousSlot = l.currentBlock ? LinkSlotOf(l, l.currentBlock) : nullptr;
    // A list that needs a second block is growing, and each further block
    // is filled from start to end soon after: its pages are mapped at once.
    // A list's first block, often its only one, and the table, mostly
    // empty, get their pages as they are written.
    uint8_t* block = l.pool->AllocateBlock(l.tag, 1, l.blockCount > 0);
    if (!block) return false;
    if (!l.table) {
        l.table = reinterpret_cast<uint8_t**>(l.pool->AllocateBlock(l.tag, kBlockTableGranules));
        if (!l.table) {
            l.pool->FreeBlock(l.tag, block);
            return false;
        }
    }
    if (previousSlot) WriteLink(previousSlot, block);
    l.linkSlot = LinkSlotOf(l, block);
    WriteLink(l.linkSlot, nullptr);
    l.currentBlock = block;
    l.cursor = block;
    l.table[l.blockCount++] = block;
    return true;
}

void ListPopBlock(BlockListHeader& l) {
    if (l.blockCount == 0) return;
    uint8_t* last = l.table[l.blockCount - 1];
    l.pool->FreeBlock(l.tag, last);
    l.table[--l.blockCount] = nullptr;
    if (l.blockCount > 0) {
        // The previous block becomes current and counts as full.
        l.currentBlock = l.table[l.blockCount - 1];
        l.linkSlot = LinkSlotOf(l, l.currentBlock);
        WriteLink(l.linkSlot, nullptr);
        l.cursor = l.linkSlot;
    } else {
        l.currentBlock = nullptr;
        l.linkSlot = nullptr;
        l.cursor = nullptr;
    }
}

bool ListPushBackRaw(BlockListHeader& l, const void* value) {
    if (l.cursor == nullptr || l.cursor == l.linkSlot) {
        if (!ListAppendBlock(l)) return false;
    }
    std::memcpy(l.cursor, value, l.elementSize);
    l.cursor += l.elementSize;
    ++l.count;
    return true;
}

bool ListResize(BlockListHeader& l, uint32_t n) {
    if (n == 0) {
        ListFreeAll(l);
        return true;
    }
    // Growing appends records the caller overwrites; blocks are appended as
    // the cursor reaches each link slot.
    while (l.count < n) {
        if (l.cursor == nullptr || l.cursor == l.linkSlot) {
            if (!ListAppendBlock(l)) return false;
        }
        uint32_t room = static_cast<uint32_t>((l.linkSlot - l.cursor) / l.elementSize);
        uint32_t take = n - l.count < room ? n - l.count : room;
        l.cursor += static_cast<uint64_t>(take) * l.elementSize;
        l.count += take;
    }
    // Shrinking keeps the cursor in step with the count and releases blocks
    // that become empty.
    while (l.count > n) {
        uint32_t inBlock = static_cast<uint32_t>((l.cursor - l.currentBlock) / l.elementSize);
        uint32_t drop = l.count - n < inBlock ? l.count - n : inBlock;
        l.cursor -= static_cast<uint64_t>(drop) * l.elementSize;
        l.count -= drop;
        if (l.cursor == l.currentBlock) ListPopBlock(l);
    }
    return true;
}

void ListFreeAll(BlockListHeader& l) {
    for (uint32_t b = l.blockCount; b > 0; --b) l.pool->FreeBlock(l.tag, l.table[b - 1]);
    if (l.table) l.pool->FreeBlock(l.tag, reinterpret_cast<uint8_t*>(l.table), kBlockTableGranules);
    ResetEmpty(l);
}

uint8_t* ListRewind(BlockListHeader& l) {
    l.it.index = 0;
    if (l.blockCount == 0) {
        l.it.element = nullptr;
        l.it.end = nullptr;
        return nullptr;
    }
    l.it.element = l.table[0];
    l.it.end = LinkSlotOf(l, l.table[0]);
    return l.it.element;
}

uint8_t* ListAdvance(BlockListHeader& l) {
    if (!l.it.element) return nullptr;
    uint8_t* next = l.it.element + l.elementSize;
    if (next == l.it.end) {
        uint8_t* block = ListNextBlock(l.it.end);
        // At the end of the last block the iterator stays on its last slot.
        if (!block) return l.it.element;
        next = block;
        l.it.end = LinkSlotOf(l, block);
    }
    l.it.element = next;
    ++l.it.index;
    return next;
}

}  // namespace mevix
