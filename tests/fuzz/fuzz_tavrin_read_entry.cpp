// Fuzzes the tavrin_read entry point through the harness: a file of the
// input's bytes under a name of each extension, now and then with a
// 'Format' option and with 'RemoveNonFinite'; then up to three arguments may be replaced by arbitrary
// ones. Every call must end with a tavrin_read identifier or its outputs,
// leaving nothing behind. (The parser alone is fuzz_point_file's.)
// Seeds (corpus/fuzz_tavrin_read_entry): plausible calls of 3 outputs,
// bytes 0 and 3, then the extension (4 bytes, big-endian, 0 for .ply),
// a byte 1 (no Format), 4 bytes of the format name, the file's length
// (4 bytes) and its bytes: an XYZ and the files of faults found.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_match_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    static const char* const extensions[] = {".ply", ".off", ".xyz", ".pcd", ".txt"};
    static const char* const formats[] = {"ply", "off", "xyz", "pcd", "obj"};
    // In the folder the fuzzer runs in (scripts/fuzz.sh: a temporary one).
    const std::string path = "fuzz_tavrin_read_" + std::to_string(static_cast<long>(getpid())) +
                             extensions[in.below(5)];
    const std::uint8_t choice = in.byte();
    const bool format = choice % 4 == 0;
    const bool remove = choice % 3 == 0;
    const char* name = formats[in.below(5)];
    // The file: a share of the bytes left.
    const std::uint32_t wanted = in.below(static_cast<std::uint32_t>(in.size) + 1);
    const std::size_t length = std::min<std::size_t>(wanted, in.size - std::min(in.pos, in.size));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(in.data + in.pos), static_cast<std::streamsize>(length));
    in.pos += length;
    fuzz_plausible p;
    p.args = {make_string(path.c_str())};
    if (format) {
        p.args.push_back(make_string("Format"));
        p.args.push_back(make_string(name));
    }
    if (remove) {
        p.args.push_back(make_string("RemoveNonFinite"));
        p.args.push_back(make_scalar(1));
    }
    return p;
}

const fuzz_plan plan = {1, 3, "tavrin_read:", plausible, nullptr, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
