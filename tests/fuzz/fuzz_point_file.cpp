// Fuzzes the file reader: the first byte chooses the format (its value
// modulo 5: by the data's first line, PLY, OFF, XYZ, PCD), the rest is the
// file's bytes, copied into a block of exactly their length so that a read
// past them is a read outside the block. A read either succeeds with
// consistent arrays (3 values a point, normals as many as the points or
// none, every face index a point) or fails with a fault and a message; a
// read file with its non-finite vertices removed keeps those rules, with
// finite points only.
// Seeds (corpus/fuzz_point_file): one small file of each format and
// variant, and the files of faults found (a face element of 4*10^17
// items of no properties, a polygon of uchar indices, a face count beyond
// the bytes), each with its format byte first.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/non_finite.h"
#include "files/point_file.h"

namespace {

void check_arrays(const point_file& out)
{
    if (out.points.size() % 3 != 0 || out.faces.size() % 3 != 0 ||
        (!out.normals.empty() && out.normals.size() != out.points.size())) {
        std::abort();
    }
    const std::int64_t vertices = static_cast<std::int64_t>(out.points.size() / 3);
    for (const std::int64_t f : out.faces) {
        if (f < 0 || f >= vertices) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    static const point_file_format formats[] = {point_file_format::unknown, point_file_format::ply,
                                                point_file_format::off, point_file_format::xyz,
                                                point_file_format::pcd};
    const std::size_t n = size - 1;
    std::unique_ptr<unsigned char[]> block(new unsigned char[n == 0 ? 1 : n]);
    if (n > 0) std::memcpy(block.get(), data + 1, n);
    point_file_format format = formats[data[0] % 5];
    if (format == point_file_format::unknown) format = point_file_format_of_data(block.get(), n);
    point_file out;
    point_file_error error;
    if (parse_point_file(block.get(), n, format, out, error)) {
        if (error.fault != point_file_fault::none) std::abort();
        check_arrays(out);
        const std::size_t before = out.points.size() / 3;
        const std::int64_t dropped = remove_non_finite_points(out);
        check_arrays(out);
        if (dropped < 0 || out.points.size() / 3 + static_cast<std::size_t>(dropped) != before) std::abort();
        for (const double v : out.points) {
            if (!std::isfinite(v)) std::abort();
        }
    } else if (error.fault == point_file_fault::none || error.message[0] == '\0' || !out.points.empty() ||
               !out.faces.empty() || std::memchr(error.message, '\0', sizeof error.message) == nullptr) {
        std::abort();
    }
    return 0;
}
