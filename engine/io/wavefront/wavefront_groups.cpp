// The group step of the Wavefront reader: from the group names of the
// blocks to a tree of groups whose leaves are the shapes.
//
// A Wavefront file has no hierarchy of its own: a `g` statement names one or
// more groups and the faces that follow belong to all of them. A group named
// together with a larger one becomes its child, and among several larger
// ones the smallest wins, so groups that always come with a bigger group end
// up inside it. Every leaf becomes a shape and takes the blocks that name it.
// Faces listed under an inner group and no leaf make that group a
// "collector": it turns into a leaf itself, its children move up beside it,
// and blocks its former children own move to it.
//
// A name stands once for each block, however often the block lists it. The
// parent links are checked for cycles (names of equal size can be ordered
// differently by different blocks) and a cycle is cut, so that every node
// sits in one tree; depths, sizes and depth-first positions are then exact
// for trees of any depth, each found in time proportional to the node count.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"

namespace mevix {

namespace {

constexpr int32_t kNone = -1;

class GroupTree {
public:
    GroupTree(ParserContext& ctx, const Model& m)
        : m_(m),
          blocks_(ctx.objBlocks),
          names_(ctx.objBlockNames),
          unique_(ctx.objUniqueNames),
          nodes_(ctx.objNodes),
          lists_(ctx.objBlockLists),
          children_(ctx.objChildren),
          order_(ctx.objNodeOrder),
          hierarchy_(ctx.objHierarchy) {}

    bool Build() {
        return UniqueNames() && SortBlockNames() && MakeNodes() && BlockLists() &&
               (Parents(), true) && (CutCycles(), true) && Children() && DepthsAndSizes() &&
               Positions() &&
               (OwnLeaves(), FindCollectors(), Flatten(), NodeMaterials(), MoveToCollectors(),
                ShapeNumbers(), true);
    }

private:
    const char* Name(NameHandle h) const {
        const char* s = NameOf(m_, h);
        return s ? s : "";
    }
    ObjGroupNode& Node(int32_t n) { return nodes_[static_cast<uint32_t>(n)]; }
    ObjBlock& Block(uint32_t b) { return blocks_[b]; }
    // The block names of block b, as [begin, end) in the block-name array.
    ObjName* NamesBegin(const ObjBlock& b) { return names_.Data() + b.firstName; }
    ObjName* NamesEnd(const ObjBlock& b) { return names_.Data() + b.firstName + b.nameCount; }

    bool UniqueNames();
    bool SortBlockNames();
    bool MakeNodes();
    bool BlockLists();
    void Parents();
    void CutCycles();
    bool Children();
    bool DepthsAndSizes();
    bool Positions();
    void OwnLeaves();
    void FindCollectors();
    void Flatten();
    void NodeMaterials();
    void MoveToCollectors();
    void ShapeNumbers();

