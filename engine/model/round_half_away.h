// Rounding half away from zero for the values the engine quantizes
// (positions times 100, unit normal components times 32767).
#pragma once

#include <cstdint>

namespace mevix {

// The same result as std::lround for |x| below 2^31, without the library
// call: x minus its integer part is exact in double precision, so the
// comparison with one half decides exactly as lround does.
// Written without branches: which way a value rounds is a guess for the
// branch predictor.
inline int32_t RoundHalfAway(double x) {
    int32_t i = static_cast<int32_t>(x);  // towards zero
    double rest = x - i;
    return i + static_cast<int32_t>(rest >= 0.5) - static_cast<int32_t>(rest <= -0.5);
}

}  // namespace mevix
