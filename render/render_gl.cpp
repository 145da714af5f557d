// Uploading and drawing the render buffers: the buffer objects when the
// context has them, the in-memory arrays otherwise, and the fixed-function
// material of each record.
#include <GL/gl.h>
#include <GL/glext.h>

#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "engine/memory/messages.h"
#include "render/render_gl.h"

namespace mevix {

namespace {

// Tries the core name, then the extension's, and gives null when neither is found. A pointer alone
// does not prove support, since some platforms return one for functions the context lacks;
// DetectBufferObjects therefore checks the version or the extension as well.
template <typename F>
F Look(QOpenGLContext* ctx, const char* core, const char* arb) {
    QFunctionPointer f = ctx->getProcAddress(core);
    if (!f) f = ctx->getProcAddress(arb);
    return reinterpret_cast<F>(f);
}

bool ContextCurrent() {
    return QOpenGLContext::currentContext() != nullptr;
}

}  // namespace

// Must run with the context current. Functions and flags are reset first, so nothing found in an
// earlier context stays in use if this one offers less.
void DetectBufferObjects(RenderState& r) {
    r.gl = BufferFunctions{};
    gEngineState.viewFlags &= ~(kViewBufferObjectsFound | kViewBufferObjects);
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx) return;
    // Looked up before the buffer object test, so mipmaps stay available on a context without
    // buffer objects.
    r.gl.generateMipmap =
        Look<decltype(r.gl.generateMipmap)>(ctx, "glGenerateMipmap", "glGenerateMipmapEXT");
    const bool core = ctx->format().version() >= qMakePair(1, 5);
    if (!core && !ctx->hasExtension("GL_ARB_vertex_buffer_object")) return;
    BufferFunctions& f = r.gl;
    f.genBuffers = Look<decltype(f.genBuffers)>(ctx, "glGenBuffers", "glGenBuffersARB");
    f.bindBuffer = Look<decltype(f.bindBuffer)>(ctx, "glBindBuffer", "glBindBufferARB");
    f.bufferData = Look<decltype(f.bufferData)>(ctx, "glBufferData", "glBufferDataARB");
    f.isBuffer = Look<decltype(f.isBuffer)>(ctx, "glIsBuffer", "glIsBufferARB");
    f.deleteBuffers = Look<decltype(f.deleteBuffers)>(ctx, "glDeleteBuffers", "glDeleteBuffersARB");
    if (f.Complete()) gEngineState.viewFlags |= kViewBufferObjectsFound | kViewBufferObjects;
}

// The answer should not change between upload and drawing: the upload gives up the arrays in
// memory, so switching the flag off afterwards calls for a rebuild.
bool BufferObjectsInUse(const RenderState& r) {
    return (gEngineState.viewFlags & kViewBufferObjects) && r.gl.Complete();
}

// When it returns early the vertices stay in memory, where DrawShapeArrays can read them.
// Otherwise it makes new names over the old ones without deleting them, so ReleaseRenderBuffers
// has to come first.
void UploadVertexBuffers(RenderState& r) {
    if (!BufferObjectsInUse(r) || !ContextCurrent()) return;
    if (r.nv.Empty() && r.cnv.Empty() && r.tnv.Empty() && r.tcnv.Empty()) return;
    const BufferFunctions& f = r.gl;
    auto load = [&](uint32_t slot, const void* data, uint64_t bytes) {
        f.genBuffers(1, &r.bufferNames[slot]);
        f.bindBuffer(GL_ARRAY_BUFFER, r.bufferNames[slot]);
        f.bufferData(GL_ARRAY_BUFFER, static_cast<intptr_t>(bytes), data, GL_STATIC_DRAW);
    };
    // The NV buffer is made even when empty; the others only with vertices.
    load(kLayoutNV, r.nv.Data(), uint64_t{r.nv.Count()} * sizeof(VertexNV));
    if (!r.cnv.Empty()) load(kLayoutCNV, r.cnv.Data(), uint64_t{r.cnv.Count()} * sizeof(VertexCNV));
    if (!r.tnv.Empty()) load(kLayoutTNV, r.tnv.Data(), uint64_t{r.tnv.Count()} * sizeof(VertexTNV));
    if (!r.tcnv.Empty())
        load(kLayoutTCNV, r.tcnv.Data(), uint64_t{r.tcnv.Count()} * sizeof(VertexTCNV));
    // Unbinds, because with a buffer bound GL would read later client memory pointers as offsets
    // into it.
    f.bindBuffer(GL_ARRAY_BUFFER, 0);
    // The driver holds the only copy from here on.
    DecommitVertexArrays(r);
}

// The arrays in memory go in any case. Without a current context the buffer names are kept, so a
// later call can still delete them.
void ReleaseRenderBuffers(RenderState& r) {
    ReleaseRenderArrays(r);
    const BufferFunctions& f = r.gl;
    if (!f.Complete() || !ContextCurrent()) return;
    for (uint32_t& name : r.bufferNames) {
        // A name is cleared once deleted, so a later one the driver hands
        // out again under the same number is not deleted twice.
        if (name != 0 && f.isBuffer(name)) f.deleteBuffers(1, &name);
        name = 0;
    }
}

