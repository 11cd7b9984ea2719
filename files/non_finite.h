// Dropping the vertices of a read file whose coordinates are not all
// finite (an organised PCD marks its missing points with NaN), as Open3D's
// readers do with remove_nan_points and remove_infinite_points: the one
// rule both hosts' readers apply when asked.
#pragma once

#include <cstdint>

#include "files/point_file.h"

// Keeps the vertices whose x, y and z are all finite, in order, with
// their normals; faces that name a dropped vertex are dropped and the
// others renumbered. Returns the number of vertices dropped. Throws
// std::bad_alloc.
std::int64_t remove_non_finite_points(point_file& file);