    const Model& m_;
    TaggedArray<ObjBlock, kTagObjBlocks>& blocks_;
    TaggedArray<ObjName, kTagObjBlockNames>& names_;
    TaggedArray<ObjName, kTagObjUniqueNames>& unique_;
    TaggedArray<ObjGroupNode, kTagObjGroupNodes>& nodes_;
    TaggedArray<uint32_t, kTagObjBlockLists>& lists_;
    TaggedArray<ObjNodeKey, kTagObjGroupChildren>& children_;
    TaggedArray<ObjNodeKey, kTagObjGroupOrder>& order_;
    TaggedArray<ObjNodeKey, kTagObjGroupHierarchy>& hierarchy_;
};

// Step 2: every distinct name once, sorted byte-wise; each block-name entry
// learns the index of its unique name (its value, for now), and each unique
// name the sum of the triangle counts of the blocks that list it.
bool GroupTree::UniqueNames() {
    const uint32_t e = names_.Count();
    if (unique_.reservedCapacity < e) {
        unique_.Clear();
        if (!unique_.Reserve(e)) return false;
    }
    unique_.count = 0;
    for (uint32_t i = 0; i < e; ++i)
        if (!unique_.PushBack(ObjName{static_cast<int32_t>(i), names_[i].name})) return false;
    std::sort(unique_.begin(), unique_.end(), [this](const ObjName& a, const ObjName& b) {
        int c = std::strcmp(Name(a.name), Name(b.name));
        return c != 0 ? c < 0 : a.value < b.value;
    });
    uint32_t u = 0;
    for (uint32_t i = 0; i < e; ++i) {
        const ObjName entry = unique_[i];
        if (i == 0 || std::strcmp(Name(entry.name), Name(unique_[u - 1].name)) != 0)
            unique_[u++] = ObjName{0, entry.name};
        names_[static_cast<uint32_t>(entry.value)].value = static_cast<int32_t>(u - 1);
    }
    unique_.count = u;

    // A block that lists a name twice lists it once: the repeats get no node.
    for (uint32_t b = 0; b < blocks_.Count(); ++b) {
        ObjBlock& block = Block(b);
        ObjName* first = NamesBegin(block);
        ObjName* last = NamesEnd(block);
        std::sort(first, last, [](const ObjName& x, const ObjName& y) {
            return x.value != y.value ? x.value < y.value : x.name < y.name;
        });
        int32_t previous = kNone;
        for (ObjName* n = first; n < last; ++n) {
            if (n->value == kNone) continue;
            if (n->value == previous) {
                n->value = kNone;
                continue;
            }
            previous = n->value;
            unique_[static_cast<uint32_t>(n->value)].value +=
                static_cast<int32_t>(block.triangleCount);
        }
    }
    return true;
}

// Step 3: each block's names by (total, storage address), so that names of
// equal totals keep the order of the statement. Names without a node (the
// repeats) go last.
bool GroupTree::SortBlockNames() {
    for (ObjBlock& block : blocks_) {
        std::sort(NamesBegin(block), NamesEnd(block), [this](const ObjName& x, const ObjName& y) {
            int64_t tx =
                x.value == kNone ? INT64_MAX : unique_[static_cast<uint32_t>(x.value)].value;
            int64_t ty =
                y.value == kNone ? INT64_MAX : unique_[static_cast<uint32_t>(y.value)].value;
            return tx != ty ? tx < ty : x.name < y.name;
        });
    }
    return true;
}

// Step 4: one node per name with triangles, in name order; the names' values
// become node indices.
bool GroupTree::MakeNodes() {
    uint32_t count = 0;
    for (const ObjName& u : unique_) count += u.value != 0;
    if (!nodes_.Reserve(count)) return false;
    for (ObjName& u : unique_) {
        if (u.value == 0) {
            u.value = kNone;
            continue;
        }
        ObjGroupNode n{};
        n.position = kNone;
        n.shape = kNone;
        n.firstBlock = kNone;
        n.libraryMaterial = kNone;
        n.name = u.name;
        n.parent = kNone;
        n.depth = 1;
        n.triangleTotal = u.value;
        n.blockListStart = kNone;
        u.value = static_cast<int32_t>(nodes_.Count());
        if (!nodes_.PushBack(n)) return false;
    }
    for (ObjName& n : names_)
        if (n.value != kNone) n.value = unique_[static_cast<uint32_t>(n.value)].value;
    gEngineState.headGroups = nodes_.Count();
    return true;
}

// Step 5: first block, material and flags of each node, and the list of the
// blocks that name it.
bool GroupTree::BlockLists() {
    for (uint32_t b = 0; b < blocks_.Count(); ++b) {
        ObjBlock& block = Block(b);
        for (ObjName* e = NamesBegin(block); e < NamesEnd(block); ++e) {
            if (e->value == kNone) continue;
            ObjGroupNode& n = Node(e->value);
            if (n.firstBlock == kNone) n.firstBlock = static_cast<int32_t>(b);
            if (block.faceCount > 0) {
                n.libraryMaterial = block.libraryMaterial;
                n.flags = (n.flags & ~(kNodeTexCoords | kNodeNormals)) |
                          (block.flags & (kBlockTexCoords | kBlockNormals));
            }
            ++n.blockCount;
        }
    }
    uint32_t total = 0;
    for (ObjBlock& block : blocks_)
        for (ObjName* e = NamesBegin(block); e < NamesEnd(block); ++e) {
            if (e->value == kNone) continue;
            ObjGroupNode& n = Node(e->value);
            if (n.blockListStart == kNone) {
                n.blockListStart = static_cast<int32_t>(total);
                total += static_cast<uint32_t>(n.blockCount);
            }
        }
    if (!lists_.Reserve(total) || !lists_.Resize(total)) return false;
    // The counts fill the lists again from 0.
    for (ObjGroupNode& n : nodes_) n.blockCount = 0;
    for (uint32_t b = 0; b < blocks_.Count(); ++b) {
        ObjBlock& block = Block(b);
        for (ObjName* e = NamesBegin(block); e < NamesEnd(block); ++e) {
            if (e->value == kNone) continue;
            ObjGroupNode& n = Node(e->value);
            lists_[static_cast<uint32_t>(n.blockListStart + n.blockCount++)] = b;
        }
    }
    return true;
}

// Step 6: walking each block's names from the smallest, each becomes the
// child of the next one, unless it already has a smaller parent.
void GroupTree::Parents() {
    for (ObjBlock& block : blocks_) {
        int32_t c = kNone;
        for (ObjName* e = NamesBegin(block); e < NamesEnd(block); ++e) {
            int32_t w = e->value;
            if (w == kNone) continue;
            if (c == kNone) {
                c = w;
                continue;
            }
            int32_t p = Node(c).parent;
            if (p == kNone || Node(w).triangleTotal < Node(p).triangleTotal) p = w;
            Node(c).parent = p;
            c = p;
        }
    }
}

// Two names of equal totals may be ordered one way by one block and the
// other way by another, which links them into a cycle. Each cycle is cut
// where a walk up the parents first comes back to a node of its own walk.
// The positions, still unset, mark the walks.
void GroupTree::CutCycles() {
    const int32_t n = static_cast<int32_t>(nodes_.Count());
    for (int32_t i = 0; i < n; ++i) {
        if (Node(i).position != kNone) continue;
        const int32_t mark = -2 - i;
        int32_t previous = kNone;
        for (int32_t x = i; x != kNone; x = Node(x).parent) {
            if (Node(x).position == mark) {
                Node(previous).parent = kNone;
                break;
            }
            if (Node(x).position != kNone) break;  // an earlier walk's: no cycle there
            Node(x).position = mark;
            previous = x;
        }
    }
    for (ObjGroupNode& node : nodes_) node.position = kNone;
}

// Step 7: each parent's children, and all nodes, by (first block, node).
bool GroupTree::Children() {
    const uint32_t n = nodes_.Count();
    uint32_t childTotal = 0;
    for (ObjGroupNode& node : nodes_)
        if (node.parent != kNone) ++Node(node.parent).childCount, ++childTotal;
    uint32_t start = 0;
    for (ObjGroupNode& node : nodes_) {
        node.childrenStart = static_cast<int32_t>(start);
        start += static_cast<uint32_t>(node.childCount);
        node.childCount = 0;
    }
    if (!children_.Reserve(childTotal) || !children_.Resize(childTotal)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const ObjGroupNode& node = nodes_[i];
        if (node.parent == kNone) continue;
        ObjGroupNode& p = Node(node.parent);
        children_[static_cast<uint32_t>(p.childrenStart + p.childCount++)] =
            ObjNodeKey{node.firstBlock, static_cast<int32_t>(i)};
    }
    auto byKey = [](const ObjNodeKey& a, const ObjNodeKey& b) {
        return a.key != b.key ? a.key < b.key : a.node < b.node;
    };
    for (ObjGroupNode& node : nodes_) {
        ObjNodeKey* first = children_.Data() + node.childrenStart;
        std::sort(first, first + node.childCount, byKey);
    }
    if (!order_.Reserve(n)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!order_.PushBack(ObjNodeKey{nodes_[i].firstBlock, static_cast<int32_t>(i)}))
            return false;
    std::sort(order_.begin(), order_.end(), byKey);
    return true;
}

// Step 8: the depth of every node (1 without parent) and the size of its
// subtree (itself and all below it). Depths are found by walking up to the
// nearest node whose depth is known and filling in the way back; sizes by
// adding each node's size to its parent's, deepest nodes first. The
// hierarchy array serves as the scratch of (depth, node), deepest first.
bool GroupTree::DepthsAndSizes() {
    const int32_t n = static_cast<int32_t>(nodes_.Count());
    for (ObjGroupNode& node : nodes_) node.depth = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t steps = 0, x = i;
        while (x != kNone && Node(x).depth == 0) {
            ++steps;
            x = Node(x).parent;
        }
        int32_t d = (x == kNone ? 0 : Node(x).depth) + steps;
        for (int32_t y = i; y != x; y = Node(y).parent) Node(y).depth = d--;
    }
    if (!hierarchy_.Reserve(static_cast<uint32_t>(n))) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!hierarchy_.PushBack(ObjNodeKey{Node(i).depth, i})) return false;
    std::sort(hierarchy_.begin(), hierarchy_.end(), [](const ObjNodeKey& a, const ObjNodeKey& b) {
        return a.key != b.key ? a.key > b.key : a.node < b.node;
    });
    for (ObjGroupNode& node : nodes_) node.subtreeSize = 1;
    for (const ObjNodeKey& k : hierarchy_) {
        const ObjGroupNode& node = Node(k.node);
        if (node.parent != kNone) Node(node.parent).subtreeSize += node.subtreeSize;
    }
    return true;
}

