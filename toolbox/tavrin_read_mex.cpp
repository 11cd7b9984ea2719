// tavrin_read: the points, faces and normals of a PLY, OFF, XYZ or PCD file.
//
//   [P, F, N] = tavrin_read(filename)
//   [P, F, N] = tavrin_read(filename, 'Format', format)
//   [P, F, N] = tavrin_read(filename, 'RemoveNonFinite', true)
//
// Checks the call and has read_point_file read the file (one open, read
// in chunks as it is parsed, with a poll for Ctrl-C); P comes out n-by-3, F m-by-3 with 1-based vertex numbers (0-by-3
// without faces), N n-by-3 (0-by-3 without normals). A fault of the file
// ends the call with its identifier and a message naming the file and the
// line or byte ("scan.ply: line 12: ..."). With RemoveNonFinite the
// vertices with a NaN or Inf coordinate are dropped (files/non_finite.h).
// The name is only opened for reading.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "common/stop_poll.h"
#include "files/non_finite.h"
#include "files/point_file.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "host/memory.h"
#include "host/numeric.h"

namespace {

enum { IN_FILE, IN_COUNT };
enum { OPT_FORMAT = IN_COUNT, OPT_REMOVE_NON_FINITE };
enum { OUT_P, OUT_F, OUT_N, OUT_COUNT };
const host_option options[] = {{"Format", OPT_FORMAT}, {"RemoveNonFinite", OPT_REMOVE_NON_FINITE}};

const char* const usage = "Usage: [P, F, N] = tavrin_read(filename) or tavrin_read(filename, 'Format', format).";

// Longest file name taken, in bytes.
constexpr std::size_t max_name = 4096;

const char* mnemonic_of(point_file_fault fault)
{
    switch (fault) {
    case point_file_fault::cannot_open: return "cannotOpen";
    case point_file_fault::cannot_read: return "cannotRead";
    case point_file_fault::unknown_format: return "unknownFormat";
    case point_file_fault::unsupported: return "unsupported";
    case point_file_fault::malformed: return "malformed";
    case point_file_fault::bad_number: return "badNumber";
    case point_file_fault::truncated: return "truncated";
    case point_file_fault::face_index: return "faceIndex";
    case point_file_fault::out_of_memory: return "outOfMemory";
    default: return "malformed";
    }
}

// A row of text of 1 to max_name characters, none of them NUL, into text.
bool read_text(const mxArray* a, std::vector<char>& text)
{
    if (a == nullptr || !mxIsChar(a) || host_rows(a) != 1 || host_numel(a) == 0 || host_numel(a) > max_name) {
        return false;
    }
    text.assign(static_cast<std::size_t>(host_numel(a)) + 1, '\0');
    if (mxGetString(a, text.data(), static_cast<mwSize>(text.size())) != 0) return false;
    return std::strlen(text.data()) == text.size() - 1;
}

// How the call ends: its outputs made, or name:mnemonic with message.
struct outcome {
    const char* mnemonic = nullptr;
    char message[max_name + 320] = {};
};

// The n-by-3 double matrix of the row-major triples at values, each plus
// shift when shift is not 0 (adding 0 would turn -0 into +0; the faces'
// 1-based numbers are exact as doubles, below 2^53); null when the host
// has no room for it or the poll stopped the copy.
template <class T>
mxArray* triples(const T* values, std::size_t n, double shift, stop_poll* poll)
{
    void* room = host_try_block(static_cast<std::uint64_t>(n) * 24);
    if (room == nullptr) return nullptr;
    host_return_block(room);
    mxArray* a = mxCreateDoubleMatrix(n, 3, mxREAL);
    double* out = mxGetPr(a);
    poll_meter meter(poll);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const double v = static_cast<double>(values[3 * i + c]);
            out[c * n + i] = shift != 0 ? v + shift : v;
        }
        if (meter.stop_after(3)) {
            mxDestroyArray(a);
            return nullptr;
        }
    }
    return a;
}

