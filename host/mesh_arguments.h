// The mesh arguments of the mesh entries (tavrin_geodesics, tavrin_samples,
// tavrin_signatures): V, nV-by-3 vertices one per row, and F, nF-by-3
// triangles one per row of 1-based vertex numbers, as tavrin_read returns
// them; any real numeric class, read as doubles. The mesh's own faults
// (mesh/mesh_check.h) end the call under their identifiers, worded by the
// core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/entry.h"
#include "host/host.h"
#include "host/point_rows.h"
#include "mesh/mesh_check.h"

// What the mesh of a call keeps: the arrays the checked mesh points into.
struct host_mesh {
    std::vector<double> vertices, faces;
    triangle_mesh mesh;
};

// Reads V and F and checks the mesh (one connected component), or fails.
inline void read_mesh_arguments(const host_entry& entry, const mxArray* V, const mxArray* F, host_mesh& out)
{
    read_point_rows(entry, V, "V", "vertex", 3, 3, "invalidVertices", "transposedVertices", "nonFiniteVertex",
                    out.vertices);
    read_point_rows(entry, F, "F", "triangle", 3, 3, "invalidFaces", "transposedFaces", "faceNotWhole", out.faces);
    const mesh_report r = read_mesh(out.vertices.data(), static_cast<std::int64_t>(host_rows(V)), out.faces.data(),
                                    static_cast<std::int64_t>(host_rows(F)), 1, true, &out.mesh);
    if (r.fault != mesh_fault::none) entry.fail(mesh_fault_id(r.fault), mesh_fault_message(r, 1).c_str());
}

// A whole-number argument (a real numeric scalar, not logical), or fails
// with mnemonic and message; its rule beyond the class is the caller's.
inline double read_number(const host_entry& entry, const mxArray* a, const char* mnemonic, const char* message)
{
    std::vector<double> v;
    if (mxIsLogical(a) || host_numel(a) != 1 || !host_real_numeric_to_doubles(a, v)) entry.fail(mnemonic, message);
    return v[0];
}

// Fails with mnemonic when the core's rule gave a message.
inline void fail_unless_empty(const host_entry& entry, const char* mnemonic, const std::string& message)
{
    if (!message.empty()) entry.fail(mnemonic, message.c_str());
}