// Steps 9 and 10: nodes without parent take consecutive ranges in node
// order; a parent's children follow it in their order, each after the
// subtrees of the siblings before it. Parents are placed before their
// children by going through the nodes by increasing depth (the scratch of
// the step before, read backwards). The result is the depth-first order.
bool GroupTree::Positions() {
    const uint32_t n = nodes_.Count();
    int32_t running = 0;
    for (const ObjNodeKey& k : order_) {
        ObjGroupNode& node = Node(k.node);
        if (node.parent != kNone) continue;
        node.position = running;
        running += node.subtreeSize;
    }
    for (uint32_t i = n; i-- > 0;) {
        const ObjGroupNode& parent = Node(hierarchy_[i].node);
        int32_t pos = parent.position + 1;
        for (int32_t c = 0; c < parent.childCount; ++c) {
            ObjGroupNode& child =
                Node(children_[static_cast<uint32_t>(parent.childrenStart + c)].node);
            child.position = pos;
            pos += child.subtreeSize;
        }
    }
    // Every node has a place of its own in 0..n-1: the parents form a forest.
    for (uint32_t i = 0; i < n; ++i) hierarchy_[i] = ObjNodeKey{kNone, kNone};
    for (uint32_t i = 0; i < n; ++i) {
        int32_t pos = nodes_[i].position;
        if (pos < 0 || static_cast<uint32_t>(pos) >= n ||
            hierarchy_[static_cast<uint32_t>(pos)].node != kNone) {
            assert(false && "depth-first positions must be a permutation");
            return SetError(nullptr, kMsgCannotImproveGroups);
        }
        hierarchy_[static_cast<uint32_t>(pos)] = ObjNodeKey{pos, static_cast<int32_t>(i)};
    }
    return true;
}

