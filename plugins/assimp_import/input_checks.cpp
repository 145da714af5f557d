// Checks of a file's shape before the parser sees it: see input_checks.h.
#include "plugins/assimp_import/input_checks.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace mevix {

namespace {

// Bytes of a PLY scalar type; 0 for a name that is none.
size_t ScalarBytes(const std::string& type) {
    static const struct {
        const char* name;
        size_t bytes;
    } kTypes[] = {
        {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},   {"short", 2}, {"ushort", 2},
        {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},    {"int32", 4}, {"uint32", 4},
        {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8},
    };
    for (const auto& t : kTypes)
        if (type == t.name) return t.bytes;
    return 0;
}

struct Property {
    size_t countBytes = 0;  // 0 for a scalar; else a list with a count of this size
    size_t valueBytes = 0;
};

struct Element {
    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
};

enum class Format { kAscii, kBinaryLittle, kBinaryBig };

uint64_t ReadCount(const uint8_t* p, size_t bytes, bool big) {
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= uint64_t(p[big ? bytes - 1 - i : i]) << (8 * i);
    // A signed count below zero reads as a huge one and ends the walk.
    return v;
}

std::string Announced(const Element& e) {
    const std::string plural = e.name == "vertex" ? "vertices" : e.name + "s";
    return std::to_string(e.count) + " " + (e.count == 1 ? e.name : plural);
}

}  // namespace

bool CheckPlyBytes(const uint8_t* data, size_t size, std::string& why) {
    // The header: lines up to "end_header".
    const char* text = reinterpret_cast<const char*>(data);
    size_t at = 0;
    Format format = Format::kAscii;
    bool formatSeen = false;
    std::vector<Element> elements;
    for (;;) {
        const void* end = std::memchr(text + at, '\n', size - at);
        if (!end) {
            why = "the file is cut short in its header (no end_header line)";
            return false;
        }
        const size_t lineEnd = size_t(static_cast<const char*>(end) - text);
        std::istringstream line(std::string(text + at, lineEnd - at));
        at = lineEnd + 1;
        std::string word;
        line >> word;
        if (word == "end_header") break;
        if (word == "format") {
            std::string kind;
            line >> kind;
            formatSeen = true;
            if (kind == "ascii")
                format = Format::kAscii;
            else if (kind == "binary_little_endian")
                format = Format::kBinaryLittle;
            else if (kind == "binary_big_endian")
                format = Format::kBinaryBig;
            else
                formatSeen = false;
        } else if (word == "element") {
            Element e;
            if (!(line >> e.name >> e.count)) {
                why = "an element line of the header has no count";
                return false;
            }
            elements.push_back(e);
        } else if (word == "property") {
            if (elements.empty()) {
                why = "a property comes before any element";
                return false;
            }
            std::string type;
            line >> type;
            Property p;
            if (type == "list") {
                std::string countType, valueType;
                line >> countType >> valueType;
                p.countBytes = ScalarBytes(countType);
                p.valueBytes = ScalarBytes(valueType);
                if (p.countBytes == 0 || p.valueBytes == 0) {
                    why = "a list property has an unknown type";
                    return false;
                }
            } else {
                p.valueBytes = ScalarBytes(type);
                if (p.valueBytes == 0) {
                    why = "a property has the unknown type " + type;
                    return false;
                }
            }
            elements.back().properties.push_back(p);
        }
    }
    if (!formatSeen) {
        why = "the header names no format PLY knows";
        return false;
    }

    // The body: every value of every element, in order. Each value read
    // takes at least one byte, so the walk ends within the file's size
    // whatever the counts say.
    auto cut = [&](const Element& e, uint64_t i) {
        why = "the file is cut short: it ends in " + e.name + " " + std::to_string(i) + " of the " +
              Announced(e) + " its header announces";
        return false;
    };
    if (format == Format::kAscii) {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        // The next word as a count (digits only; anything else counts 0).
        auto nextToken = [&](uint64_t* value) -> bool {
            while (at < size && blank(text[at])) ++at;
            if (at >= size) return false;
            uint64_t v = 0;
            for (; at < size && !blank(text[at]); ++at)
                if (text[at] >= '0' && text[at] <= '9' && v < (uint64_t(1) << 60))
                    v = v * 10 + uint64_t(text[at] - '0');
            if (value) *value = v;
            return true;
        };
        for (const Element& e : elements) {
            if (e.properties.empty()) continue;
            for (uint64_t i = 0; i < e.count; ++i)
                for (const Property& p : e.properties) {
                    uint64_t n = 0;
                    if (!nextToken(p.countBytes ? &n : nullptr)) return cut(e, i);
                    for (uint64_t k = 0; k < n; ++k)
                        if (!nextToken(nullptr)) return cut(e, i);
                }
        }
        return true;
    }
    const bool big = format == Format::kBinaryBig;
    for (const Element& e : elements) {
        if (e.properties.empty()) continue;
        // An element of scalars only is one size for every item.
        bool fixed = true;
        uint64_t itemBytes = 0;
        for (const Property& p : e.properties) {
            fixed = fixed && p.countBytes == 0;
            itemBytes += p.valueBytes;
        }
        if (fixed) {
            const uint64_t whole = (size - at) / itemBytes;
            if (whole < e.count) return cut(e, whole);
            at += size_t(itemBytes * e.count);
            continue;
        }
        for (uint64_t i = 0; i < e.count; ++i)
            for (const Property& p : e.properties) {
                uint64_t n = 1;
                if (p.countBytes != 0) {
                    if (size - at < p.countBytes) return cut(e, i);
                    n = ReadCount(data + at, p.countBytes, big);
                    at += p.countBytes;
                }
                if ((size - at) / p.valueBytes < n) return cut(e, i);
                at += size_t(n * p.valueBytes);
            }
    }
    return true;
}

