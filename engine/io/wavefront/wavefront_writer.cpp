// The Wavefront writer: the model as it is at one stamp, as a .obj file and
// its material library, which the Wavefront reader reads back into an equal
// model.
//
// What makes the read-back equal:
// - Shapes are written in the order of their groups, each as one group
//   statement naming its group and then its ancestors, smallest first. The
//   reader makes a group the child of the smallest larger group it is named
//   with, and of equal ones the one named after it, which rebuilds the tree.
// - Group names read from a Wavefront file end in "@" and their material;
//   the reader appends that itself, so it is taken off here.
// - The bounding box is written first in a comment the reader understands,
//   so that it quantizes against the same box whatever the level or
//   selection leaves of the model, and positions come back to the same
//   steps.
// - Each shape's material becomes a library material, named as it was read
//   when it came from a library; a shape without one and with the reader's
//   default values uses the material "default", which the library leaves
//   undefined. Without a library material there is no library at all.
// - The group "default" of faces before any group statement is written by
//   faces before any group statement.
// Texture coordinates and normals are written per triangle when it has any
// (or when its shape's material says its triangles have them), smoothing
// groups as `s` statements where they change.
//
// Vertices are welded by what they are at the stamp, not by the triangles'
// point indices: a removal gives the neighbours of a point new versions, and
// a triangle that outlives a level keeps naming the newest one, so at an
// earlier level two live triangles may name different versions of one
// vertex. One `v` is written per quantized position (positions are what the
// reader builds points from), one `vt` per texture coordinate and one `vn`
// per normal, each numbered by the face corner that uses it first.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/io/common/corner_keys.h"
#include "engine/io/model_files.h"
#include "engine/io/common/replace_file.h"
#include "engine/io/saved_pictures.h"
#include "engine/io/wavefront/wavefront.h"
#include "engine/memory/messages.h"
#include "engine/model/round_half_away.h"
#include "engine/version.h"

namespace mevix {

namespace {

constexpr int32_t kUnused = -2;
constexpr int32_t kDefaultMaterial = -1;
constexpr int kPathSize = 4096 + 64;

// Which elements a face names besides its positions.
constexpr uint32_t kFaceTexCoords = 1u << 0;
constexpr uint32_t kFaceNormals = 1u << 1;
// The face is shaded on its own, as a face without smoothing group is, and
// is written without one: its smoothing group holds no other face written,
// or only faces shaded flat in its plane (a model read without smoothing
// groups has a group per face or per flat side, which would take an `s`
// statement per face).
constexpr uint32_t kFaceAlone = 1u << 2;
// The face's corners have no normal.
constexpr uint32_t kFaceNoNormals = 1u << 3;
// The face's corners' normals are its face normal.
constexpr uint32_t kFaceShadedFlat = 1u << 4;

bool SameMaterialValues(const Material& a, const Material& b) {
    return std::memcmp(a.ambient, b.ambient, sizeof a.ambient) == 0 &&
           std::memcmp(a.diffuse, b.diffuse, sizeof a.diffuse) == 0 &&
           std::memcmp(a.specular, b.specular, sizeof a.specular) == 0 &&
           a.shininess == b.shininess && a.transparency == b.transparency;
}

// The values the reader gives a shape without library material.
bool IsReaderDefault(const Material& m) {
    static const float kAmbient[3] = {0.0370369367f, 0.0231480859f, 0.0f};
    static const float kDiffuse[3] = {0.625f, 0.390625f, 0.0f};
    return m.texture == 0 && m.transparency == 0.0f &&
           std::memcmp(m.ambient, kAmbient, sizeof kAmbient) == 0 &&
           std::memcmp(m.diffuse, kDiffuse, sizeof kDiffuse) == 0;
}

// The shortest text near v whose value, read as the reader reads numbers
// (to the nearest double, then float), `same` accepts: v rounded to ever
// more significant digits, and to ever more decimals, which finds a round
// number such as 0 for a value a step away from it; v's own shortest text
// when nothing shorter is accepted. Positions and normals are quantized: the
// digits beyond their step only make the file longer. Roundings much
// coarser than the step cannot be accepted (a rounding that ends in zeros
// is written without them all the same), so the search starts one digit
// above the step.
template <typename Same>
void WriteShortest(ReplacingFile& out, float v, double step, Same same) {
    char best[33], text[32];
    size_t length = 0;
    auto accepted = [&](std::to_chars_result r) {
        double back = 0;
        return r.ec == std::errc() && std::from_chars(text, r.ptr, back).ec == std::errc() &&
               same(static_cast<float>(back));
    };
    auto keep = [&](std::to_chars_result r) {
        length = static_cast<size_t>(r.ptr - text);
        std::memcpy(best, text, length);
    };
    const int stepPower = step > 0 ? static_cast<int>(std::floor(std::log10(step))) : -40;
    const int valuePower = v != 0 ? static_cast<int>(std::floor(std::log10(std::fabs(v)))) : 0;
    for (int digits = std::clamp(valuePower - stepPower, 1, 8); digits < 9 && length == 0;
         ++digits) {
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, v, std::chars_format::general, digits);
        if (accepted(r)) keep(r);
    }
    for (int decimals = 0; decimals < 12;
         decimals = decimals == 0 ? std::max(1, -stepPower - 1) : decimals + 1) {
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
        if (length != 0 && (r.ec != std::errc() || static_cast<size_t>(r.ptr - text) >= length))
            break;
        if (accepted(r)) {
            keep(r);
            break;
        }
    }
    if (length == 0) {
        out.Float(v);
        return;
    }
    // A value rounded to zero is written without its sign.
    best[length] = '\0';
    const bool zero = best[0] == '-' && std::strspn(best + 1, "0.") == length - 1;
    out.Write(best + zero, length - zero);
}

// Text that ends at its line: control characters become '_'.
void WriteLineText(ReplacingFile& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        out.Char(c < ' ' || c == 0x7F ? '_' : static_cast<char>(c));
    }
}