// Step 11: each leaf owns the blocks of its material that no leaf owns yet;
// blocks owned already leave its list.
void GroupTree::OwnLeaves() {
    for (const ObjNodeKey& k : order_) {
        ObjGroupNode& node = Node(k.node);
        if (node.position == kNone || node.childCount != 0) continue;
        for (int32_t i = 0; i < node.blockCount; ++i) {
            uint32_t& entry = lists_[static_cast<uint32_t>(node.blockListStart + i)];
            ObjBlock& block = Block(entry);
            if (block.owner != kNone)
                entry |= kBlockEntryRemoved;
            else if (block.libraryMaterial == node.libraryMaterial)
                block.owner = k.node;
        }
    }
}

// Step 12: a block with triangles that no leaf took goes to the deepest of
// its groups, which becomes a collector.
void GroupTree::FindCollectors() {
    for (ObjBlock& block : blocks_) {
        if (block.triangleCount == 0 || block.owner != kNone) continue;
        int32_t best = kNone;
        for (ObjName* e = NamesBegin(block); e < NamesEnd(block); ++e)
            if (e->value != kNone && (best == kNone || Node(e->value).depth > Node(best).depth))
                best = e->value;
        if (best == kNone) continue;
        Node(best).flags |= kNodeCollector;
        block.flags |= kBlockCollected;
        block.owner = best;
    }
}

