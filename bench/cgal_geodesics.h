// Exact geodesic distances on a triangle mesh by CGAL's
// Surface_mesh_shortest_path (Chen and Han's algorithm): the reference the
// mesh cores' distances are measured against, in the accuracy test and the
// geodesic benchmark only (the toolbox never links CGAL).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_shortest_path.h>

class exact_geodesics {
public:
    using kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using surface = CGAL::Surface_mesh<kernel::Point_3>;
    using traits = CGAL::Surface_mesh_shortest_path_traits<kernel, surface>;
    using shortest_path = CGAL::Surface_mesh_shortest_path<traits>;

    // The mesh (points, faces 0-based); faces CGAL refuses (an orientation
    // at odds with their neighbours') are counted in refused().
    exact_geodesics(const std::vector<std::array<double, 3>>& points, const std::vector<std::array<std::int64_t, 3>>& faces)
    {
        for (const auto& p : points) vertices_.push_back(mesh_.add_vertex(kernel::Point_3(p[0], p[1], p[2])));
        for (const auto& f : faces)
            if (mesh_.add_face(vertices_[f[0]], vertices_[f[1]], vertices_[f[2]]) == surface::null_face()) ++refused_;
            else accepted_.push_back(f);
    }

    std::int64_t refused() const { return refused_; }
    const std::vector<std::array<std::int64_t, 3>>& accepted() const { return accepted_; }

    // The exact distance from vertex source to every vertex.
    std::vector<double> from(std::int64_t source)
    {
        shortest_path paths(mesh_);
        paths.add_source_point(vertices_[source]);
        paths.build_sequence_tree();
        std::vector<double> d(vertices_.size());
        for (std::size_t v = 0; v < vertices_.size(); ++v) d[v] = paths.shortest_distance_to_source_points(vertices_[v]).first;
        return d;
    }

private:
    surface mesh_;
    std::vector<surface::Vertex_index> vertices_;
    std::vector<std::array<std::int64_t, 3>> accepted_;
    std::int64_t refused_ = 0;
};