// A group name as one word of a group statement; "Figure 3" may keep its
// blank, which the reader keeps together with the digit.
void WriteGroupWord(ReplacingFile& out, const char* name, size_t n) {
    bool figure =
        n > 7 && std::strncmp(name, "Figure ", 7) == 0 && name[7] >= '0' && name[7] <= '9';
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool keep = c > ' ' && c != 0x7F && c != '#';
        if (figure && i == 6) keep = true;
        out.Char(keep ? static_cast<char>(c) : '_');
    }
    if (n == 0) out.Char('_');
}

class WavefrontWriter {
public:
    WavefrontWriter(ParserContext& ctx, const Model& m, const EngineState& s, ReplacingFile& obj,
                    ReplacingFile& mtl, uint32_t stamp, ShapeFilter filter,
                    const SavedPictures* pictures)
        : ctx_(ctx),
          m_(m),
          s_(s),
          obj_(obj),
          mtl_(mtl),
          stamp_(stamp),
          filter_(filter),
          pictures_(pictures) {
        q_ = MakeQuantizer(s.boxMin, s.boxMax);
        // The box as written and read back, and the quantizer of the reader.
        double lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            boxLo_[a] = static_cast<float>(s.boxMin[a]);
            boxHi_[a] = static_cast<float>(s.boxMax[a]);
            lo[a] = boxLo_[a];
            hi[a] = boxHi_[a];
        }
        read_ = MakeQuantizer(lo, hi);
    }

    // The triangles, the materials' library names and the corners' numbers.
    bool Prepare();
    // Whether a material goes to the library. One does when it came from a
    // library (it has a library name) or differs from the material our
    // readers give a shape without one (the Wavefront reader's default,
    // which the STL reader gives too): a model read from STL, or from a
    // Wavefront file without a library or whose library is missing, has no
    // material to write, and gets neither library nor mtllib statement.
    bool HasLibrary() const;
    // The file, naming the library file when there is one (else null);
    // textures are named from `folder`, the model file's (absolute, or ""
    // when unknown).
    void Write(const char* libraryFile, const char* folder);

private:
    bool Kept(uint32_t shape) const { return !filter_.keep || filter_.keep(filter_.user, shape); }
    bool ListTriangles();
    uint32_t LiveCount(uint32_t shape) const {
        return KeptRunOf(ctx_.cornerScratch.Data(), m_.shapes.Count(), shape).Count();
    }
    const uint32_t* KeptList() const { return ctx_.cornerScratch.Data() + m_.shapes.Count() + 1; }
    bool NameMaterials();
    void MaterialName(int32_t material, char* out, size_t size) const;
    void UndefinedMaterialName(uint32_t shape, char* out, size_t size) const;
    uint32_t FaceParts(uint32_t t) const;
    bool NumberCorners();
    static uint32_t ShadingOf(const Triangle& t);
    template <typename KeyOf>
    void Number(CornerKey* items, int32_t ObjFaceVertex::*field, KeyOf keyOf);
    void WriteElements();
    void WriteLibrary(const char* folder);
    void WriteShape(uint32_t shape);
    void WriteGroupStatement(uint32_t shape, const char* suffixWord, size_t suffixLength);
    bool InImplicitGroup(uint32_t shape) const;
    void WriteFace(uint32_t listed);

    ParserContext& ctx_;
    const Model& m_;
    const EngineState& s_;
    ReplacingFile& obj_;
    ReplacingFile& mtl_;
    uint32_t stamp_;
    ShapeFilter filter_;
    const SavedPictures* pictures_;  // the pictures' names beside the file; null: the model's
    Quantizer q_;
    Quantizer read_;
    float boxLo_[3], boxHi_[3];
    char current_[kPathSize] = "default";  // material in use
    uint32_t smoothing_ = 0;
    uint32_t corners_ = 0;  // 3 per listed triangle
    bool firstShape_ = true;
};

bool WavefrontWriter::ListTriangles() {
    return ListKeptTriangles(m_, stamp_, filter_, ctx_.cornerScratch);
}