namespace {

// The OFF line that starts at `at`, without its comment; `at` moves past it.
std::string NextOffLine(const char* text, size_t size, size_t& at) {
    size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    std::string line(text + at, end - at);
    at = end + 1;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    return line;
}

}  // namespace

bool CheckOffBytes(const uint8_t* data, size_t size, std::string& why) {
    // The first three numbers after the keyword line (comments skipped):
    // points, faces, edges.
    const char* text = reinterpret_cast<const char*>(data);
    size_t at = 0;
    uint64_t counts[2] = {0, 0};
    int found = 0;
    bool keyword = true;
    while (at < size && found < 2) {
        std::istringstream words(NextOffLine(text, size, at));
        std::string word;
        while (found < 2 && words >> word) {
            if (keyword && word.find("OFF") != std::string::npos) continue;
            keyword = false;
            if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 18) {
                why = "the header's counts are not numbers";
                return false;
            }
            counts[found++] = std::strtoull(word.c_str(), nullptr, 10);
        }
    }
    if (found < 2) {
        why = "the file is cut short in its header (no counts of points and faces)";
        return false;
    }
    // A point is three numbers and a face a count and three indices, each
    // with a blank after it.
    if (counts[0] > size / 6 || counts[1] > size / 8 || counts[0] * 6 + counts[1] * 8 > size) {
        why = "the header announces " + std::to_string(counts[0]) + " points and " +
              std::to_string(counts[1]) + " faces, more than the file can hold";
        return false;
    }
    // Then a line per point (three numbers at least) and per face (its
    // corner count and that many indices): the reader makes up what a
    // line cut short lacks.
    const uint64_t lines = counts[0] + counts[1];
    uint64_t done = 0;
    while (done < lines && at < size) {
        std::istringstream words(NextOffLine(text, size, at));
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const bool face = done >= counts[0];
        const uint64_t corners =
            face && w[0].size() < 10 && w[0].find_first_not_of("0123456789") == std::string::npos
                ? std::strtoull(w[0].c_str(), nullptr, 10)
                : 0;
        if (w.size() < (face ? corners + 1 : 3)) break;
        ++done;
    }
    if (done < lines) {
        const bool face = done >= counts[0];
        why = "the file is cut short: it ends in " +
              (face ? "face " + std::to_string(done - counts[0]) + " of the " +
                          std::to_string(counts[1])
                    : "point " + std::to_string(done) + " of the " + std::to_string(counts[0])) +
              " its header announces";
        return false;
    }
    return true;
}

