// Texture images of the model's materials: each distinct name decoded once
// into one texture object, whatever the number of shapes naming it. Equal
// names are found by sorting the names, not by comparing every pair.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "engine/io/saved_pictures.h"
#include "engine/memory/messages.h"
#include "render/render_gl.h"
#include "render/texture_image.h"

namespace mevix {

namespace {

// Entries hold offsets into `urls`, not pointers. The result is zero-terminated because
// LoadTextures stores a terminator after each name, which the strcmp calls below rely on.
const char* NameAt(const RenderState& r, const ImageName& n) {
    return r.urls.Data() + n.name;
}

// Texture object parameters and upload of the pixels in r.pixels.
uint32_t MakeTexture(RenderState& r, const RenderShape& s, int32_t w, int32_t h, bool alpha) {
    glEnable(GL_TEXTURE_2D);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The wrap modes come from the record being loaded, and every record with the same name then
    // shares this texture object and its modes. The clamped flag is tested last, so it overrides
    // both repeat flags.
    GLint wrapS = (s.flags & kRenderRepeatS) ? GL_REPEAT : GL_CLAMP;
    GLint wrapT = (s.flags & kRenderRepeatT) ? GL_REPEAT : GL_CLAMP;
    if (s.flags & kRenderClampedTexture) wrapS = wrapT = GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    // CopyRows packs rows without padding. An RGB image 5 pixels wide has 15-byte rows; under GL's
    // default alignment of 4 each would be read as 16 bytes and the picture would come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, w, h, 0, alpha ? GL_RGBA : GL_RGB,
                 GL_UNSIGNED_BYTE, r.pixels.Data());
    if (r.gl.generateMipmap) r.gl.generateMipmap(GL_TEXTURE_2D);
    // The image is multiplied by the lit material colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return id;
}

}  // namespace

std::string ResolveTexturePath(const char* name, uint32_t length, const std::string& modelFolder,
                               bool ownName) {
    // A save looks for the pictures it carries along the same way.
    std::string path;
    FindPicture(name, length, modelFolder.c_str(), ownName, path);
    return path;
}

// Works in passes: copy the names, sort the entries by name, load one image per run of equal
// names, sort back into shape order, and write the results into the records.
bool LoadTextures(RenderState& r) {
    r.urls.Decommit();
    r.imageNames.Decommit();
    r.textureIds.Decommit();

    uint64_t nameBytes = 0;
    // One extra byte per record for the terminator: names of 5, 0 and 5 characters need 6 + 1 + 6
    // = 13 bytes. The total must fit 32 bits because ImageName::name is a 32-bit offset.
    for (const RenderShape& s : r.shapes) nameBytes += uint64_t(s.textureNameLength) + 1;
    if (nameBytes > 0xFFFFFFFFu) return SetError(TagName(kTagTextureNames), kMsgNoMemPushBack);
    // The names may be longer than the share reserved for them at the load.
    auto reserve = [](auto& array, uint32_t n) {
        // A large enough reservation is kept. A smaller one has to be released first, since
        // reserving an array that is already reserved fails.
        if (n == 0 || (array.items && array.reservedCapacity >= n)) return true;
        array.Release();
        return array.Reserve(n);
    };
    if (!reserve(r.urls, uint32_t(nameBytes)) || !reserve(r.imageNames, r.shapes.Count()) ||
        !reserve(r.textureIds, r.shapes.Count()))
        return false;

    for (uint32_t i = 0; i < r.shapes.Count(); ++i) {
        const RenderShape& s = r.shapes[i];
        const uint32_t at = r.urls.Count();
        const uint32_t length = uint32_t(std::max(s.textureNameLength, 0));
        char* copy = r.urls.AppendN(length + 1);
        if (!copy) return false;
        if (length) std::memcpy(copy, s.textureName, length);
        copy[length] = '\0';
        // A record without a texture gets an entry too, with length 0, so that entries and records
        // stay equal in number as ApplyImageNames requires.
        if (!r.imageNames.PushBack(ImageName{int32_t(i), s.shape, 0, at, int32_t(length), 0}))
            return false;
    }

    ImageName* first = r.imageNames.begin();
    ImageName* last = r.imageNames.end();
    // strcmp compares as unsigned bytes; the empty names come first.
    std::sort(first, last, [&r](const ImageName& a, const ImageName& b) {
        return std::strcmp(NameAt(r, a), NameAt(r, b)) < 0;
    });

    const char* loadedName = nullptr;
    uint32_t loadedId = 0;
    bool loadedAlpha = false;
    TextureImage image;
    for (ImageName* n = first; n != last; ++n) {
        if (n->nameLength == 0) continue;
        RenderShape& s = r.shapes[uint32_t(n->renderShape)];
        // Equal names are adjacent after the sort, so comparing with the last loaded name is
        // enough: for a, a, b the second a takes the first one's id and only b is opened.
        if (!loadedName || std::strcmp(loadedName, NameAt(r, *n)) != 0) {
            const std::string path =
                ResolveTexturePath(NameAt(r, *n), uint32_t(n->nameLength), r.modelFolder,
                                   (s.flags & kRenderOwnPicture) != 0);
            if (path.empty() || !image.Open(path.c_str())) {
                image.Destroy();
                // The entry's textureId stays 0, and ApplyImageNames hands that to the record at
                // the end.
                continue;
            }
            const uint64_t bytes = image.BufferBytes();
            const bool alpha = image.HasAlpha();
            // The cast loses nothing: Open refuses images above kMaxTextureBytes, which is below
            // 2^32.
            if (!r.pixels.Reserve(uint32_t(bytes), 1) || !r.pixels.Resize(uint32_t(bytes))) {
                r.pixels.Release();
                image.Destroy();
                return SetError(nullptr, kMsgNoMemFile);
            }
            image.CopyRows(r.pixels.Data());
            // The size is read before Destroy, which resets the image; the pixels are already in
            // `r.pixels`.
            const int32_t w = image.Width(), h = image.Height();
            image.Destroy();
            const uint32_t id = MakeTexture(r, s, w, h, alpha);
            r.pixels.Release();
            // ResetRenderState deletes the texture objects listed here.
            if (!r.textureIds.PushBack(id)) return false;
            loadedName = NameAt(r, *n);
            loadedId = id;
            loadedAlpha = alpha;
        }
        n->textureId = loadedId;
        n->flags = loadedAlpha ? kImageHasAlpha : 0;
        s.textureId = int32_t(loadedId);
        s.flags = loadedAlpha ? s.flags | kRenderHasAlpha : s.flags & ~kRenderHasAlpha;
    }

    // ApplyImageNames pairs entry i with record i, so name order must not survive this point.
    std::sort(first, last,
              [](const ImageName& a, const ImageName& b) { return a.shape < b.shape; });
    ApplyImageNames(r);
    return true;
}

void ApplyImageNames(RenderState& r) {
    // Entries that do not match the records one for one, as when a reset has emptied them, are not
    // applied.
    if (r.imageNames.Count() != r.shapes.Count()) return;
    for (uint32_t i = 0; i < r.shapes.Count(); ++i) {
        const ImageName& n = r.imageNames[i];
        if (n.nameLength == 0) continue;
        RenderShape& s = r.shapes[i];
        // From here the record points into `urls` instead of the model's string, so it depends on
        // `urls` keeping its contents.
        s.textureName = r.urls.Data() + n.name;
        s.textureNameLength = n.nameLength;
        s.textureId = int32_t(n.textureId);
        s.flags =
            (n.flags & kImageHasAlpha) ? s.flags | kRenderHasAlpha : s.flags & ~kRenderHasAlpha;
    }
}

}  // namespace mevix
