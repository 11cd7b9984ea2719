// The checks a triangle mesh passes before the geometry cores take it, and
// the one wording of each fault, shared by both hosts.
//
// A mesh is nV vertices (column-major nV-by-3, finite) and nF triangles
// (three vertex indices each). read_mesh checks, in this order: at least 3
// vertices and 1 face; finite vertices; whole face indices in range;
// triangles with three distinct corners and an area above rounding; no edge
// shared by more than two triangles; every vertex on some triangle
// (an unreferenced vertex has no distance and no descriptor, so it is
// refused rather than given NaN); one connected component when asked.
// Faults are codes with the index of the first offender; nothing throws but
// std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class mesh_fault {
    none,
    too_few_vertices,    // fewer than 3 vertices
    too_few_faces,       // no face
    non_finite_vertex,   // a coordinate is NaN or Inf (where: the vertex)
    face_not_whole,      // a face index is not a whole number (where: the face)
    face_out_of_range,   // a face index names no vertex (where: the face)
    degenerate_face,     // a repeated corner or no area (where: the face)
    non_manifold_edge,   // an edge on more than two faces (where: a face on it)
    unreferenced_vertex, // a vertex on no face (where: the vertex)
    several_components,  // more than one connected piece (where: a vertex of the second)
};

struct mesh_report {
    mesh_fault fault = mesh_fault::none;
    std::int64_t where = -1;      // 0-based vertex or face of the fault, -1 when none
    std::int64_t components = 0;  // connected components (counted once the earlier checks pass)
};

// A checked mesh: the caller's vertices (not copied; they must outlive it)
// and the faces as 0-based indices, face f at faces[3f..3f+2].
struct triangle_mesh {
    const double* V = nullptr;
    std::int64_t nV = 0;
    std::vector<std::int64_t> faces;
    std::int64_t nF() const { return static_cast<std::int64_t>(faces.size() / 3); }
    double x(std::int64_t v, int c) const { return V[v + c * nV]; }
};

// Checks V (nV-by-3 column-major) and F (nF-by-3 column-major, indices
// counted from `base`: 1 in Octave, 0 in Python, held as doubles) and fills
// mesh. one_component: several components are a fault (their count is
// reported either way). Throws std::bad_alloc.
mesh_report read_mesh(const double* V, std::int64_t nV, const double* F, std::int64_t nF, int base,
                      bool one_component, triangle_mesh* mesh);

// The fault's mnemonic for an error identifier (e.g. "degenerateFace").
const char* mesh_fault_id(mesh_fault fault);

// The fault's message, naming the vertex or face counted from base
// (e.g. "F row 4 repeats a vertex or has no area.").
std::string mesh_fault_message(const mesh_report& report, int base);
