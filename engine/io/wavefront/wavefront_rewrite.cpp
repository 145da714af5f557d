// The rewrite pass of the Wavefront reader.
//
// A face of a Wavefront file belongs to every group named by the last `g`
// statement, whatever material is in use, while a shape of the model has one
// material. So before anything is parsed, every group name is made to carry
// the material in use: "g body" after "usemtl red" becomes "g body@red", and
// a material change in the middle of a group repeats the group statement
// under the new material, which opens a new block of faces. Faces before any
// group statement belong to "default", which the rewritten text names first.
// A material change among them opens a block of "default@" and the new
// material, or of "default" again when the material is that of its first
// faces: so a file that changes material without group statements keeps
// each material on faces of its own, and the faces of one material stay
// together.
//
// Comments are dropped here (so a comment never looks like a statement to
// the later passes), except the box comment of our writer, which the later
// passes read; continued face lines are joined into one line.
#include <cstring>

#include "engine/io/wavefront/wavefront.h"

namespace mevix {

namespace {

// The output, cut at its capacity; the length it would have is counted on.
class Output {
public:
    Output(char* out, uint64_t capacity) : out_(out), capacity_(capacity) {}

    void Put(char c) {
        if (n_ < capacity_) out_[n_] = c;
        ++n_;
    }
    void Put(const char* s, uint64_t k) {
        if (n_ < capacity_) {
            uint64_t room = capacity_ - n_;
            std::memcpy(out_ + n_, s, k < room ? k : room);
        }
        n_ += k;
    }
    uint64_t Length() const { return n_; }

private:
    char* out_;
    uint64_t capacity_;
    uint64_t n_ = 0;
};

inline bool EndsName(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// One group name of a `g` statement. "Figure 3" is one name: the word Figure,
// a blank and a digit are kept together as "Figure.3", since files name
// figures that way and the blank would otherwise split them. The dot is
// turned back into a blank when the group is made.
struct GroupName {
    const char* begin;
    const char* end;
    bool figure;  // begin..end is the part after "Figure "
};

constexpr char kFigure[] = "Figure ";
constexpr int kFigureLength = 7;

// The next name in [p, end) (the statement's rest, comments already cut
// off); false when there is none. *next is where the search goes on.
bool NextName(const char* p, const char* end, GroupName* name, const char** next) {
    p = SkipBlanks(p, end);
    if (p >= end) return false;
    name->figure = false;
    if (end - p > kFigureLength && std::memcmp(p, kFigure, kFigureLength) == 0 &&
        p[kFigureLength] >= '0' && p[kFigureLength] <= '9') {
        name->figure = true;
        p += kFigureLength;
    }
    name->begin = p;
    while (p < end && !EndsName(*p)) ++p;
    name->end = p;
    *next = p;
    return true;
}

void PutName(Output& out, const GroupName& n) {
    if (n.figure) out.Put("Figure.", 7);
    out.Put(n.begin, static_cast<uint64_t>(n.end - n.begin));
}

// The names of a statement's rest [p, end), each with the suffix.
void PutNames(Output& out, const char* p, const char* end, const char* suffix,
              uint64_t suffixLength) {
    out.Put('g');
    GroupName n;
    while (NextName(p, end, &n, &p)) {
        out.Put(' ');
        PutName(out, n);
        out.Put('@');
        out.Put(suffix, suffixLength);
    }
    out.Put('\n');
}

// The end of a line's content: its comment or its line feed.
const char* ContentEnd(const char* p, const char* lineEnd) {
    const void* hash = std::memchr(p, '#', static_cast<size_t>(lineEnd - p));
    return hash ? static_cast<const char*>(hash) : lineEnd;
}

}  // namespace

const char* LineEndOf(const char* p, const char* end) {
    if (p >= end) return end;
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return lf ? static_cast<const char*>(lf) : end;
}

uint64_t DropCarriageReturns(uint8_t* text, uint64_t length) {
    uint8_t* cr = static_cast<uint8_t*>(std::memchr(text, '\r', length));
    if (!cr) return length;
    uint8_t* w = cr;
    for (const uint8_t* r = cr; r < text + length; ++r)
        if (*r != '\r') *w++ = *r;
    return static_cast<uint64_t>(w - text);
}

uint64_t RewriteGroups(const char* in, const char* end, char* out, uint64_t capacity,
                       uint64_t limit) {
    Output o(out, capacity);
    o.Put("g default\n", 10);

    // The suffix is the material name in use; before any change "default".
    const char* suffix = kDefaultGroup;
    uint64_t suffixLength = sizeof kDefaultGroup - 1;
    // The names of the last group statement, as its rest in the input.
    const char* lastNames = nullptr;
    const char* lastNamesEnd = nullptr;
    // Before any group statement: whether faces follow the last statement
    // of "default", and the material of the first faces (null before them).
    bool faces = false;
    const char* first = nullptr;
    uint64_t firstLength = 0;

    const char* p = in;
    // Each material change repeats the last group statement, so a file can
    // ask for far more text than it holds; the count stops past the limit.
    while (p < end && o.Length() <= limit) {
        const char* lineEnd = LineEndOf(p, end);
        // Statements may be indented; the blanks are kept.
        const char* s = SkipBlanks(p, lineEnd);
        o.Put(p, static_cast<uint64_t>(s - p));
        const char* content = IsBoxComment(s, lineEnd) ? lineEnd : ContentEnd(s, lineEnd);

        if (IsStatement(s, content, "f", 1)) {
            faces = true;
            if (!first) {
                first = suffix;
                firstLength = suffixLength;
            }
            // A face line goes on past a line end that follows a backslash
            // (blanks allowed between): both become blanks.
            for (;;) {
                const char* last = content;
                while (last > s && (last[-1] == ' ' || last[-1] == '\t')) --last;
                bool continued = last > s && last[-1] == '\\' && lineEnd < end;
                if (!continued) {
                    o.Put(s, static_cast<uint64_t>(content - s));
                    break;
                }
                o.Put(s, static_cast<uint64_t>(last - 1 - s));
                o.Put(' ');
                o.Put(last, static_cast<uint64_t>(content - last));
                o.Put(' ');
                s = lineEnd + 1;
                lineEnd = LineEndOf(s, end);
                content = ContentEnd(s, lineEnd);
            }
        } else if (IsStatement(s, content, "g", 1)) {
            lastNames = s + 1;
            lastNamesEnd = content;
            PutNames(o, lastNames, lastNamesEnd, suffix, suffixLength);
            // PutNames ended the line.
            p = lineEnd < end ? lineEnd + 1 : end;
            continue;
        } else if (IsStatement(s, content, "usemtl", 6)) {
            const char* word = SkipBlanks(s + 6, content);
            const char* wordEnd = word;
            while (wordEnd < content && !EndsName(*wordEnd)) ++wordEnd;
            suffix = word;
            suffixLength = static_cast<uint64_t>(wordEnd - word);
            // The faces that follow form a new block of the same groups.
            if (lastNames) {
                PutNames(o, lastNames, lastNamesEnd, suffix, suffixLength);
                o.Put(p, static_cast<uint64_t>(s - p));
            } else if (faces) {
                o.Put("g ", 2);
                o.Put(kDefaultGroup, sizeof kDefaultGroup - 1);
                if (suffixLength != firstLength || std::memcmp(suffix, first, firstLength) != 0) {
                    o.Put('@');
                    o.Put(suffix, suffixLength);
                }
                o.Put('\n');
                o.Put(p, static_cast<uint64_t>(s - p));
                faces = false;
            }
            o.Put(s, static_cast<uint64_t>(content - s));
        } else {
            o.Put(s, static_cast<uint64_t>(content - s));
        }
        if (lineEnd < end) o.Put('\n');
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    return o.Length();
}

}  // namespace mevix
