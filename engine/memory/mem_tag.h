// Memory tags: every bulk array of the engine is bound to one of these.
#pragma once

#include <cstdint>

namespace mevix {

enum MemTag : uint32_t {
    ZRENDER_VSHPS = 0,
    ZR_NVS,
    ZR_CNVS,
    ZR_TNVS,
    ZR_TCNVS,
    ZRENDER_URLS,
    ZRENDER_IMNAMES,
    ZRENDER_TEXIDS,
    ZPARSER_BUF,
    ZPARSER_BUF2,
    ZPARSER_IBUF,  // 10
    ZPARSER_OBJVS,
    ZPARSER_OBJTS,
    ZPARSER_OBJPS,
    ZPARSER_OBJGUS,
    ZPARSER_OBJGNS,
    ZPARSER_OBJBLKS,
    ZPARSER_OBJBIDS,
    ZPARSER_OBJMATS,
    ZPARSER_ICOORDS,
    ZPARSER_ECOORDS,  // 20
    ZPARSER_INORMS,
    ZPARSER_ENORMS,
    ZPARSER_TEXS,
    ZPARSER_COLORS,
    ZPARSER_GRPENDS,
    ZPARSER_STRNS,
    ZPARSER_OBJGCHS,
    ZPARSER_OBJGIDS,
    ZPARSER_OBJGHRS,
    ZPARSER_OBJGPRS,  // 30
    ZPARSER_OBJMTLS,
    MAINTREE_ITSHPS,
    ZMAIN_LINES,
    ZMAIN_TRNS,
    ZMAIN_PNTS,
    ZMAIN_MATS,
    ZMAIN_SHAPES,
    ZMAIN_GROUPS,
    ZMAIN_GTBL,
    ZMAIN_GRPHIER,  // 40
    ZMAIN_NAMES,
    ZMAIN_ATRNS,
    ZMAIN_STRNS,
    ZMAIN_PTRNS,
    ZMAIN_FANS,
    ZMAIN_PPNTS,
    ZMAIN_FPNTS,
    ZMAIN_FTRNS,
    ZMAIN_FCOORDS,
    ZMAIN_FSEGMS,  // 50
    ZMAIN_FANGLES,
    ZMAIN_TRIGS,
    ZMAIN_PNTRNS,
    ZMAIN_BUFS,
    MO_TRNS,
    MOJ_MSHPS,
    MOJ_PSHPS,
    MOJ_FSHPS,
    MRF_RIBS,
    MRF_TPNTS,  // 60
    MRF_HRIBS,
    MRF_EDGES,
    MRF_PNTS,
    MFN_TRNS,
    MFN_EDGES,
    MFN_SGRPS,
    MFN_SANGLES,
    ZTESS_TIDS,
    ZTESS_COORDS,
    ZTESS_DICT,  // 70
    ZTESS_DICTNODE,
    ZTESS_GLUVERTEX,
    ZTESS_GLUFACE,
    ZTESS_EDGEPAIR,
    ZTESS_GLUMESH,
    ZTESS_PQKEYSBUF,
    ZTESS_PQORDERBUF,
    ZTESS_PQNODESBUF,
    ZTESS_PQHANDLESBUF,
    ZTESS_ACTIVEREGION,  // 80
};

inline constexpr uint32_t kTagCount = 81;
inline constexpr uint32_t kGranule = 131072;
// Reservations must stay below this many granules (under 4 GB per tag).
inline constexpr uint32_t kMaxGranules = 32768;

// Element size per tag; 0 for the tags whose size the caller gives when it
// reserves (raw byte buffers and the per-triangle attributes).
inline constexpr uint32_t kTagElementSize[kTagCount] = {
    120, 24, 28, 32, 36, 1,  28, 4, 0,  0,   // 0-9
    0,   12, 16, 12, 8,  8,  40, 4, 8,  12,  // 10-19
    6,   12, 6,  8,  4,  4,  4,  8, 8,  8,   // 20-29
    56,  52, 8,  20, 64, 16, 72, 56, 32, 8,  // 30-39
    4,   1,  0,  4,  4,  8,  4,  4, 4,  24,  // 40-49
    8,   8,  40, 8,  8,  16, 8,  8, 8,  28,  // 50-59
    8,   8,  32, 64, 4,  4,  4,  1, 4,  12,  // 60-69
    20,  12, 64, 28, 64, 160, 0, 0, 0,  0,   // 70-79
    28,                                      // 80
};

// The tag's upper-case name as shown in messages; "" for a tag above 80.
const char* TagName(uint32_t tag);

}  // namespace mevix
