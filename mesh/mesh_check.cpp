/*
 * Turns raw vertex and face arrays into an indexed triangle mesh, or reports the first fault met
 * and its row. The checks run in stages that build on each other: counts, finite coordinates, face
 * indices, face areas, edge sharing, and last the use and connection of the vertices. The order
 * matters, since each stage indexes or computes with values that an earlier one has accepted. A
 * report holds 0-based rows, and only the message text adds the caller's index base back.
 */
#include "mesh/mesh_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

// Twice the area of face f, and its longest edge squared.
void face_size(const triangle_mesh& m, std::int64_t f, double* twice_area, double* longest2)
{
    const std::int64_t* c = &m.faces[3 * f];
    double e1[3], e2[3], e3[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = m.x(c[1], k) - m.x(c[0], k);
        e2[k] = m.x(c[2], k) - m.x(c[0], k);
        e3[k] = m.x(c[2], k) - m.x(c[1], k);
    }
    const double n0 = e1[1] * e2[2] - e1[2] * e2[1];
    const double n1 = e1[2] * e2[0] - e1[0] * e2[2];
    const double n2 = e1[0] * e2[1] - e1[1] * e2[0];
    *twice_area = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
    const double l1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
    const double l2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    const double l3 = e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2];
    *longest2 = std::max(l1, std::max(l2, l3));
}

// Union-find lookup that also shortens the path: each step hangs v on its grandparent. With the
// chain 3 -> 2 -> 1 -> 0, a lookup of 3 sets parent[3] = 1, goes on from 1 and returns 0. A root
// is its own parent.
std::int64_t find_root(std::vector<std::int64_t>& parent, std::int64_t v)
{
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

mesh_report fault_at(mesh_fault fault, std::int64_t where)
{
    mesh_report r;
    r.fault = fault;
    r.where = where;
    return r;
}

// Faces whose area is below this share of their longest edge squared are
// collinear up to rounding: their cotangents would be meaningless.
constexpr double flat_face_ratio = 1e-14;

// Two passes: the first converts and bounds every index, the second measures the faces, which
// reads vertices through those indices. An index fault in a late face is thus reported before a
// flat early one. After a fault, m->faces may be only partly filled.
mesh_report check_faces(triangle_mesh* m, const double* F, std::int64_t nF, int base)
{
    m->faces.resize(static_cast<std::size_t>(3 * nF));
    for (std::int64_t f = 0; f < nF; ++f) {
        for (int c = 0; c < 3; ++c) {
            // F is column-major while faces is stored face by face: with nF = 2, corner 1 of face
            // 0 is read from F[2] and kept in faces[1].
            const double value = F[f + c * nF] - base;
            if (!std::isfinite(value) || value != std::floor(value)) return fault_at(mesh_fault::face_not_whole, f);
            // The range is tested on the double, before the cast, because converting a double that
            // does not fit the integer type is undefined.
            if (value < 0 || value >= static_cast<double>(m->nV)) return fault_at(mesh_fault::face_out_of_range, f);
            m->faces[3 * f + c] = static_cast<std::int64_t>(value);
        }
    }
    for (std::int64_t f = 0; f < nF; ++f) {
        const std::int64_t* c = &m->faces[3 * f];
        double twice_area = 0, longest2 = 0;
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return fault_at(mesh_fault::degenerate_face, f);
        face_size(*m, f, &twice_area, &longest2);
        // Both sides are squared lengths, so the test does not depend on the mesh's scale: legs of
        // 1 at a right angle give 1 against 2e-14. Written as a negated comparison, it also
        // rejects a NaN, or an infinite area and edge from coordinates whose products overflow.
        if (!(twice_area > flat_face_ratio * longest2)) return fault_at(mesh_fault::degenerate_face, f);
    }
    return mesh_report{};
}

// Finds an edge on three or more faces by sorting all face edges, so that equal ones become
// neighbours. Only the pair of vertices counts, not its direction, so faces of inconsistent
// orientation pass.
mesh_report check_edges(const triangle_mesh& m)
{
    const std::int64_t nF = m.nF();
    std::vector<std::array<std::int64_t, 3>> edges(static_cast<std::size_t>(3 * nF));
    for (std::int64_t f = 0; f < nF; ++f) {
        for (int c = 0; c < 3; ++c) {
            const std::int64_t a = m.faces[3 * f + c], b = m.faces[3 * f + (c + 1) % 3];
            edges[3 * f + c] = {std::min(a, b), std::max(a, b), f};
        }
    }
    std::sort(edges.begin(), edges.end());
    // Three equal edges in a row put the same pair at e and e - 2. The face index is the last sort
    // key, so the face reported is the lowest on that edge: faces (0,1,2), (1,0,3) and (0,1,4)
    // report face 0.
    for (std::size_t e = 2; e < edges.size(); ++e) {
        if (edges[e][0] == edges[e - 2][0] && edges[e][1] == edges[e - 2][1])
            return fault_at(mesh_fault::non_manifold_edge, edges[e - 2][2]);
    }
    return mesh_report{};
}

}  // namespace