// Reads the file into outputs; everything it holds is gone when it
// returns. A stop leaves result's mnemonic null and no outputs.
void read_into(const char* name, point_file_format given, bool remove_non_finite, mxArray* outputs[], outcome& result,
               stop_poll* poll)
{
    point_file file;
    point_file_error error;
    if (!read_point_file(name, given, file, error, poll)) {
        if (error.fault == point_file_fault::stopped) return;
        result.mnemonic = mnemonic_of(error.fault);
        if (error.fault == point_file_fault::out_of_memory) {
            std::snprintf(result.message, sizeof result.message, "out of memory: the contents of %s do not fit.", name);
        } else {
            std::snprintf(result.message, sizeof result.message, "%s: %s", name, error.message);
        }
        return;
    }
    if (remove_non_finite) {
        try {
            remove_non_finite_points(file);
        } catch (const std::bad_alloc&) {
            result.mnemonic = "outOfMemory";
            std::snprintf(result.message, sizeof result.message, "out of memory: the contents of %s do not fit.", name);
            return;
        }
    }
    const std::size_t n = file.points.size() / 3;
    const std::size_t m = file.faces.size() / 3;
    try {
        outputs[OUT_P] = triples(file.points.data(), n, 0.0, poll);
        std::vector<double>().swap(file.points);
        outputs[OUT_F] = outputs[OUT_P] != nullptr ? triples(file.faces.data(), m, 1.0, poll) : nullptr;
        std::vector<std::int64_t>().swap(file.faces);
        outputs[OUT_N] = outputs[OUT_F] == nullptr ? nullptr
                         : file.normals.empty()   ? mxCreateDoubleMatrix(0, 3, mxREAL)
                                                  : triples(file.normals.data(), n, 0.0, poll);
    } catch (const std::bad_alloc&) {
        host_release(outputs, OUT_COUNT);
    }
    if (outputs[OUT_N] == nullptr) {
        host_release(outputs, OUT_COUNT);
        if (poll != nullptr && poll->stopped) return;
        result.mnemonic = "outOfMemory";
        std::snprintf(result.message, sizeof result.message, "out of memory: the contents of %s do not fit.", name);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call: a file name, then the Format pair (or a struct of it) ---
    host_entry entry("tavrin_read", nlhs, plhs, nrhs, prhs);
    if (nrhs < 1) entry.fail("usage", usage);
    entry.take_positional(1, IN_COUNT, options, 2, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    std::vector<char> name;
    if (!read_text(entry.argument(IN_FILE), name)) {
        entry.fail("invalidFileName", "filename must be a row of 1 to 4096 characters, none of them NUL.");
    }
    point_file_format format = point_file_format::unknown;
    if (const mxArray* a = entry.argument(OPT_FORMAT)) {
        std::vector<char> text;
        if (read_text(a, text)) format = point_file_format_named(text.data());
        if (format == point_file_format::unknown) {
            entry.fail("invalidFormat", "Format must be 'ply', 'off', 'xyz' or 'pcd'.");
        }
    }

    bool remove_non_finite = false;
    if (const mxArray* a = entry.argument(OPT_REMOVE_NON_FINITE)) {
        std::vector<double> v;
        if (!host_real_numeric_to_doubles(a, v) || v.size() != 1 || !(v[0] == 0.0 || v[0] == 1.0)) {
            entry.fail("invalidOption", "RemoveNonFinite must be true or false.");
        }
        remove_non_finite = v[0] == 1.0;
    }

    // --- the file ---
    mxArray* outputs[OUT_COUNT] = {};
    outcome result;
    host_interrupt interrupt;
    read_into(name.data(), format, remove_non_finite, outputs, result, interrupt.poll());
    std::vector<char>().swap(name);
    if (interrupt.stopped()) {
        host_release(outputs, OUT_COUNT);
        interrupt.end(entry.id("interrupted").c_str());
    }
    if (result.mnemonic != nullptr) {
        host_release(outputs, OUT_COUNT);
        entry.fail(result.mnemonic, result.message);
    }
    entry.hand_over(outputs, OUT_COUNT);
}
