// The points of the dense map on the scene's triangles: where the scene's
// fields are linear (here the coordinates themselves) the point of least
// mismatch is the model vertex's own, inside a triangle or, beyond the
// triangles around its map vertex, the nearest point of their union.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "deform/dense_map.h"

namespace {

// A 3-by-3 grid of unit squares' corners (x = i, y = j at vertex i + 3 j),
// each square cut along its diagonal: the centre vertex 4 is a corner of
// six of the eight triangles.
std::vector<std::int64_t> grid_faces()
{
    std::vector<std::int64_t> F;
    for (std::int64_t j = 0; j < 2; ++j)
        for (std::int64_t i = 0; i < 2; ++i) {
            const std::int64_t a = i + 3 * j;
            F.insert(F.end(), {a, a + 1, a + 4, a, a + 4, a + 3});
        }
    return F;
}

TEST(DenseMapPoints, LinearFieldsGiveTheModelVertexOwnPoint)
{
    const std::vector<std::int64_t> F = grid_faces();
    std::vector<double> scene(18);  // field 0: x, field 1: y
    for (int v = 0; v < 9; ++v) {
        scene[2 * v] = v % 3;
        scene[2 * v + 1] = v / 3;
    }
    // Model vertex 0 inside a triangle at the centre; vertex 1 beyond the
    // triangles around the centre (nearest point of their union: (2, 1.5),
    // on the edge from vertex 5 to 8); vertex 2 at a corner.
    const std::vector<double> model = {1.25, 1.5, 2.5, 1.5, 1.0, 1.0};
    const std::int64_t anchors[2] = {0, 0};
    dense_map_input in{nullptr, nullptr, 9, 3, 2, scene.data(), model.data(), anchors, anchors};
    std::vector<std::int64_t> face;
    std::vector<double> w;
    place_on_faces(in, F, {4, 4, 4}, &face, &w);
    const double expect[3][2] = {{1.25, 1.5}, {2.0, 1.5}, {1.0, 1.0}};
    for (int v = 0; v < 3; ++v) {
        ASSERT_GE(face[v], 0);
        double x = 0, y = 0, sum = 0;
        for (int c = 0; c < 3; ++c) {
            const std::int64_t corner = F[3 * face[v] + c];
            EXPECT_GE(w[3 * v + c], 0.0);
            sum += w[3 * v + c];
            x += w[3 * v + c] * scene[2 * corner];
            y += w[3 * v + c] * scene[2 * corner + 1];
        }
        EXPECT_NEAR(sum, 1.0, 1e-15) << v;
        EXPECT_NEAR(x, expect[v][0], 1e-14) << v;
        EXPECT_NEAR(y, expect[v][1], 1e-14) << v;
        const bool around = F[3 * face[v]] == 4 || F[3 * face[v] + 1] == 4 || F[3 * face[v] + 2] == 4;
        EXPECT_TRUE(around) << v;
    }
}

}  // namespace
