// The records of the tables a reader and a writer share (see
// reader_context.h). Their sizes are those of the memory tags they are
// bound to.
#pragma once

#include <cstdint>

#include "engine/model/records.h"

namespace mevix {

// A name with a number kept beside it.
struct NamedValue {
    int32_t value;
    NameHandle name;
};
static_assert(sizeof(NamedValue) == 8);

// A sort key with the index it sorts.
struct IndexKey {
    int32_t key;
    int32_t node;
};
static_assert(sizeof(IndexKey) == 8);

}  // namespace mevix
