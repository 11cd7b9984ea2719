// The mesh checks: each bad mesh ends with its own fault at the first
// offender, worded once for both hosts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mesh/mesh_check.h"

namespace {

// Two triangles forming a unit square, and a fourth-vertex variant.
const std::vector<double> square_V = {0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0};  // 4-by-3
// Coordinates and corners are both stored column by column: the faces read across as (0, 1, 2) and
// (0, 2, 3), sharing the diagonal 0-2.
const std::vector<double> square_F = {0, 0, 1, 2, 2, 3};                    // 2-by-3

// One bad input with the report it must give. V and F are column-major with three columns, so
// their row counts are size / 3; base is the number F uses for the first vertex.
struct bad_mesh {
    const char* name;
    std::vector<double> V;
    std::vector<double> F;
    int base;
    mesh_fault fault;
    // Zero-based row of the offender whatever base is, in V or F depending on the fault; -1 when
    // the fault is a row count and no single row is to blame.
    std::int64_t where;
    const char* message;  // with base 1
};

// Apart from the two-vertex case, whose face (0, 1, 1) also repeats a corner, each mesh is built
// around one defect. That case therefore also pins the order: the vertex count is reported before
// the face.
std::vector<bad_mesh> bad_meshes()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> nan_V = square_V;
    // Row 2, column 1 of a four-row matrix, so the y of the third vertex; the message calls it row
    // 3.
    nan_V[2 + 4] = nan;
    // A fan of three triangles on one edge (0-1), each with its own apex.
    const std::vector<double> fan_V = {0, 1, 0.5, 0.5, 0.5, 0, 0, 1, 0, -1, 0, 0, 0, 1, 0};  // 5-by-3
    // Faces (0, 1, 2), (0, 1, 3) and (0, 1, 4). The expected offender is face 0, the first one on
    // the crowded edge, not the third that overfills it.
    const std::vector<double> fan_F = {0, 0, 0, 1, 1, 1, 2, 3, 4};
    // Two squares apart: 8 vertices, 4 triangles.
    std::vector<double> two_V(24);
    // v % 4 picks the square's corner and only x moves, by 5, so vertices 4 to 7 form a copy that
    // shares no vertex with the first.
    for (int v = 0; v < 8; ++v)
        for (int c = 0; c < 3; ++c) two_V[v + 8 * c] = square_V[v % 4 + 4 * c] + (c == 0 && v >= 4 ? 5 : 0);
    const std::vector<double> two_F = {0, 0, 4, 4, 1, 2, 5, 6, 2, 3, 6, 7};
    // Vertex 4 keeps its zeros and so coincides with vertex 0, yet it must be reported: being
    // referenced goes by index, not by position.
    std::vector<double> five_V(15, 0.0);
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c) five_V[v + 5 * c] = square_V[v + 4 * c];
    return {
        {"two vertices", {0, 1, 0, 0, 0, 0}, {0, 1, 1}, 0, mesh_fault::too_few_vertices, -1,
         "V must hold at least 3 vertices (rows)."},
        {"no face", square_V, {}, 0, mesh_fault::too_few_faces, -1, "F must hold at least one triangle (row)."},
        {"NaN vertex", nan_V, square_F, 0, mesh_fault::non_finite_vertex, 2, "V row 3 is not finite (NaN or Inf)."},
        {"fractional index", square_V, {0, 0, 1, 2, 2, 3.5}, 0, mesh_fault::face_not_whole, 1,
         "F row 2 does not hold whole vertex indices."},
        {"index past nV", square_V, {0, 0, 1, 2, 2, 4}, 0, mesh_fault::face_out_of_range, 1,
         "F row 2 names a vertex outside 1..nV."},
        {"index 0 one-based", square_V, {0, 1, 2, 3, 3, 4}, 1, mesh_fault::face_out_of_range, 0,
         "F row 1 names a vertex outside 1..nV."},
        {"repeated corner", square_V, {0, 0, 1, 2, 2, 2}, 0, mesh_fault::degenerate_face, 1,
         "F row 2 repeats a vertex or has no area (degenerate triangle)."},
        {"collinear corners", {0, 1, 2, 0, 0, 0, 0, 0, 0}, {0, 1, 2}, 0, mesh_fault::degenerate_face, 0,
         "F row 1 repeats a vertex or has no area (degenerate triangle)."},
        {"edge on three faces", fan_V, fan_F, 0, mesh_fault::non_manifold_edge, 0,
         "F row 1 has an edge shared by more than two triangles (a non-manifold mesh)."},
        {"unreferenced vertex", five_V, square_F, 0, mesh_fault::unreferenced_vertex, 4,
         "V row 5 lies on no triangle; remove unreferenced vertices first."},
        {"two components", two_V, two_F, 0, mesh_fault::several_components, 4,
         "the mesh has 2 connected components (V row 5 lies apart from V row 1); pass one piece at a time."},
    };
}