// Every material a written shape uses gets its library name. Per material
// (in the unique-name array): value kUnused, kDefaultMaterial, or the
// material whose library entry it shares; name its library name or 0 for a
// name made from that material's index. Materials of one name and equal
// values share an entry; a second material of the same name with other
// values gets a made name, so that names stay unique in the library.
bool WavefrontWriter::NameMaterials() {
    const uint32_t count = m_.materials.Count();
    auto& info = ctx_.objUniqueNames;
    auto& byName = ctx_.objBlockLists;
    info.Clear();
    byName.Clear();
    if (!info.Reserve(count) || !info.Resize(count) || !byName.Reserve(count)) return false;
    for (uint32_t i = 0; i < count; ++i) info[i] = ObjName{kUnused, 0};
    bool defaultTaken = false;
    for (uint32_t s = 0; s < m_.shapes.Count(); ++s) {
        int32_t mi = m_.shapes[s].material;
        if (!Kept(s) || LiveCount(s) == 0 || mi < 0 || static_cast<uint32_t>(mi) >= count) continue;
        ObjName& e = info[static_cast<uint32_t>(mi)];
        if (e.value != kUnused) continue;
        const Material& mat = m_.materials[static_cast<uint32_t>(mi)];
        const char* lib = NameOf(m_, mat.libraryName);
        e.value = mi;
        e.name = lib && lib[0] ? mat.libraryName : 0;
        if (e.name && std::strcmp(lib, kDefaultGroup) == 0) defaultTaken = true;
        if (!byName.PushBack(static_cast<uint32_t>(mi))) return false;
    }
    // Materials without a library name and with the reader's own values are
    // "default", unless the library has a material of that name.
    for (uint32_t i = 0; i < count; ++i) {
        ObjName& e = info[i];
        if (e.value >= 0 && e.name == 0 && !defaultTaken && IsReaderDefault(m_.materials[i]))
            e.value = kDefaultMaterial;
    }
    std::sort(byName.begin(), byName.end(), [this, &info](uint32_t a, uint32_t b) {
        const char* x = NameOf(m_, info[a].name);
        const char* y = NameOf(m_, info[b].name);
        int c = std::strcmp(x ? x : "", y ? y : "");
        return c != 0 ? c < 0 : a < b;
    });
    // Runs of one name: the first keeps it, a later one with equal values
    // shares an entry that kept it, any other gets a made name.
    auto nameOf = [this, &info](uint32_t i) { return NameOf(m_, info[i].name); };
    const uint32_t n = byName.Count();
    for (uint32_t k = 0; k < n;) {
        const uint32_t first = byName[k];
        uint32_t end = k + 1;
        if (info[first].name != 0)
            while (end < n && info[byName[end]].name != 0 &&
                   std::strcmp(nameOf(byName[end]), nameOf(first)) == 0)
                ++end;
        for (uint32_t j = k + 1; j < end; ++j) {
            const uint32_t i = byName[j];
            bool shared = false;
            for (uint32_t q = k; q < j && !shared; ++q) {
                const uint32_t r = byName[q];
                if (info[r].value == static_cast<int32_t>(r) && info[r].name != 0 &&
                    SameMaterialValues(m_.materials[r], m_.materials[i]) &&
                    m_.materials[r].texture == m_.materials[i].texture) {
                    info[i].value = static_cast<int32_t>(r);
                    shared = true;
                }
            }
            if (!shared) info[i].name = 0;
        }
        k = end;
    }
    byName.Clear();
    return true;
}

void WavefrontWriter::MaterialName(int32_t material, char* out, size_t size) const {
    const auto& info = ctx_.objUniqueNames;
    if (material < 0 || static_cast<uint32_t>(material) >= info.Count() ||
        info[static_cast<uint32_t>(material)].value == kDefaultMaterial) {
        std::snprintf(out, size, "%s", kDefaultGroup);
        return;
    }
    const ObjName& e = info[static_cast<uint32_t>(material)];
    uint32_t r = e.value >= 0 ? static_cast<uint32_t>(e.value) : static_cast<uint32_t>(material);
    const char* name = NameOf(m_, info[r].name);
    if (name)
        std::snprintf(out, size, "%s", name);
    else
        std::snprintf(out, size, "material%u", r);
    // A name is one line.
    for (char* p = out; *p; ++p)
        if (static_cast<unsigned char>(*p) < ' ' || *p == 0x7F) *p = '_';
}