// The mesh keeps the pointer V, so the coordinates must outlive it. The component count is filled
// in only once all the earlier checks have passed, and is returned with success too.
mesh_report read_mesh(const double* V, std::int64_t nV, const double* F, std::int64_t nF, int base,
                      bool one_component, triangle_mesh* mesh)
{
    mesh->V = V;
    mesh->nV = nV;
    mesh->faces.clear();
    if (nV < 3) return fault_at(mesh_fault::too_few_vertices, -1);
    if (nF < 1) return fault_at(mesh_fault::too_few_faces, -1);
    for (std::int64_t v = 0; v < nV; ++v) {
        if (!std::isfinite(V[v]) || !std::isfinite(V[v + nV]) || !std::isfinite(V[v + 2 * nV]))
            return fault_at(mesh_fault::non_finite_vertex, v);
    }
    mesh_report r = check_faces(mesh, F, nF, base);
    if (r.fault != mesh_fault::none) return r;
    r = check_edges(*mesh);
    if (r.fault != mesh_fault::none) return r;
    std::vector<char> used(static_cast<std::size_t>(nV), 0);
    std::vector<std::int64_t> parent(static_cast<std::size_t>(nV));
    std::iota(parent.begin(), parent.end(), std::int64_t{0});
    for (std::int64_t f = 0; f < nF; ++f) {
        const std::int64_t* c = &mesh->faces[3 * f];
        for (int k = 0; k < 3; ++k) used[c[k]] = 1;
        // Joining corners 1 and 2 to corner 0 connects the whole face. Faces that touch in a
        // single vertex therefore belong to one component.
        for (int k = 1; k < 3; ++k) {
            const std::int64_t r0 = find_root(parent, c[0]), rk = find_root(parent, c[k]);
            // The smaller root wins, so a component's root is its lowest vertex; the search for
            // the second component below relies on this.
            if (rk != r0) parent[std::max(rk, r0)] = std::min(rk, r0);
        }
    }
    // This has to come before the count, where a vertex on no face would pass for a component of
    // its own.
    for (std::int64_t v = 0; v < nV; ++v) {
        if (!used[v]) return fault_at(mesh_fault::unreferenced_vertex, v);
    }
    std::int64_t second = -1;
    for (std::int64_t v = 0; v < nV; ++v) {
        if (find_root(parent, v) == v) {
            ++r.components;
            // Roots come up in ascending order and the first is vertex 0, so this is the lowest
            // vertex not connected to it: faces (0,1,2) and (3,4,5) give 3.
            if (r.components == 2) second = v;
        }
    }
    // Without one_component, several pieces are no fault and the caller reads their number from
    // the report.
    if (one_component && r.components > 1) {
        r.fault = mesh_fault::several_components;
        r.where = second;
    }
    return r;
}

const char* mesh_fault_id(mesh_fault fault)
{
    switch (fault) {
    case mesh_fault::none: return "";
    case mesh_fault::too_few_vertices: return "tooFewVertices";
    case mesh_fault::too_few_faces: return "noFaces";
    case mesh_fault::non_finite_vertex: return "nonFiniteVertex";
    case mesh_fault::face_not_whole: return "faceNotWhole";
    case mesh_fault::face_out_of_range: return "faceOutOfRange";
    case mesh_fault::degenerate_face: return "degenerateFace";
    case mesh_fault::non_manifold_edge: return "nonManifoldEdge";
    case mesh_fault::unreferenced_vertex: return "unreferencedVertex";
    case mesh_fault::several_components: return "severalComponents";
    }
    // Reached only by a value outside the listed enumerators.
    return "";
}

std::string mesh_fault_message(const mesh_report& r, int base)
{
    // Row 4 reads as 5 with base 1. The faults reported with where = -1 have messages that leave
    // this text out.
    const std::string at = std::to_string(r.where + base);
    switch (r.fault) {
    case mesh_fault::none: return "";
    case mesh_fault::too_few_vertices: return "V must hold at least 3 vertices (rows).";
    case mesh_fault::too_few_faces: return "F must hold at least one triangle (row).";
    case mesh_fault::non_finite_vertex: return "V row " + at + " is not finite (NaN or Inf).";
    case mesh_fault::face_not_whole: return "F row " + at + " does not hold whole vertex indices.";
    case mesh_fault::face_out_of_range:
        return "F row " + at + " names a vertex outside " + (base == 0 ? "0..nV-1." : "1..nV.");
    case mesh_fault::degenerate_face: return "F row " + at + " repeats a vertex or has no area (degenerate triangle).";
    case mesh_fault::non_manifold_edge:
        return "F row " + at + " has an edge shared by more than two triangles (a non-manifold mesh).";
    case mesh_fault::unreferenced_vertex:
        return "V row " + at + " lies on no triangle; remove unreferenced vertices first.";
    case mesh_fault::several_components:
        return "the mesh has " + std::to_string(r.components) + " connected components (V row " + at +
               " lies apart from V row " + std::to_string(base) + "); pass one piece at a time.";
    }
    return "";
}
