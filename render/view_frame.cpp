// The view's frame: GL state of a model, the start camera, the frame with
// its opaque and transparent passes, display and axes modes, and showing a
// level.
#include <GL/gl.h>
#include <GL/glext.h>

#include <QOpenGLContext>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "engine/memory/messages.h"
#include "render/render_gl.h"

namespace mevix {

namespace {

bool ContextCurrent() {
    return QOpenGLContext::currentContext() != nullptr;
}

bool Drawn(const RenderShape& s) {
    return (s.flags & kRenderVisible) && !(s.flags & (kRenderJoinedAway | kRenderHiddenByName));
}

}  // namespace

void ResetRenderState(RenderState& r) {
    ClearCamera(r.camera);
    r.axesMode = 0;
    r.reservePending = false;
    r.oneSidedLighting = true;
    if (ContextCurrent() && r.textureIds.Count() > 0)
        glDeleteTextures(static_cast<GLsizei>(r.textureIds.Count()), r.textureIds.Data());
    // The ids are gone with their objects: a reset without a load after it
    // must not delete them a second time.
    r.textureIds.Decommit();
    r.imageNames.Decommit();
    r.urls.Decommit();
    ReleaseRenderBuffers(r);
}

bool SetUpGL(const Model& m, RenderState& r) {
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    // A directional light in eye coordinates: it stays where the viewer is.
    const GLfloat position[4] = {-0.5f, 0.5f, 1, 0};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
    // The engine's normals point to the side from which a triangle's corners
    // run counter-clockwise (as files wind them), so that side is the front;
    // the back of a face seen through an opening is lit with its normal
    // turned round by the two-sided lighting.
    glFrontFace(GL_CCW);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0.5f, 1);
    return FullRebuild(m, r);
}

bool FullRebuild(const Model& m, RenderState& r) {
    StartCamera(r.camera);
    r.axesMode = 0;
    r.oneSidedLighting = true;
    if (r.reservePending) {
        if (!ReserveRenderArrays(m, r)) return false;
        r.reservePending = false;
    }
    SetDisplayMode(r, r.displayMode, false);
    if (!RebuildRenderBuffers(m, r)) return false;
    return LoadTextures(r);
}

void DrawFrame(RenderState& r) {
    const ViewCamera& c = r.camera;
    if (c.width == 0 || c.height == 0) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
        return;
    }
    const Frustum f = FrameFrustum(c);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
    glMatrixMode(GL_MODELVIEW);

    glDisable(GL_CULL_FACE);
    glShadeModel(r.displayMode == kDisplayFlat ? GL_FLAT : GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    glLoadIdentity();
    const double yaw = FrameYaw(c), pitch = FramePitch(c);
    double axis[3];
    PitchAxis(yaw, axis);
    glTranslated(0, 0, -kEyeDistance);
    glRotated(yaw, 0, 1, 0);
    glRotated(pitch, axis[0], axis[1], axis[2]);
    glTranslated(-c.centre[0], -c.centre[1], -c.centre[2]);

    for (const RenderShape& s : r.shapes) {
        if (s.transparency != 0 || !Drawn(s)) continue;
        ApplyShapeMaterial(r, s);
        DrawShapeArrays(r, s);
    }
    // Transparent shapes over the opaque ones, in shape order (not sorted by
    // depth), without hiding each other.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const RenderShape& s : r.shapes) {
        if (s.transparency == 0 || !Drawn(s)) continue;
        ApplyShapeMaterial(r, s);
        DrawShapeArrays(r, s);
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glPopMatrix();
    glFlush();
}

void SetDisplayMode(RenderState& r, uint32_t mode, bool draw) {
    if (mode > kDisplayTextures) mode = kDisplayTextures;
    // Specular light added after the texture in Textures mode, so a texture
    // does not darken its highlights; set for every mode rather than only on
    // a change, so a new context starts right.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                  mode == kDisplayTextures ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    r.displayMode = mode;
    switch (mode) {
        case kDisplayVertices:
            glPointSize(2);
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            break;
        case kDisplayWireframe:
            glLineWidth(1);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            break;
        case kDisplayFlat:
            glShadeModel(GL_FLAT);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
        default:
            glShadeModel(GL_SMOOTH);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
    }
    if (draw) DrawFrame(r);
}