// Step 13: a collector becomes a leaf. Its descendants move up one level,
// its children to its parent; in depth-first order each node's parent is
// final before its children are met, so a child of a collector goes to the
// nearest ancestor that is no collector.
void GroupTree::Flatten() {
    for (const ObjNodeKey& h : hierarchy_) {
        ObjGroupNode& node = Node(h.node);
        if (node.parent == kNone) {
            node.depth = 1;
            continue;
        }
        const ObjGroupNode& parent = Node(node.parent);
        if (parent.flags & kNodeCollector) node.parent = parent.parent;
        node.depth = node.parent == kNone ? 1 : Node(node.parent).depth + 1;
    }
    for (ObjGroupNode& node : nodes_) {
        if (!(node.flags & kNodeCollector)) continue;
        int32_t total = 0;
        for (int32_t i = 0; i < node.blockCount; ++i) {
            const ObjBlock& block =
                Block(lists_[static_cast<uint32_t>(node.blockListStart + i)] & ~kBlockEntryRemoved);
            if (block.flags & kBlockCollected) total += static_cast<int32_t>(block.triangleCount);
        }
        node.triangleTotal = total;
        node.subtreeSize = 1;
        node.childCount = 0;
    }
}

// Step 14: a node's material is that of its block with the most triangles
// among those with a library material, else that of its first block.
void GroupTree::NodeMaterials() {
    for (ObjGroupNode& node : nodes_) {
        if (node.position == kNone) continue;
        int32_t best = kNone;
        uint32_t most = 0;
        for (int32_t i = 0; i < node.blockCount; ++i) {
            uint32_t entry = lists_[static_cast<uint32_t>(node.blockListStart + i)];
            if (entry & kBlockEntryRemoved) continue;
            const ObjBlock& block = Block(entry);
            if (block.libraryMaterial != kNone && block.triangleCount > most) {
                most = block.triangleCount;
                best = block.libraryMaterial;
            }
        }
        if (most > 0) {
            node.libraryMaterial = best;
        } else if (node.blockCount > 0) {
            uint32_t entry = lists_[static_cast<uint32_t>(node.blockListStart)];
            if (!(entry & kBlockEntryRemoved)) node.libraryMaterial = Block(entry).libraryMaterial;
        }
    }
}

// Step 15: a block a plain leaf owns moves to the last collector it names.
void GroupTree::MoveToCollectors() {
    for (ObjBlock& block : blocks_) {
        if (block.triangleCount == 0 || (block.flags & kBlockCollected)) continue;
        int32_t z = kNone;
        for (ObjName* e = NamesBegin(block); e < NamesEnd(block); ++e)
            if (e->value != kNone && (Node(e->value).flags & kNodeCollector)) z = e->value;
        if (z == kNone) continue;
        for (ObjName* e = NamesBegin(block); e < NamesEnd(block); ++e) {
            int32_t g = e->value;
            if (g == kNone || (Node(g).flags & kNodeCollector) || Node(g).childCount != 0 ||
                block.owner != g)
                continue;
            block.flags |= kBlockCollected | kBlockMoved;
            block.owner = z;
            Node(z).triangleTotal += static_cast<int32_t>(block.triangleCount);
            Node(g).triangleTotal -= static_cast<int32_t>(block.triangleCount);
            break;
        }
    }
}

// Step 16: the leaves, in depth-first order, are the shapes.
void GroupTree::ShapeNumbers() {
    int32_t shapes = 0;
    for (const ObjNodeKey& h : hierarchy_) {
        ObjGroupNode& node = Node(h.node);
        if (node.childCount == 0) node.shape = shapes++;
    }
    gEngineState.headShapes = static_cast<uint32_t>(shapes);
}

}  // namespace

bool BuildGroupTree(ParserContext& ctx, const Model& m) {
    return GroupTree(ctx, m).Build();
}

}  // namespace mevix