// Releasing comes first because BuildRenderShapes appends and the upload overwrites buffer names.
// Nothing reaches the driver until FinishRenderBuffers.
bool BuildRenderBuffers(const Model& m, RenderState& r) {
    ReleaseRenderBuffers(r);
    return BuildRenderShapes(m, r);
}

void FinishRenderBuffers(RenderState& r) {
    UploadVertexBuffers(r);
    ApplyImageNames(r);
}

// Finishes even after a failed build, so the shapes completed before the failure can still be
// drawn. The result reports the build alone.
bool RebuildRenderBuffers(const Model& m, RenderState& r) {
    const bool built = BuildRenderBuffers(m, r);
    FinishRenderBuffers(r);
    return built;
}

// GL state carries over from shape to shape, so colour material, alpha test and texturing are each
// set on or off here, whatever the shape before left. Colour material has to go off before the
// glMaterialfv calls: while it is on, GL ignores new values for the colours it tracks.
void ApplyShapeMaterial(RenderState& r, const RenderShape& s) {
    const ShapeMaterial mat = MaterialOf(s, r.displayMode);
    if (!mat.colourMaterial) glDisable(GL_COLOR_MATERIAL);
    if (!mat.alphaTest) glDisable(GL_ALPHA_TEST);
    if (mat.texture) {
        if (mat.alphaTest) {
            glAlphaFunc(GL_GREATER, 0.5f);
            glEnable(GL_ALPHA_TEST);
        }
        glEnable(GL_TEXTURE_2D);
        // Before the textures are loaded a record has no texture object yet:
        // the default object, which shows no image.
        glBindTexture(GL_TEXTURE_2D, s.textureId > 0 ? static_cast<GLuint>(s.textureId) : 0);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, mat.diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, mat.ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, mat.specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, mat.emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, mat.shininess);
    // The flag asks for two-sided lighting to be restored once; clearing it spares the shapes that
    // follow the call.
    if (r.oneSidedLighting) {
        r.oneSidedLighting = false;
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    }
    // From here the vertex colours replace the ambient and diffuse values set above, alpha
    // included.
    if (mat.colourMaterial) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }
}

// Draws one record's range with whatever material is set, so ApplyShapeMaterial goes first. Hidden
// shapes are not filtered here; joined and empty ones are.
void DrawShapeArrays(const RenderState& r, const RenderShape& s) {
    if (s.firstVertex >= s.endVertex || (s.flags & kRenderJoinedAway)) return;
    const bool coloured = (s.flags & kRenderVertexColours) != 0;
    const bool textured = s.textureId != -1;
    // Follows the texture's name, as LayoutOf does, and not the texture object: a shape whose
    // texture is not loaded yet still has coordinates in its vertices, and the stride must step
    // over them.
    const VertexLayout layout =
        static_cast<VertexLayout>((coloured ? 1u : 0u) | (s.textureNameLength != 0 ? 2u : 0u));
    static constexpr GLsizei kStride[4] = {sizeof(VertexNV), sizeof(VertexCNV), sizeof(VertexTNV),
                                           sizeof(VertexTCNV)};
    const uint8_t* base = nullptr;  // a byte offset into the bound buffer object
    if (BufferObjectsInUse(r)) {
        r.gl.bindBuffer(GL_ARRAY_BUFFER, r.bufferNames[layout]);
    } else {
        // Without this a buffer left bound would turn the memory addresses below into offsets. The
        // function may be missing on an old context, hence the test.
        if (r.gl.bindBuffer) r.gl.bindBuffer(GL_ARRAY_BUFFER, 0);
        switch (layout) {
            case kLayoutCNV:
                base = reinterpret_cast<const uint8_t*>(r.cnv.Data());
                break;
            case kLayoutTNV:
                base = reinterpret_cast<const uint8_t*>(r.tnv.Data());
                break;
            case kLayoutTCNV:
                base = reinterpret_cast<const uint8_t*>(r.tcnv.Data());
                break;
            default:
                base = reinterpret_cast<const uint8_t*>(r.nv.Data());
                break;
        }
        // Null means no data here, but with a buffer object it is the valid offset 0, so the test
        // belongs to this branch.
        if (!base) return;
    }
    const GLsizei stride = kStride[layout];
    // Saves the array switches and pointers, so the colour or texture arrays of this shape are not
    // still on for the next.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, base);
    glNormalPointer(GL_FLOAT, stride, base + 12);
    if (coloured) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + 24);
    }
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Position and normal take 12 bytes each, so coordinates start at 24, or at 28 when 4
        // colour bytes come between.
        glTexCoordPointer(2, GL_FLOAT, stride, base + (layout == kLayoutTCNV ? 28 : 24));
    }
    // Takes a start and a count in vertices: a range from 300 to 330 draws 30 vertices, 10
    // triangles.
    glDrawArrays(GL_TRIANGLES, s.firstVertex, s.endVertex - s.firstVertex);
    glPopClientAttrib();
}

}  // namespace mevix
