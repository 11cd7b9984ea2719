// The error of a map between meshes as the field measures it: per mapped
// point, the geodesic distance on the scene between the point it is mapped
// to and its true point, divided by the square root of the scene's area.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"
#include "deform/correspond.h"
#include "mesh/mesh_check.h"

enum class map_error_fault { none, scene_mesh, factorization, out_of_memory, stopped };

// For i = 0..n-1: out[i] = d(map[i], truth[i]) / sqrt(area), d the scene's
// geodesic distance (mesh/geodesics.h), from one solve per distinct true
// vertex, taken in ascending order, up to 64 at a time split over
// `threads` (the same doubles for every count). map and truth hold 0-based
// scene vertices in range (the host checks them). base: the faces' first
// index. A fault of the mesh comes back in *mesh.
map_error_fault map_errors(const mesh_input& S, int base, const std::int64_t* map, const std::int64_t* truth,
                           std::int64_t n, double* out, mesh_report* mesh, int threads = 1,
                           stop_poll* poll = nullptr);