TEST(MeshCheck, EachBadMeshGetsItsFaultAtTheFirstOffender)
{
    for (const bad_mesh& c : bad_meshes()) {
        const std::int64_t nV = static_cast<std::int64_t>(c.V.size() / 3), nF = static_cast<std::int64_t>(c.F.size() / 3);
        triangle_mesh mesh;
        // The true asks for a single piece; with false the two-square mesh passes, as a later test
        // shows.
        const mesh_report r = read_mesh(c.V.data(), nV, c.F.data(), nF, c.base, true, &mesh);
        EXPECT_EQ(r.fault, c.fault) << c.name;
        EXPECT_EQ(r.where, c.where) << c.name;
        // The message base is 1 even where c.base is 0: it only sets how rows are numbered in the
        // text.
        EXPECT_EQ(mesh_fault_message(r, 1), c.message) << c.name;
        EXPECT_STRNE(mesh_fault_id(r.fault), "") << c.name;
    }
}

TEST(MeshCheck, AGoodMeshPassesWithItsFacesZeroBased)
{
    const std::vector<double> one_based = {1, 1, 2, 3, 3, 4};
    triangle_mesh mesh;
    const mesh_report r = read_mesh(square_V.data(), 4, one_based.data(), 2, 1, true, &mesh);
    EXPECT_EQ(r.fault, mesh_fault::none);
    EXPECT_EQ(r.components, 1);
    // The input is column-major, but the stored faces run triangle by triangle, with the base
    // subtracted: (1, 3, 4) becomes 0, 2, 3.
    EXPECT_EQ(mesh.faces, (std::vector<std::int64_t>{0, 1, 2, 0, 2, 3}));
}

TEST(MeshCheck, SeveralComponentsAreCountedWhenAllowed)
{
    std::vector<double> V(24);
    for (int v = 0; v < 8; ++v)
        for (int c = 0; c < 3; ++c) V[v + 8 * c] = square_V[v % 4 + 4 * c] + (c == 0 && v >= 4 ? 5 : 0);
    const std::vector<double> F = {0, 0, 4, 4, 1, 2, 5, 6, 2, 3, 6, 7};
    triangle_mesh mesh;
    // The same two squares that fail as several_components when one piece is required.
    const mesh_report r = read_mesh(V.data(), 8, F.data(), 4, 0, false, &mesh);
    EXPECT_EQ(r.fault, mesh_fault::none);
    EXPECT_EQ(r.components, 2);
}

TEST(MeshCheck, OneTriangleIsOneComponentWhateverItsCornersOrder)
{
    // Corners listed from the highest: each of the other two joins the
    // first one's piece.
    const std::vector<double> V = {0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The first element spells out its type so that the bare lists after it convert to it. (2, 1,
    // 0) also reverses the winding, which must not matter either.
    for (const std::vector<double>& F : {std::vector<double>{2, 0, 1}, {2, 1, 0}, {0, 1, 2}, {1, 2, 0}}) {
        triangle_mesh mesh;
        const mesh_report r = read_mesh(V.data(), 3, F.data(), 1, 0, true, &mesh);
        EXPECT_EQ(r.fault, mesh_fault::none) << mesh_fault_message(r, 0);
        EXPECT_EQ(r.components, 1);
    }
}

}  // namespace