// The reader takes Ka, Kd, d (or Tr) and map_Kd and gives every material
// the same specular colour and shininess of its own; Ks and Ns are written
// only when the model's values differ from those (so the material had them
// from elsewhere). Ka is left out when it is what the reader takes for a
// material without one, Ke when there is no emission and d when there is no
// transparency: a material gains no statement its source did not have.
void WavefrontWriter::WriteLibrary(const char* folder) {
    static const Material kReaderDefault = [] {
        Material m{};
        m.specular[0] = m.specular[1] = m.specular[2] = 0.625f;
        m.ambient[0] = m.ambient[1] = m.ambient[2] = 0.2f;
        m.shininess = 0.882812977f;
        return m;
    }();
    mtl_.Text("# Written by mevix " MEVIX_VERSION_NUMBER "\n");
    const auto& info = ctx_.objUniqueNames;
    char name[kPathSize];
    for (uint32_t i = 0; i < info.Count(); ++i) {
        if (info[i].value != static_cast<int32_t>(i)) continue;  // unused, default or shared
        const Material& mat = m_.materials[i];
        MaterialName(static_cast<int32_t>(i), name, sizeof name);
        mtl_.Text("\nnewmtl ");
        mtl_.Text(name);
        const bool specular =
            std::memcmp(mat.specular, kReaderDefault.specular, sizeof mat.specular) != 0;
        const bool emissive = mat.emissive[0] != 0 || mat.emissive[1] != 0 || mat.emissive[2] != 0;
        const struct {
            const char* word;
            const float* v;
            int n;
            bool written;
        } lines[] = {{"\nKa", mat.ambient, 3,
                      std::memcmp(mat.ambient, kReaderDefault.ambient, sizeof mat.ambient) != 0},
                     {"\nKd", mat.diffuse, 3, true},
                     {"\nKs", mat.specular, 3, specular},
                     {"\nKe", mat.emissive, 3, emissive},
                     {"\nNs", &mat.shininess, 1, mat.shininess != kReaderDefault.shininess}};
        for (const auto& l : lines) {
            if (!l.written) continue;
            mtl_.Text(l.word);
            for (int k = 0; k < l.n; ++k) {
                mtl_.Char(' ');
                mtl_.Float(l.v[k]);
            }
        }
        // Transparency is kept as its complement, the dissolve value.
        if (mat.transparency != 0) {
            mtl_.Text("\nd ");
            mtl_.Float(1.0f - mat.transparency);
        }
        const char* texture = WrittenPictureName(m_, pictures_, i);
        if (texture && texture[0]) {
            // A picture carried beside the saved file has its name there. One
            // that could not be, and that the model knows by its absolute
            // path, is named from the library's folder, the model file's;
            // another is named as the model has it.
            char relative[kPathSize];
            if (texture[0] == '/' && folder[0] == '/' &&
                PathFromFolder(folder, texture, relative, sizeof relative))
                texture = relative;
            mtl_.Text("\nmap_Kd ");
            WriteLineText(mtl_, texture);
        }
        mtl_.Char('\n');
    }
}

void WavefrontWriter::WriteGroupStatement(uint32_t shape, const char* suffixWord,
                                          size_t suffixLength) {
    const Shape& s = m_.shapes[shape];
    const uint32_t groupCount = m_.groups.Count();
    obj_.Char('g');
    int32_t g = s.group;
    if (g < 0 || static_cast<uint32_t>(g) >= groupCount) {
        obj_.Text(" shape");
        obj_.Int(shape);
        obj_.Char('\n');
        return;
    }
    // The group, then its ancestors; a broken parent chain ends the walk.
    for (uint32_t steps = 0; g >= 0 && static_cast<uint32_t>(g) < groupCount && steps < groupCount;
         ++steps) {
        const Group& group = m_.groups[static_cast<uint32_t>(g)];
        const char* name = NameOf(m_, group.name);
        if (!name) name = "";
        size_t n = std::strlen(name);
        if (n > suffixLength && name[n - suffixLength - 1] == '@' &&
            std::memcmp(name + n - suffixLength, suffixWord, suffixLength) == 0)
            n -= suffixLength + 1;
        obj_.Char(' ');
        WriteGroupWord(obj_, name, n);
        if (group.parent >= g) break;  // parents come before their children
        g = group.parent;
    }
    obj_.Char('\n');
}

// Texture coordinates when the triangle has any or its material says its
// triangles have them; normals likewise.
uint32_t WavefrontWriter::FaceParts(uint32_t t) const {
    const Triangle& tri = m_.triangles[t];
    const uint32_t shape = tri.Shape();
    const int32_t mi = m_.shapes[shape].material;
    const Material* mat = mi >= 0 && static_cast<uint32_t>(mi) < m_.materials.Count()
                              ? &m_.materials[static_cast<uint32_t>(mi)]
                              : nullptr;
    const bool modelTex = (m_.attributeFlags & kAttrTexCoords) != 0;
    bool tex = modelTex && mat && (mat->flags & kMatHasTexCoords);
    bool nor = mat && (mat->flags & kMatWavefrontNormals);
    for (int k = 0; k < 9 && !nor; ++k) nor = tri.normal[k] != 0;
    for (int c = 0; c < 3 && modelTex && !tex; ++c) {
        float st[2];
        TexCoordsOf(m_, t, c, st);
        tex = st[0] != 0 || st[1] != 0;
    }
    return (tex ? kFaceTexCoords : 0u) | (nor ? kFaceNormals : 0u);
}

// Gives the corners that name an element (keyOf true) the number of that
// element, 1 for the first met, in the field; 0 to the others. Corners of
// equal keys are sorted next to each other, the first of them in corner
// order leading; walking the corners in order then numbers each leader as
// it comes and lets the others take their leader's number, already given.
template <typename KeyOf>
void WavefrontWriter::Number(CornerKey* items, int32_t ObjFaceVertex::*field, KeyOf keyOf) {
    ObjFaceVertex* fv = ctx_.objFaceVertices.Data();
    uint32_t count = 0;
    for (uint32_t k = 0; k < corners_; ++k) {
        uint64_t key;
        if (keyOf(k, &key))
            items[count++] = CornerKey{key, k, 0};
        else
            fv[k].*field = -1;
    }
    LeadEqualKeys(items, count, [fv, field](uint32_t corner, uint32_t leader) {
        fv[corner].*field = static_cast<int32_t>(leader);
    });
    int32_t next = 0;
    for (uint32_t k = 0; k < corners_; ++k) {
        const int32_t v = fv[k].*field;
        if (v < 0)
            fv[k].*field = 0;
        else if (static_cast<uint32_t>(v) == k)
            fv[k].*field = ++next;
        else
            fv[k].*field = fv[v].*field;
    }
}

