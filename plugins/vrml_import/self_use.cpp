// Looking for nodes used inside their own definition: see self_use.h.
//
// Only the words that shape the file matter here: DEF and USE with their
// names, PROTO with its name, and the braces and brackets that open and
// close node bodies and lists. Comments and strings are stepped over; a
// comma is white space, as in the grammar.
#include "plugins/vrml_import/self_use.h"

#include <map>
#include <string_view>
#include <vector>

namespace mevix {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '\f' || c == '\v' ||
           c == '\0';
}

bool IsMark(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']';
}

struct Words {
    const char* p;
    const char* end;
    size_t line = 1;

    // The next word, a mark or a name; empty at the end of the text.
    std::string_view Next() {
        for (;;) {
            while (p < end && IsSpace(*p)) line += *p++ == '\n';
            if (p == end) return {};
            if (*p == '#') {
                while (p < end && *p != '\n') ++p;
                continue;
            }
            if (*p == '"') {
                for (++p; p < end && *p != '"'; ++p) {
                    line += *p == '\n';
                    if (*p == '\\' && p + 1 < end) line += *++p == '\n';
                }
                if (p < end) ++p;
                continue;
            }
            break;
        }
        const char* start = p;
        if (IsMark(*p)) return {p++, 1};
        while (p < end && !IsSpace(*p) && !IsMark(*p) && *p != '#' && *p != '"') ++p;
        return {start, size_t(p - start)};
    }
};

// A definition whose body is open.
struct Open {
    std::string_view name;
    bool prototype;
    size_t depth;  // of braces and brackets, outside its body
    size_t line;
};

}  // namespace

bool FindsNoSelfUse(const char* text, size_t size, std::string& why) {
    Words words{text, text + size};
    std::vector<Open> open;
    // Per name, the definition a USE means now: the latest, and whether its
    // body is still open.
    std::map<std::string_view, bool> latestOpen;
    std::vector<std::string_view> prototypesOpen;
    std::string_view pendingDef, pendingProto, previous;
    size_t depth = 0, protoInterface = 0;  // the interface's depth + 1 while read
    for (std::string_view w = words.Next(); !w.empty(); previous = w, w = words.Next()) {
        if (w == "DEF" || w == "USE" || w == "PROTO") {
            const std::string_view name = words.Next();
            if (name.empty()) break;
            if (w == "DEF") {
                pendingDef = name;
            } else if (w == "PROTO") {
                pendingProto = name;
            } else if (auto it = latestOpen.find(name); it != latestOpen.end() && it->second) {
                why = "the node " + std::string(name) +
                      " is used inside its own definition (line " + std::to_string(words.line) +
                      ")";
                return false;
            }
            previous = name;
            continue;
        }
        if (w == "{" || w == "[") {
            if (w == "[" && !pendingProto.empty() && protoInterface == 0) {
                protoInterface = depth + 1;
            } else if (w == "{") {
                for (std::string_view p : prototypesOpen)
                    if (p == previous) {
                        why = "the prototype " + std::string(p) +
                              " is used inside its own definition (line " +
                              std::to_string(words.line) + ")";
                        return false;
                    }
                if (!pendingProto.empty() && protoInterface == 0) {
                    open.push_back({pendingProto, true, depth, words.line});
                    prototypesOpen.push_back(pendingProto);
                    pendingProto = {};
                } else if (!pendingDef.empty()) {
                    open.push_back({pendingDef, false, depth, words.line});
                    latestOpen[pendingDef] = true;
                    pendingDef = {};
                }
            }
            ++depth;
            continue;
        }
        if (w == "}" || w == "]") {
            if (depth > 0) --depth;
            if (w == "]" && protoInterface == depth + 1) protoInterface = 0;
            while (!open.empty() && open.back().depth >= depth) {
                if (open.back().prototype)
                    prototypesOpen.pop_back();
                else
                    latestOpen[open.back().name] = false;
                open.pop_back();
            }
        }
    }
    return true;
}

}  // namespace mevix
