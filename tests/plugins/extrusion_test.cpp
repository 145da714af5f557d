// The extrusion sweep against Coin3D's own expansion of the same nodes: the
// same triangles, facing the same way, for the spines and sections real
// files have and the awkward ones (straight, closed, doubling back,
// turning over, points in one place).
#include "plugins/vrml_import/extrusion.h"

#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLExtrusion.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/actions/SoCallbackAction.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace mevix {
namespace {

using Corner = std::array<long, 3>;  // a position in units of 1e-4
using Face = std::array<Corner, 3>;

Corner Rounded(const float p[3]) {
    return {std::lround(p[0] * 1e4), std::lround(p[1] * 1e4), std::lround(p[2] * 1e4)};
}

// The same triangle whichever corner it starts from; the turning direction
// stays.
Face Canonical(Face f) {
    // Starts the face at its smallest corner, by x, then y, then z. Corners B, C, A become A, B,
    // C, while A, C, B stays as it is, so a triangle facing the other way still compares unequal.
    std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
    return f;
}

// One program's triangles in a form that can be compared: canonical faces, each list sorted,
// filled by Split.
struct Expansion {
    std::vector<Face> sides, caps;
    // Sum of whole cross products, so twice the area: corners (0,0,0), (1,0,0), (0,1,0) give (0,
    // 0, 1). The sum does not depend on which diagonals cut a flat outline, only on the outline
    // and the way it faces.
    double capArea[3] = {0, 0, 0};  // the caps' summed area vector
};

// The first `sides` faces must be the sides and the rest the caps, since nothing in a face tells
// which it is. The areas are added to what `out` already holds, so it has to start fresh.
void Split(const std::vector<Face>& faces, size_t sides, Expansion& out) {
    for (size_t i = 0; i < faces.size(); ++i) {
        (i < sides ? out.sides : out.caps).push_back(Canonical(faces[i]));
        if (i < sides) continue;
        const Corner& a = faces[i][0];
        double u[3], w[3];
        for (int k = 0; k < 3; ++k) {
            // Back from steps of 1e-4 to the file's own units, so that the tolerance on the area
            // is in those units too.
            u[k] = double(faces[i][1][k] - a[k]) * 1e-4;
            w[k] = double(faces[i][2][k] - a[k]) * 1e-4;
        }
        // The cross product u x w, whose sign follows the order of the corners: a cap turned
        // inside out gives the opposite vector.
        out.capArea[0] += u[1] * w[2] - u[2] * w[1];
        out.capArea[1] += u[2] * w[0] - u[0] * w[2];
        out.capArea[2] += u[0] * w[1] - u[1] * w[0];
    }
    // Sorting makes the order of emission irrelevant. Duplicates stay, so a triangle made twice by
    // one side must be made twice by the other.
    std::sort(out.sides.begin(), out.sides.end());
    std::sort(out.caps.begin(), out.caps.end());
}

// Called by Coin for each triangle it makes of the node; `user` is the vector given to
// addTriangleCallback. The points are in the node's own space, as the sweep's are, and the test
// files hold no transform.
void OnCoinTriangle(void* user, SoCallbackAction*, const SoPrimitiveVertex* a,
                    const SoPrimitiveVertex* b, const SoPrimitiveVertex* c) {
    Face f;
    const SoPrimitiveVertex* v[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) f[k] = Rounded(v[k]->getPoint().getValue());
    static_cast<std::vector<Face>*>(user)->push_back(f);
}

// Hands the node found in the scene back through `user`. The pointer takes no reference, so it is
// good only while the root is held.
SoCallbackAction::Response OnExtrusion(void* user, SoCallbackAction*, const SoNode* node) {
    *static_cast<const SoVRMLExtrusion**>(user) = static_cast<const SoVRMLExtrusion*>(node);
    // Lets the traversal go on into the node; pruning here would leave Coin's triangle list empty.
    return SoCallbackAction::CONTINUE;
}

// Reads each case once through Coin, then takes the triangles twice from the same node: by Coin's
// callback action and by SweepExtrusion on its fields.
TEST(ExtrusionTest, SweepsTheTrianglesCoinMakes) {
    // Coin's types have to be registered before a file is read or a class type id is asked for.
    SoDB::init();
    struct Case {
        const char* name;
        // Pasted between the braces of the Extrusion node; fields left out keep their VRML
        // defaults, so the empty text is the default node.
        const char* fields;
    } cases[] = {
        {"the default box", ""},
        {"a helix, scaled and turned at every point",
         "crossSection [ 1 0, 0.7 -0.7, 0 -1, -0.7 -0.7, -1 0, -0.7 0.7, 0 1, 0.7 0.7, 1 0 ] "
         "spine [ 3 0 0, 2.1 1 2.1, 0 2 3, -2.1 3 2.1, -3 4 0, -2.1 5 -2.1 ] "
         "scale [ 1 1, 0.8 0.8, 0.6 0.5, 0.4 0.4, 0.3 0.2, 0.2 0.2 ] "
         "orientation [ 0 1 0 0.3, 0 1 0 0.6, 1 0 0 0.2, 0 0 1 0.5, 0 1 0 1, 0 1 0 1.2 ]"},
        {"a closed spine: a ring, no caps",
         "crossSection [ 0.3 0, 0 -0.3, -0.3 0, 0 0.3, 0.3 0 ] "
         "spine [ 2 0 0, 0 0 2, -2 0 0, 0 0 -2, 2 0 0 ]"},
        {"a closed spine in a square", "spine [ 0 0 0, 1 0 0, 1 0 1, 0 0 1, 0 0 0 ]"},
        {"a straight spine askew", "spine [ 0 0 0, 1 2 3, 2 4 6 ] scale 0.5 0.5"},
        {"a straight spine downwards", "spine [ 0 0 0, 0 -1 0, 0 -2 0 ]"},
        {"a straight spine along x", "spine [ 0 0 0, 1 0 0 ]"},
        {"straight, then bent", "spine [ 0 0 0, 0 1 0, 0 2 0, 1 3 0, 2 3 0 ]"},
        {"bending one way, then the other",
         "spine [ 0 0 0, 1 1 0, 2 1 0, 3 2 0, 2 3 0, 1 3 0, 0 4 0 ]"},
        {"two spine points in one place", "spine [ 0 0 0, 0 1 0, 0 1 0, 1 2 0 ]"},
        {"every spine point in one place", "spine [ 1 1 1, 1 1 1 ]"},
        {"doubling back", "spine [ 0 0 0, 0 1 0, 0 0.5 0, 1 1 0 ]"},
        {"a scale of nothing halfway", "spine [ 0 0 0, 0 1 0, 0 2 0 ] scale [ 1 1, 0 0, 1 1 ]"},
        {"fewer scales and turns than points",
         "spine [ 0 0 0, 0 1 0, 0 2 0 ] scale [ 2 1, 0.5 0.5 ] orientation 0 0 1 0.7"},
        {"an open section, one cap, fanned as declared convex",
         "crossSection [ 0 0, 1 1, 2 0, 3 1 ] spine [ 0 0 0, 0 1 0, 1 2 1 ] beginCap FALSE"},
        {"a concave section, tessellated caps",
         "convex FALSE crossSection [ 0 0, 2 0, 2 1, 1 1, 1 2, 0 2, 0 0 ] spine [ 0 0 0, 0 0.5 0 "
         "]"},
        {"a concave section on a zigzag spine",
         "convex FALSE crossSection [ 0 0, 2 0, 2 1, 1 1, 1 2, 0 2, 0 0 ] "
         "spine [ 0 0 0, 1 1 0, 2 0 0, 3 1 0, 4 0 0 ]"},
        {"a section of two points", "crossSection [ 1 1, 0 0 ] spine [ 0 0 0, 0 1 0 ]"},
        {"a section of one point", "crossSection [ 1 1 ] spine [ 0 0 0, 0 1 0 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            std::string("#VRML V2.0 utf8\nShape { geometry Extrusion { ") + c.fields + " } }\n";
        SoInput in;
        in.setBuffer(text.data(), text.size());
        SoVRMLGroup* root = SoDB::readAllVRML(&in);
        ASSERT_NE(root, nullptr);
        // The root comes back with no reference, and applying an action refs and unrefs it, which
        // would delete it and leave `node` dangling without this one.
        root->ref();
        std::vector<Face> coin, ours;
        const SoVRMLExtrusion* node = nullptr;
        SoCallbackAction action;
        action.addPreCallback(SoVRMLExtrusion::getClassTypeId(), OnExtrusion, &node);
        action.addTriangleCallback(SoVRMLExtrusion::getClassTypeId(), OnCoinTriangle, &coin);
        action.apply(root);
        ASSERT_NE(node, nullptr);
        SweepExtrusion(
            ExtrusionFieldsOf(*node),
            [&ours](const ExtrusionCorner& a, const ExtrusionCorner& b, const ExtrusionCorner& d) {
                // The corner order is kept as given, since it carries the facing that Canonical
                // preserves.
                ours.push_back({Rounded(a.position), Rounded(b.position), Rounded(d.position)});
            });
        // Stops at unequal totals, because splitting both lists at one index means something only
        // when they are equally long.
        ASSERT_EQ(ours.size(), coin.size());
        // Both make the sides first; the caps of a concave section may be
        // cut along other diagonals, so they are held to their area and the
        // way they face.
        const size_t sides = size_t(std::max(node->spine.getNum() - 1, 0)) *
                             size_t(std::max(node->crossSection.getNum() - 1, 0)) * 2;
        Expansion want, got;
        // Each section segment along each spine segment is two triangles: a section and a spine of
        // 5 points each make 4 x 4 x 2 = 32 sides. A section of one point has no segments, so
        // every triangle it might give counts as a cap.
        Split(coin, sides, want);
        Split(ours, sides, got);
        EXPECT_EQ(got.sides, want.sides);
        if (node->convex.getValue()) {
            EXPECT_EQ(got.caps, want.caps);
        }
        EXPECT_EQ(got.caps.size(), want.caps.size());
        // The corners were rounded before the cross products were taken, so the areas agree only
        // nearly.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.capArea[k], want.capArea[k], 1e-3);
        root->unref();
    }
}

// Texture coordinates as the VRML standard lays them on: along the section
// and along the spine by length on the sides, the section's bounding square
// on the caps.
TEST(ExtrusionTest, TextureCoordinatesFollowTheSectionAndTheSpine) {
    const SbVec2f section[] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}};
    // The two spine segments are 1 and 3 long, so that measuring by length differs from counting
    // points: the middle point lies at 1/4, not 1/2.
    const SbVec3f spine[] = {{0, 0, 0}, {0, 1, 0}, {0, 4, 0}};
    ExtrusionFields f{section, 5, spine, 3, nullptr, 0, nullptr, 0, true, true, true};
    std::vector<ExtrusionCorner> corners;
    SweepExtrusion(
        f, [&](const ExtrusionCorner& a, const ExtrusionCorner& b, const ExtrusionCorner& c) {
            corners.insert(corners.end(), {a, b, c});
        });
    // Two spine segments by four section segments give 16 side triangles, and two caps of two
    // triangles each give 4: 20 triangles, 60 corners.
    ASSERT_EQ(corners.size(), 3u * (2 * 2 * 4 + 2 * 2));
    for (size_t i = 0; i < corners.size(); ++i) {
        const ExtrusionCorner& c = corners[i];
        const float x = c.position[0], y = c.position[1], z = c.position[2];
        SCOPED_TRACE(i);
        if (i < 3 * 16) {
            // The section is 6 long: its corners at 0, 2, 3, 5 and 6; the
            // spine 4 long.
            const float around = x == 2 && z == 0   ? 2.0f / 6
                                 : x == 2           ? 3.0f / 6
                                 : x == 0 && z == 1 ? 5.0f / 6
                                                    : c.texCoord[0];
            // The section begins and ends at this corner, so the coordinate along it may rightly
            // be 0 or 1 here; it is left unchecked.
            if (!(x == 0 && z == 0)) {
                EXPECT_FLOAT_EQ(c.texCoord[0], around);
            }
            EXPECT_FLOAT_EQ(c.texCoord[1], y / 4);
        } else {
            // The square's side is the section's longer extent, 2, and divides both coordinates: z
            // ends at 1 and so reaches only 0.5.
            EXPECT_FLOAT_EQ(c.texCoord[0], x / 2);
            EXPECT_FLOAT_EQ(c.texCoord[1], z / 2);
        }
    }
}

}  // namespace
}  // namespace mevix