bool CheckColladaBytes(const uint8_t* data, size_t size, std::string& why) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A count that is not a number is read as none, and the values after it
    // are then written past the array the reader made for them.
    static const char kCount[] = " count=\"";
    for (size_t at = text.find(kCount); at != std::string::npos; at = text.find(kCount, at + 1)) {
        const size_t begin = at + sizeof kCount - 1;
        const size_t end = text.find('"', begin);
        if (end == std::string::npos) break;
        if (end == begin || text.find_first_not_of("0123456789", begin) < end) {
            why = "a count attribute holds something that is not a number";
            return false;
        }
    }
    for (const char* tag : {"p", "v", "vcount", "int_array"}) {
        const std::string open = std::string("<") + tag;
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            // The tag itself, not a longer name that starts alike.
            const size_t after = at + open.size();
            if (after >= text.size() || (text[after] != '>' && text[after] != ' ')) continue;
            const size_t begin = text.find('>', after);
            const size_t end = text.find('<', after);
            if (begin == std::string::npos || end == std::string::npos || end < begin) continue;
            for (size_t i = begin + 1; i < end; ++i) {
                const char c = text[i];
                if ((c < '0' || c > '9') && c != '-' && c != '+' && c != ' ' && c != '\t' &&
                    c != '\r' && c != '\n') {
                    why = std::string("a <") + tag + "> list holds something that is not a number";
                    return false;
                }
            }
        }
    }
    return true;
}

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether the text from `at` begins, after blanks, with a JSON object.
bool ObjectFollows(const uint8_t* data, size_t size, size_t at) {
    while (at < size &&
           (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n'))
        ++at;
    return at < size && data[at] == '{';
}

}  // namespace

bool CheckGlbBytes(const uint8_t* data, size_t size, std::string& why) {
    // A 12-byte head (magic, version, whole length), then chunks of a length,
    // a type and the bytes: the JSON first, the binary one after it.
    constexpr uint32_t kJson = 0x4E4F534A, kBin = 0x004E4942;
    if (size < 12 || std::memcmp(data, "glTF", 4) != 0) {
        why = "it is not a glTF binary file (it does not begin with \"glTF\")";
        return false;
    }
    if (Le32(data + 4) != 2) {
        why = "it is a binary glTF file of version " + std::to_string(Le32(data + 4)) +
              " (only version 2 is read)";
        return false;
    }
    if (Le32(data + 8) != size) {
        why = "it is cut short or damaged: its head gives a length of " +
              std::to_string(Le32(data + 8)) + " bytes, the file holds " + std::to_string(size);
        return false;
    }
    if (size == 12) {
        why = "it is damaged: it holds no JSON chunk";
        return false;
    }
    size_t at = 12;
    for (int chunk = 0; at < size; ++chunk) {
        if (size - at < 8 || Le32(data + at) > size - at - 8) {
            why = "it is damaged: its chunk " + std::to_string(chunk + 1) +
                  " runs past the end of the file";
            return false;
        }
        const uint32_t length = Le32(data + at), type = Le32(data + at + 4);
        if (chunk == 0 && (type != kJson || !ObjectFollows(data, at + 8 + length, at + 8))) {
            why = "it is damaged: it does not begin with a JSON chunk holding an object";
            return false;
        }
        if (chunk == 1 && type != kBin) {
            why = "it is damaged: its second chunk is not the binary chunk";
            return false;
        }
        at += 8 + size_t(length);
    }
    return true;
}

bool CheckGltfBytes(const uint8_t* data, size_t size, std::string& why) {
    if (!ObjectFollows(data, size, 0)) {
        why = "it is not a glTF file (it does not hold a JSON object)";
        return false;
    }
    return true;
}

}  // namespace mevix