// The face vertex of every listed corner (corner 3 i + c is corner c of the
// i-th listed triangle) in the face-vertex array, and the parts of every
// listed triangle's face in the block-list array.
bool WavefrontWriter::NumberCorners() {
    const uint32_t listed = ctx_.cornerScratch[m_.shapes.Count()];
    const uint64_t corners = 3ull * listed;
    if (corners * sizeof(CornerKey) > kMaxSortBytes)
        return SetError(TagName(kTagFileBytes), kMsgNoMemReserve);
    corners_ = static_cast<uint32_t>(corners);
    auto& fv = ctx_.objFaceVertices;
    auto& parts = ctx_.objBlockLists;
    fv.Clear();
    parts.Clear();
    ctx_.buffer.Clear();
    if (listed == 0) return true;
    if (!fv.Reserve(corners_) || !fv.Resize(corners_) || !parts.Reserve(listed) ||
        !parts.Resize(listed) ||
        !ctx_.buffer.Reserve(1, static_cast<uint32_t>(corners * sizeof(CornerKey))) ||
        !ctx_.buffer.Resize(1))
        return false;
    const uint32_t* list = KeptList();
    for (uint32_t i = 0; i < listed; ++i) parts[i] = FaceParts(list[i]);
    CornerKey* items = reinterpret_cast<CornerKey*>(ctx_.buffer.Data());
    Number(items, &ObjFaceVertex::position, [&](uint32_t k, uint64_t* key) {
        *key = TripleKey(m_.triangles[list[k / 3]].pos + 3 * (k % 3));
        return true;
    });
    Number(items, &ObjFaceVertex::texture, [&](uint32_t k, uint64_t* key) {
        if (!(parts[k / 3] & kFaceTexCoords)) return false;
        float st[2];
        TexCoordsOf(m_, list[k / 3], static_cast<int>(k % 3), st);
        *key = TexCoordKey(st);
        return true;
    });
    // Faces shaded flat, and whether all are.
    bool flat = true;
    for (uint32_t i = 0; i < listed; ++i) {
        parts[i] |= ShadingOf(m_.triangles[list[i]]);
        flat = flat && (parts[i] & (kFaceNoNormals | kFaceShadedFlat));
    }
    // The smoothing groups by number. A group of one face, or of faces
    // shaded flat in one plane (a flat side of a model read without
    // smoothing groups), shades each face on its own.
    for (uint32_t i = 0; i < listed; ++i)
        items[i] = CornerKey{m_.triangles[list[i]].flags >> kTriSmoothShift, i, 0};
    std::sort(items, items + listed, [](const CornerKey& a, const CornerKey& b) {
        return a.key != b.key ? a.key < b.key : a.corner < b.corner;
    });
    for (uint32_t i = 0; i < listed;) {
        const int16_t* normal = m_.triangles[list[items[i].corner]].normal;
        bool plane = true;
        uint32_t j = i;
        for (; j < listed && items[j].key == items[i].key; ++j) {
            const Triangle& t = m_.triangles[list[items[j].corner]];
            plane = plane && (parts[items[j].corner] & kFaceShadedFlat) &&
                    std::abs(t.normal[0] - normal[0]) <= 2 &&
                    std::abs(t.normal[1] - normal[1]) <= 2 &&
                    std::abs(t.normal[2] - normal[2]) <= 2;
        }
        if (j == i + 1 || plane)
            for (; i < j; ++i) parts[items[i].corner] |= kFaceAlone;
        i = j;
    }
    // When every face is shaded flat, no normal is written at all: a reader
    // shades such faces flat by itself, and ours gives them the same normals
    // again when they are written without smoothing group (it joins them
    // with faces in their own plane only). A model read from a file without
    // normals and smoothing groups, a scan or a model read from STL, comes
    // out as compact as it went in.
    if (flat)
        for (uint32_t i = 0; i < listed; ++i)
            parts[i] = (parts[i] & ~kFaceNormals) | (parts[i] & kFaceShadedFlat ? kFaceAlone : 0);
    // Nor when every face is one the load auto-smoothed at the reader's own
    // angle, with the fans it had then (no face of a reduction): a file
    // without normals and smoothing groups is auto-smoothed the same way
    // when read, so a scan comes out as compact as it went in.
    bool autoSmoothed = listed > 0;
    for (uint32_t i = 0; i < listed && autoSmoothed; ++i) {
        const Triangle& t = m_.triangles[list[i]];
        const Shape& shape = m_.shapes[t.Shape()];
        autoSmoothed = t.birth == kStampLoaded && (shape.flags & kShapeCreaseNormals) &&
                       shape.creaseAngle == kAutoSmoothAngle;
    }
    if (autoSmoothed)
        for (uint32_t i = 0; i < listed; ++i) parts[i] = (parts[i] & ~kFaceNormals) | kFaceAlone;
    Number(items, &ObjFaceVertex::normal, [&](uint32_t k, uint64_t* key) {
        if (!(parts[k / 3] & kFaceNormals)) return false;
        *key = TripleKey(m_.triangles[list[k / 3]].normal + 3 * (k % 3));
        return true;
    });
    ctx_.buffer.Clear();
    return true;
}

