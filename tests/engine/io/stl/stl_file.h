// Binary STL files built byte by byte, and read back, for the STL tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mevix::test {

using Vec3f = std::array<float, 3>;

struct StlFacet {
    Vec3f normal;
    Vec3f corner[3];
};

inline void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void PutF32(std::string& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

// The header (cut or padded with zeros to 80 bytes), the count, the facets.
inline std::string StlFile(const std::string& header, uint32_t count,
                           const std::vector<StlFacet>& facets) {
    std::string out = header.substr(0, 80);
    out.resize(80, '\0');
    PutU32(out, count);
    for (const StlFacet& f : facets) {
        for (float v : f.normal) PutF32(out, v);
        for (const Vec3f& c : f.corner)
            for (float v : c) PutF32(out, v);
        out += std::string(2, '\0');
    }
    return out;
}

inline std::string StlFile(const std::string& header, const std::vector<StlFacet>& facets) {
    return StlFile(header, static_cast<uint32_t>(facets.size()), facets);
}

inline uint32_t GetU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

inline float GetF32(const std::string& bytes, size_t at) {
    uint32_t v = GetU32(bytes, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The facets of a binary STL file as written (no checks beyond the count).
inline std::vector<StlFacet> StlFacets(const std::string& bytes) {
    std::vector<StlFacet> out;
    if (bytes.size() < 84) return out;
    uint32_t n = GetU32(bytes, 80);
    for (uint32_t i = 0; i < n && 84 + 50 * (i + uint64_t{1}) <= bytes.size(); ++i) {
        size_t at = 84 + 50 * size_t{i};
        StlFacet f;
        for (int a = 0; a < 3; ++a) f.normal[a] = GetF32(bytes, at + 4 * a);
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) f.corner[c][a] = GetF32(bytes, at + 12 + 12 * c + 4 * a);
        out.push_back(f);
    }
    return out;
}

}  // namespace mevix::test
