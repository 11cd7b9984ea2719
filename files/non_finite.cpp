// remove_non_finite_points (files/non_finite.h): one pass that numbers the
// kept vertices, moving each down in place, then one over the faces.
#include "files/non_finite.h"

#include <cmath>
#include <cstddef>
#include <vector>

// Compacts the cloud in place through a table of old to new vertex numbers, which the face pass
// then reads, so each face index must lie in 0 to n - 1 on entry.
std::int64_t remove_non_finite_points(point_file& file)
{
    const std::size_t n = file.points.size() / 3;
    const bool normals = file.normals.size() == file.points.size();
    std::vector<std::int64_t> number(n, -1);  // each vertex's number among those kept, -1: dropped
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double* p = &file.points[3 * i];
        if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            // kept never exceeds i, so a write lands on a slot already read and no second buffer
            // is needed.
            file.points[3 * kept + c] = file.points[3 * i + c];
            if (normals) file.normals[3 * kept + c] = file.normals[3 * i + c];
        }
        // With vertex 1 of four dropped, number is 0, -1, 1, 2: face 0 2 3 becomes 0 1 2, and face
        // 0 1 2 goes.
        number[i] = static_cast<std::int64_t>(kept++);
    }
    file.points.resize(3 * kept);
    if (normals) file.normals.resize(3 * kept);
    std::size_t faces = 0;
    for (std::size_t f = 0; f + 2 < file.faces.size(); f += 3) {
        const std::int64_t a = number[file.faces[f]], b = number[file.faces[f + 1]], c = number[file.faces[f + 2]];
        if (a < 0 || b < 0 || c < 0) continue;
        file.faces[faces++] = a;
        file.faces[faces++] = b;
        file.faces[faces++] = c;
    }
    file.faces.resize(faces);
    return static_cast<std::int64_t>(n - kept);
}