// kFaceNoNormals for a face whose corners have no normal, kFaceShadedFlat
// for one whose corners' normals are its unit face normal (to the step), else
// 0. The face normal is worked out as a load works it out for a face that is
// joined with none: the cross product of its edges from its quantized
// corners, none for a face whose corners coincide or that is too small.
uint32_t WavefrontWriter::ShadingOf(const Triangle& t) {
    bool none = true;
    for (int16_t n : t.normal) none = none && n == 0;
    if (none) return kFaceNoNormals;
    if (t.flags & (kTriCoincident | kTriTiny)) return 0;
    double c[9];
    for (int i = 0; i < 9; ++i) c[i] = CornerCoord(t.pos[i]);
    const double e0[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
    const double e1[3] = {c[6] - c[3], c[7] - c[4], c[8] - c[5]};
    double u[3] = {e1[2] * e0[1] - e1[1] * e0[2], e1[0] * e0[2] - e1[2] * e0[0],
                   e1[1] * e0[0] - e1[0] * e0[1]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (!(length > 1e-12)) return 0;
    for (int a = 0; a < 3; ++a) {
        const int own = std::clamp(RoundHalfAway(u[a] / length * 32767.0), -32767, 32767);
        for (int k = 0; k < 3; ++k)
            if (std::abs(t.normal[3 * k + a] - own) > 1) return 0;
    }
    return kFaceShadedFlat;
}

// The elements, each once, in the order of the corners that name them first.
void WavefrontWriter::WriteElements() {
    const ObjFaceVertex* fv = ctx_.objFaceVertices.Data();
    const uint32_t* list = KeptList();
    int32_t written = 0;
    for (uint32_t k = 0; k < corners_; ++k) {
        if (fv[k].position <= written) continue;
        const Triangle& tri = m_.triangles[list[k / 3]];
        obj_.Char('v');
        for (int a = 0; a < 3; ++a) {
            // Inside the box written, so that the reader's box is that box;
            // in as few digits as come back to the same step.
            const float lo = boxLo_[a], hi = boxHi_[a];
            const float v = std::min(
                std::max(static_cast<float>(Dequantize(q_, a, tri.pos[3 * (k % 3) + a])), lo), hi);
            const int16_t step = Quantize(read_, a, v);
            obj_.Char(' ');
            WriteShortest(obj_, v, read_.scale / 32767.0, [&](float x) {
                return x >= lo && x <= hi && Quantize(read_, a, x) == step;
            });
        }
        obj_.Char('\n');
        ++written;
    }
    written = 0;
    for (uint32_t k = 0; k < corners_; ++k) {
        if (fv[k].texture <= written) continue;
        float st[2];
        TexCoordsOf(m_, list[k / 3], static_cast<int>(k % 3), st);
        obj_.Text("vt ");
        obj_.Float(st[0]);
        obj_.Char(' ');
        obj_.Float(st[1]);
        obj_.Char('\n');
        ++written;
    }
    written = 0;
    for (uint32_t k = 0; k < corners_; ++k) {
        if (fv[k].normal <= written) continue;
        const Triangle& tri = m_.triangles[list[k / 3]];
        obj_.Text("vn");
        for (int a = 0; a < 3; ++a) {
            // In as few digits as the reader takes to the same component.
            const int16_t n = tri.normal[3 * (k % 3) + a];
            obj_.Char(' ');
            WriteShortest(obj_, static_cast<float>(NormalComponent(n)), 1 / 32767.0, [n](float x) {
                return std::round(static_cast<double>(x) * 32767.0) == n;
            });
        }
        obj_.Char('\n');
        ++written;
    }
}

// The face of the listed triangle with the numbers of its corners, after
// the smoothing group when it changes.
void WavefrontWriter::WriteFace(uint32_t listed) {
    const Triangle& tri = m_.triangles[KeptList()[listed]];
    const uint32_t parts = ctx_.objBlockLists[listed];
    const uint32_t smoothing = parts & kFaceAlone ? 0 : tri.flags >> kTriSmoothShift;
    if (smoothing != smoothing_) {
        if (smoothing == 0) {
            obj_.Text("s off\n");
        } else {
            obj_.Text("s ");
            obj_.Int(smoothing);
            obj_.Char('\n');
        }
        smoothing_ = smoothing;
    }
    const bool tex = parts & kFaceTexCoords, nor = parts & kFaceNormals;
    obj_.Char('f');
    for (uint32_t c = 0; c < 3; ++c) {
        const ObjFaceVertex& v = ctx_.objFaceVertices[3 * listed + c];
        obj_.Char(' ');
        obj_.Int(v.position);
        if (tex || nor) obj_.Char('/');
        if (tex) obj_.Int(v.texture);
        if (nor) {
            obj_.Char('/');
            obj_.Int(v.normal);
        }
    }
    obj_.Char('\n');
}

// A shape without library material was read under some material name the
// library did not have ("usemtl nothing"), which its group name still ends
// in. Written under that name again, it keeps its group name and, the name
// being undefined in the library, its default material.
void WavefrontWriter::UndefinedMaterialName(uint32_t shape, char* out, size_t size) const {
    const Shape& s = m_.shapes[shape];
    if (s.group < 0 || static_cast<uint32_t>(s.group) >= m_.groups.Count()) return;
    const char* name = NameOf(m_, m_.groups[static_cast<uint32_t>(s.group)].name);
    const char* at = name ? std::strrchr(name, '@') : nullptr;
    if (!at || at[1] == '\0' || std::strlen(at + 1) >= size) return;
    for (const char* p = at + 1; *p; ++p)
        if (static_cast<unsigned char>(*p) <= ' ' || *p == '#' || *p == 0x7F) return;
    const auto& info = ctx_.objUniqueNames;
    char defined[kPathSize];
    for (uint32_t i = 0; i < info.Count(); ++i) {
        if (info[i].value != static_cast<int32_t>(i)) continue;
        MaterialName(static_cast<int32_t>(i), defined, sizeof defined);
        if (std::strcmp(defined, at + 1) == 0) return;
    }
    std::snprintf(out, size, "%s", at + 1);
}

// The first shape written, when its group is the top-level "default" the
// reader gives the faces before any group statement: its faces go before
// any group statement again.
bool WavefrontWriter::InImplicitGroup(uint32_t shape) const {
    const int32_t g = m_.shapes[shape].group;
    if (!firstShape_ || g < 0 || static_cast<uint32_t>(g) >= m_.groups.Count()) return false;
    const Group& group = m_.groups[static_cast<uint32_t>(g)];
    const char* name = NameOf(m_, group.name);
    return group.parent < 0 && name && std::strcmp(name, kDefaultGroup) == 0;
}

void WavefrontWriter::WriteShape(uint32_t shape) {
    const Shape& s = m_.shapes[shape];
    char name[kPathSize];
    MaterialName(s.material, name, sizeof name);
    if (std::strcmp(name, kDefaultGroup) == 0) UndefinedMaterialName(shape, name, sizeof name);
    if (std::strcmp(name, current_) != 0) {
        obj_.Text("usemtl ");
        obj_.Text(name);
        obj_.Char('\n');
        std::snprintf(current_, sizeof current_, "%s", name);
    }
    // The reader suffixes group names with the first word of the material.
    // Only the faces before any group statement come back in the group
    // "default" without suffix, which holds those faces.
    if (!InImplicitGroup(shape)) WriteGroupStatement(shape, name, std::strcspn(name, " \t"));
    firstShape_ = false;

    const uint32_t* first = ctx_.cornerScratch.Data();
    for (uint32_t i = first[shape] & ~kSkippedShape; i < (first[shape + 1] & ~kSkippedShape); ++i)
        WriteFace(i);
}

bool WavefrontWriter::Prepare() {
    return ListTriangles() && NameMaterials() && NumberCorners();
}

bool WavefrontWriter::HasLibrary() const {
    const auto& info = ctx_.objUniqueNames;
    for (uint32_t i = 0; i < info.Count(); ++i)
        if (info[i].value == static_cast<int32_t>(i)) return true;
    return false;
}

void WavefrontWriter::Write(const char* libraryFile, const char* folder) {
    obj_.Text("# Written by mevix " MEVIX_VERSION_NUMBER "\n");
    // The bounding box, so that the model is quantized as it is now.
    obj_.Text(kBoxComment);
    for (const double* corner : {s_.boxMin, s_.boxMax})
        for (int a = 0; a < 3; ++a) {
            obj_.Char(' ');
            obj_.Float(static_cast<float>(corner[a]));
        }
    obj_.Char('\n');
    if (libraryFile) {
        // A name with blanks in double quotes, or other programs take each
        // word for a library of its own.
        const bool quoted = std::strpbrk(libraryFile, " \t") != nullptr;
        obj_.Text(quoted ? "mtllib \"" : "mtllib ");
        WriteLineText(obj_, libraryFile);
        obj_.Text(quoted ? "\"\n" : "\n");
        WriteLibrary(folder);
    }
    WriteElements();

    // Shapes in the order of their groups, then any shape no group names.
    const uint32_t shapeCount = m_.shapes.Count();
    // Shapes left out, and those without live triangles, which a Wavefront
    // file cannot hold: their group would have no faces.
    auto skipped = [this](uint32_t s) { return !Kept(s) || LiveCount(s) == 0; };
    for (uint32_t g = 0; g < m_.groups.Count(); ++g) {
        int32_t s = m_.groups[g].shape;
        if (s < 0 || static_cast<uint32_t>(s) >= shapeCount || skipped(static_cast<uint32_t>(s)) ||
            m_.shapes[static_cast<uint32_t>(s)].group != static_cast<int32_t>(g))
            continue;
        WriteShape(static_cast<uint32_t>(s));
    }
    for (uint32_t s = 0; s < shapeCount; ++s) {
        if (skipped(s)) continue;
        int32_t g = m_.shapes[s].group;
        bool byGroup = g >= 0 && static_cast<uint32_t>(g) < m_.groups.Count() &&
                       m_.groups[static_cast<uint32_t>(g)].shape == static_cast<int32_t>(s);
        if (!byGroup) WriteShape(s);
    }
}

// The library beside the model: the name with its last three letters "obj"
// (or "OBJ") made "mtl" ("MTL"), else with ".mtl" added; try k > 0 puts
// "-k" before that extension (shared-1.mtl).
bool LibraryPath(const char* path, int k, char* out, size_t size, const char** file) {
    size_t n = std::strlen(path);
    if (n + 5 + 12 > size) return false;
    std::memcpy(out, path, n + 1);
    if (n >= 3 && std::strcmp(path + n - 3, "obj") == 0)
        std::memcpy(out + n - 3, "mtl", 3);
    else if (n >= 3 && std::strcmp(path + n - 3, "OBJ") == 0)
        std::memcpy(out + n - 3, "MTL", 3);
    else
        std::memcpy(out + n, ".mtl", 5);
    const char* slash = std::strrchr(out, '/');
    *file = slash ? slash + 1 : out;
    if (k > 0) {
        char* dot = std::strrchr(out, '.');
        char tail[8];
        std::snprintf(tail, sizeof tail, "%s", dot);
        std::snprintf(dot, size - static_cast<size_t>(dot - out), "-%d%s", k, tail);
    }
    return true;
}

// The library's path: the first name of LibraryPath's that is no file the
// model was read with. A model read with shared.mtl and saved as shared.obj
// would otherwise replace the library it came with, which may hold more
// than this model uses.
bool FreeLibraryPath(const Model& m, const char* path, const PictureSource* sources, char* out,
                     size_t size, const char** file) {
    constexpr int kTries = 1000;
    for (int k = 0; k < kTries; ++k) {
        if (!LibraryPath(path, k, out, size, file)) return false;
        if (!sources || !PartOfModel(m, *sources, out)) {
            if (k > 0 && sources->observer) {
                char first[kPathSize];
                const char* firstFile = nullptr;
                LibraryPath(path, 0, first, sizeof first, &firstFile);
                char text[2 * kPathSize + 128];
                std::snprintf(text, sizeof text,
                              "the material library is written as %s: %s is a file the model "
                              "was read with and is left as it is",
                              *file, firstFile);
                sources->observer->warn(text);
            }
            return true;
        }
    }
    errno = EEXIST;
    return false;
}

}  // namespace

bool WriteWavefrontFile(ParserContext& ctx, const Model& m, const EngineState& s, const char* path,
                        uint32_t stamp, ShapeFilter filter, const SavedPictures* pictures,
                        const PictureSource* sources) {
    char libraryPath[kPathSize];
    const char* libraryFile = nullptr;
    if (!LibraryPath(path, 0, libraryPath, sizeof libraryPath, &libraryFile))
        return SetError(std::strerror(ENAMETOOLONG), kMsgCannotExport);
    ReplacingFile obj, mtl;
    if (!obj.Begin(path)) return SetError(std::strerror(errno), kMsgCannotExport);
    WavefrontWriter writer(ctx, m, s, obj, mtl, stamp, filter, pictures);
    auto release = [&ctx] {
        ctx.cornerScratch.Clear();
        ctx.objUniqueNames.Clear();
        ctx.objBlockLists.Clear();
        ctx.objFaceVertices.Clear();
        ctx.buffer.Clear();
    };
    if (!writer.Prepare()) {
        release();
        return false;  // the list's own message is pending
    }
    // Without a material to write, an existing library of that name is left
    // as it is.
    const bool library = writer.HasLibrary();
    if (library &&
        !FreeLibraryPath(m, path, sources, libraryPath, sizeof libraryPath, &libraryFile)) {
        release();
        return SetError(std::strerror(errno), kMsgCannotExport);
    }
    if (library && !mtl.Begin(libraryPath)) {
        release();
        return SetError(std::strerror(errno), kMsgCannotExport);
    }
    char folder[kPathSize];
    if (AbsolutePath(path, folder, sizeof folder))
        *std::strrchr(folder, '/') = '\0';
    else
        folder[0] = '\0';
    writer.Write(library ? libraryFile : nullptr, folder);
    release();
    // Both files complete before either is put in place; a target that is a
    // folder, which no rename can replace, fails the save before either.
    // The library goes first, so that a model file never names a library
    // that is not there.
    if (!obj.Finish() || (library && !mtl.Finish()))
        return SetError(std::strerror(errno), kMsgCannotExport);
    for (const char* target : {library ? static_cast<const char*>(libraryPath) : path, path}) {
        struct stat st;
        if (stat(target, &st) == 0 && S_ISDIR(st.st_mode))
            return SetError(std::strerror(EISDIR), kMsgCannotExport);
    }
    if ((library && !mtl.Commit()) || !obj.Commit())
        return SetError(std::strerror(errno), kMsgCannotExport);
    return true;
}

}  // namespace mevix
