#include "engine/tess/tess_context.h"

#include <GL/glu.h>

#include <cstdint>

namespace mevix {

namespace {

// Every callback receives the context as the polygon data.
TessContext& ContextOf(void* polygonData) {
    return *static_cast<TessContext*>(polygonData);
}

void GLAPIENTRY OnBegin(GLenum, void*) {}

// Only its presence matters: with an edge-flag callback the tessellator never
// takes its fan or strip shortcuts and sends independent triangles only.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

// Each vertex carries its corner number; three in a row make one triangle.
void GLAPIENTRY OnVertex(void* vertexData, void* polygonData) {
    TessContext& ctx = ContextOf(polygonData);
    const auto corner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vertexData));
    // A full result array fails the polygon like an exhausted working pool:
    // quietly, so that the reader only drops the face.
    if (ctx.cornerIndices.Count() >= ctx.cornerIndices.reservedCapacity ||
        !ctx.cornerIndices.PushBack(corner))
        ctx.tessError = kTessOutOfMemory;
}

void GLAPIENTRY OnEnd(void*) {}

void GLAPIENTRY OnError(GLenum code, void* polygonData) {
    ContextOf(polygonData).tessError = static_cast<int32_t>(code) - GLU_TESS_ERROR1;
}

// Supplies no vertex. Coincident corners then keep the data of one of the
// originals, and a crossing of two edges, which would need a new vertex,
// makes the tessellator raise GLU_TESS_NEED_COMBINE_CALLBACK and give up.
void GLAPIENTRY OnCombine(GLdouble[3], void* [4], GLfloat[4], void**, void*) {}

template <typename F>
void SetCallback(GLUtesselator* tess, GLenum which, F* fn) {
    gluTessCallback(tess, which, reinterpret_cast<_GLUfuncptr>(fn));
}

// Gives the committed pages back and empties the array; the reservation
// stays so the next face commits from the same address.
void DecommitArray(TaggedArrayHeader& h, uint32_t tag) {
    h.pool->Decommit(tag);
    uint32_t committed = 0;
    h.pool->Query(tag, nullptr, &committed, nullptr);
    h.committedCapacity = committed;
    h.count = 0;
    h.readPos = h.items;
}

}  // namespace

TessContext::TessContext(TagPool& pool)
    : points(pool), cornerIndices(pool), tessellator(gluNewTess()), tessError(kTessNoError) {
    if (!tessellator) return;
    // Winding rule (odd), boundary-only (off) and tolerance (0) keep their
    // GLU defaults.
    SetCallback(tessellator, GLU_TESS_BEGIN_DATA, &OnBegin);
    SetCallback(tessellator, GLU_TESS_EDGE_FLAG_DATA, &OnEdgeFlag);
    SetCallback(tessellator, GLU_TESS_VERTEX_DATA, &OnVertex);
    SetCallback(tessellator, GLU_TESS_END_DATA, &OnEnd);
    SetCallback(tessellator, GLU_TESS_ERROR_DATA, &OnError);
    SetCallback(tessellator, GLU_TESS_COMBINE_DATA, &OnCombine);
}

TessContext::~TessContext() {
    if (tessellator) gluDeleteTess(tessellator);
}

TessContext& TheTessContext() {
    static TessContext ctx(TheTagPool());
    return ctx;
}

bool ReserveTessellator(TessContext& ctx) {
    return ctx.cornerIndices.Reserve(kTessMaxCornerIndices) && ctx.points.Reserve(kTessMaxPoints);
}

void ResetTessellator(TessContext& ctx) {
    DecommitArray(ctx.cornerIndices, kTagTessCorners);
    DecommitArray(ctx.points, kTagTessPoints);
    ctx.tessError = kTessNoError;
}

bool AddTessPoint(TessContext& ctx, float x, float y, float z) {
    return ctx.points.PushBack(TessPoint{x, y, z});
}

MessageId TessErrorMessage(int32_t tessError) {
    if (tessError < kTessMissingBeginPolygon || tessError > kTessEdgesIntersect) return kMsgNoError;
    return static_cast<MessageId>(kMsgTessBeginPolygon + tessError);
}

}  // namespace mevix