bool SetAxesMode(const Model& m, RenderState& r, uint32_t mode, bool draw) {
    bool ok = true;
    if (mode < kAxesModes && mode != r.axesMode) {
        // The model keeps turning about the same point of it: back from the
        // old axes (a signed permutation, undone by its transpose), then
        // into the new ones.
        double* centre = r.camera.centre;
        double model[3] = {0, 0, 0};
        for (int j = 0; j < 3; ++j) {
            double e[3] = {0, 0, 0}, column[3];
            e[j] = 1;
            ApplyAxes(r.axesMode, e, column);
            for (int i = 0; i < 3; ++i) model[j] += column[i] * centre[i];
        }
        ApplyAxes(mode, model, centre);
        r.axesMode = mode;
        ok = RebuildRenderBuffers(m, r);
    }
    if (draw) DrawFrame(r);
    return ok;
}

namespace {

// Calls f with every corner of the listed triangles of the shapes drawn (of
// every shape not joined away when none is drawn), in drawn coordinates;
// false when there were none.
template <typename F>
bool ForEachShownCorner(const Model& m, const RenderState& r, F f) {
    bool any = false;
    for (int pass = 0; pass < 2 && !any; ++pass) {
        for (const RenderShape& rs : r.shapes) {
            if (pass == 0 ? !Drawn(rs) : (rs.flags & kRenderJoinedAway) != 0) continue;
            if (rs.shape < 0 || static_cast<uint32_t>(rs.shape) >= m.shapes.Count()) continue;
            const Shape& s = m.shapes[static_cast<uint32_t>(rs.shape)];
            const uint32_t live = static_cast<uint32_t>(std::max(s.trianglesAlive, 0));
            for (uint32_t i = 0; i < live; ++i) {
                const uint32_t at = static_cast<uint32_t>(s.start) + i;
                if (at >= m.shapeTriangles.Count()) break;
                const uint32_t triangle = m.shapeTriangles[at];
                if (triangle >= m.triangles.Count()) continue;
                const Triangle& t = m.triangles[triangle];
                for (int corner = 0; corner < 3; ++corner) {
                    // The quantized values, as the vertex arrays hold them.
                    const double q[3] = {double(t.pos[3 * corner]), double(t.pos[3 * corner + 1]),
                                         double(t.pos[3 * corner + 2])};
                    double p[3];
                    ApplyAxes(r.axesMode, q, p);
                    f(p);
                    any = true;
                }
            }
        }
    }
    return any;
}

}  // namespace

void FitToLevel(Model& m, RenderState& r) {
    ViewCamera& c = r.camera;
    PointBox box;
    ViewBox view;
    {
        // A running reduction appends triangles between its steps.
        std::lock_guard<std::mutex> lock(m.levelLock);
        ForEachShownCorner(m, r, [&box](const double p[3]) { WidenBox(box, p); });
        // Only the points drawn count: a box made from every point stored
        // would take in points no triangle uses, which may lie far away.
        for (int a = 0; a < 3; ++a) c.centre[a] = box.empty ? 0 : (box.min[a] + box.max[a]) / 2;
        const EyeTransform t = EyeTransformOf(c);
        ForEachShownCorner(m, r, [&view, &t](const double p[3]) { WidenView(view, t, p); });
    }
    c.fit = view;
    FitCamera(c);
}

void FitToWindow(Model& m, RenderState& r, bool draw) {
    FitToLevel(m, r);
    if (draw) DrawFrame(r);
}

bool ShowLevel(Model& m, RenderState& r, uint32_t stamp, bool draw) {
    bool current, built;
    {
        // A running reduction changes the records between its steps; the
        // listing and the vertices are taken between two steps.
        std::lock_guard<std::mutex> lock(m.levelLock);
        if (m.triangles.Count() == 0) return false;
        if (!ListShapeTriangles(m, stamp)) return false;
        built = BuildRenderBuffers(m, r);
        current = stamp == m.currentStamp;
    }
    FinishRenderBuffers(r);
    if (!built) return false;
    if (draw && !current) DrawFrame(r);
    return true;
}

bool ShowLevelAt(Model& m, RenderState& r, const LevelTable& levels, uint32_t percent, bool draw) {
    LevelEntry e{0, kDisplayLevelOriginal};
    if (percent != 0 && !RecordedLevel(m, levels, percent, &e)) return false;
    return ShowLevel(m, r, e.stamp, draw);
}

}  // namespace mevix
