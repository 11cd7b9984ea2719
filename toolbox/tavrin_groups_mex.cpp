// tavrin_groups: mutually consistent groups of candidate matches, one
// after another (match/groups.h).
//
//   [groups, info] = tavrin_groups(S or make_S, name, value, ...)
//   [groups, info] = tavrin_groups(A_rows, A_cols, A_vals, A_cols_lookup, name, value, ...)
//
// Checks the call and its options, reads a full S in place (a sparse S is
// converted to the layout first, threshold 0; the S that make_S returns is
// read as a given S), runs the extraction core and
// returns the groups as a K-by-1 struct array, 1-based.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/convert.h"
#include "common/layout_sink.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/handles.h"
#include "host/host.h"
#include "host/layout_messages.h"
#include "host/numeric.h"
#include "host/structs.h"
#include "match/groups.h"
#include "match/match_options.h"
#include "sparse/csc_layout.h"

namespace {

// IN_GROUP + k: row k of the core's group options (match/match_options.h).
enum { IN_FIRST, IN_A_COLS, IN_A_VALS, IN_LOOKUP, IN_CANDIDATES, IN_VERBOSE, IN_GROUP };
// These values index the outputs array handed to host_end_call, and OUT_COUNT both sizes that
// array and caps the outputs a call may ask for.
enum { OUT_GROUPS, OUT_INFO, OUT_COUNT };

// The entry's names: Candidates, the core's group options in Octave's
// spelling (MaxGroups), Verbose.
struct entry_options {
    // Owns the text that names points into, in the row order of group_option_table; read_options
    // relies on that order to find the name of row k.
    std::vector<std::string> keys;
    std::vector<host_option> names;
    entry_options()
    {
        names.push_back({"Candidates", IN_CANDIDATES});
        for (int k = 0; k < group_option_count; ++k) {
            char key[32];
            host_key(group_option_table[k].name, true, key, sizeof key);
            keys.push_back(key);
        }
        // A second loop, once keys is complete: names keeps c_str() pointers, and a push_back that
        // reallocates keys may move the characters of its strings. Filling both vectors in one
        // loop could leave earlier names dangling.
        for (int k = 0; k < group_option_count; ++k) names.push_back({keys[static_cast<std::size_t>(k)].c_str(), IN_GROUP + k});
        names.push_back({"Verbose", IN_VERBOSE});
    }
};
// Built once at load and const from then on, so the pointers inside names hold for every call.
const entry_options table;

const char* const usage =
    "Usage: groups = tavrin_groups(S, name, value, ...) or tavrin_groups(A_rows, A_cols, A_vals, A_cols_lookup, "
    "name, value, ...).";
const char* const layout_usage =
    "The sparse layout takes four arrays: tavrin_groups(A_rows, A_cols, A_vals, A_cols_lookup, ...).";

// The values of a real numeric (not logical) argument, full or sparse
// double, in column order; false for any other.
bool numeric_values(const mxArray* a, std::vector<double>& out)
{
    if (mxIsLogical(a)) return false;
    if (mxIsSparse(a)) {
        if (!mxIsDouble(a) || mxIsComplex(a)) return false;
        const std::uint64_t rows = host_rows(a), cols = host_cols(a);
        // Starts as the full matrix of zeros, so an entry the sparse argument does not store reads
        // as 0. For Candidates that 0 is then refused, being below 1.
        out.assign(static_cast<std::size_t>(rows * cols), 0.0);
        const mwIndex* jc = mxGetJc(a);
        const mwIndex* ir = mxGetIr(a);
        const double* v = mxGetPr(a);
        // Without column pointers there is no entry to copy, and the zeros stand.
        if (jc == nullptr) return true;
        for (std::uint64_t j = 0; j < cols; ++j) {
            // Column j's entries are jc[j] to jc[j + 1] - 1, and each goes to its column-order
            // place: with 2 rows, row 1 of column 3 lands at 3 * 2 + 1 = 7.
            for (mwIndex q = jc[j]; q < jc[j + 1]; ++q) out[static_cast<std::size_t>(j * rows + ir[q])] = v[q];
        }
        return true;
    }
    return host_real_numeric_to_doubles(a, out);
}

// A numeric scalar option, or fails with invalidOption and message.
double scalar_option(const host_entry& entry, const mxArray* a, const char* message, bool logical_too = false)
{
    double v = 0.0;
    if (!host_real_scalar(a, &v, true, logical_too)) entry.fail("invalidOption", message);
    return v;
}

// The options: each given one read, then the first out of range refused
// with its rule.
group_options read_options(const host_entry& entry)
{
    // An option that is not given keeps the value group_options starts with.
    group_options o;
    char message[160];
    // Formats into the one shared buffer and returns it, so a message holds only until the next
    // call. Index k serves both tables because keys was filled in the order of group_option_table.
    auto rule_message = [&](int k) {
        std::snprintf(message, sizeof message, "%s %s.", table.keys[static_cast<std::size_t>(k)].c_str(),
                      group_option_table[k].rule->text);
        return message;
    };
    for (int k = 0; k < group_option_count; ++k) {
        // The message is an argument, so it is formatted for each given option before its value is
        // known to be good. The table's member pointer selects the field of o to fill.
        if (const mxArray* a = entry.argument(IN_GROUP + k)) o.*group_option_table[k].field = scalar_option(entry, a, rule_message(k));
    }
    if (const mxArray* a = entry.argument(IN_VERBOSE)) {
        const double v = scalar_option(entry, a, "Verbose must be true or false.", true);
        // NaN equals neither 0 nor 1 and is refused too.
        if (!(v == 0 || v == 1)) entry.fail("invalidOption", "Verbose must be true or false.");
        o.verbose = v == 1;
    }
    // Ranges wait until every option has been read, so a wrong type is reported ahead of a wrong
    // range: with MaxGroups out of range and Verbose = 2, the error is about Verbose. Options not
    // given are skipped.
    for (int k = 0; k < group_option_count; ++k) {
        if (entry.argument(IN_GROUP + k) != nullptr && !rule_holds(*group_option_table[k].rule, o.*group_option_table[k].field))
            entry.fail("invalidOption", rule_message(k));
    }
    return o;
}

// The candidates' scene and model samples, 0-based (empty when none are
// given).
void read_candidates(const host_entry& entry, std::int32_t n, std::vector<sample_index>& scene,
                     std::vector<sample_index>& model)
{
    const mxArray* a = entry.argument(IN_CANDIDATES);
    if (a == nullptr) return;
    char message[160];
    std::snprintf(message, sizeof message,
                  "Candidates must be a 2-by-N matrix of sample numbers (positive whole numbers), N = %d.", n);
    // [] (of any numeric class): none. The shape first, so that no other
    // size is ever read in full.
    const bool empty = host_numel(a) == 0 && mxIsNumeric(a);
    if (empty) return;
    // n is the order of S or the length of the lookup, so there must be one column for each match.
    if (host_rows(a) != 2 || host_cols(a) != static_cast<std::uint64_t>(n)) entry.fail("invalidCandidates", message);
    std::vector<double> v;
    if (!numeric_values(a, v)) entry.fail("invalidCandidates", message);
    for (double c : v) {
        // Written as a negated conjunction so that NaN, which fails c >= 1, is refused. Inf passes
        // the floor test but not the last one; 9.2e18 lies just below 2^63 (about 9.223e18), the
        // end of the signed 64-bit range.
        if (!(c >= 1 && c == std::floor(c) && c < 9.2e18)) entry.fail("invalidCandidates", message);
    }
    for (std::int32_t k = 0; k < n; ++k) {
        // Column k holds the scene sample first and the model sample second. Candidates [3 5; 7 2]
        // arrive as 3, 7, 5, 2 and give scene 2, 4 and model 6, 1.
        scene.push_back(static_cast<sample_index>(v[2 * static_cast<std::size_t>(k)]) - 1);
        model.push_back(static_cast<sample_index>(v[2 * static_cast<std::size_t>(k) + 1]) - 1);
    }
}

// The layout's checks that the error messages of the matching layer name.
void check_layout_arguments(const host_entry& entry, std::int32_t* n_out, std::int32_t* nnz_out)
{
    const mxArray* rows = entry.argument(IN_FIRST);
    const mxArray* cols = entry.argument(IN_A_COLS);
    const mxArray* vals = entry.argument(IN_A_VALS);
    const mxArray* lookup = entry.argument(IN_LOOKUP);
    // Classes come first because the loops below read these arrays as int32 through raw pointers.
    // The code after each fail counts on it not returning.
    if (!mxIsInt32(rows) || !mxIsInt32(cols) || !mxIsInt32(lookup) || !host_is_real_double(vals) ||
        mxIsComplex(rows) || mxIsComplex(cols) || mxIsComplex(lookup)) {
        entry.fail("invalidLayout",
                   "A_rows, A_cols and A_cols_lookup must be int32 arrays and A_vals a real, full double array.");
    }
    const std::uint64_t nz = host_numel(rows);
    if (host_numel(cols) != nz || host_numel(vals) != nz) {
        entry.fail("invalidLayout", "A_rows, A_cols and A_vals must have the same number of elements.");
    }
    // The lookup has one element per column, so its length is N. A negative result from
    // narrow_to_int32 is taken to mean that the count does not fit.
    const std::int32_t n = narrow_to_int32(host_numel(lookup));
    const std::int32_t nnz = narrow_to_int32(nz);
    if (n < 0 || nnz < 0) entry.fail("invalidLayout", "The layout must have fewer than 2^31 entries and columns.");
    const std::int32_t* r = host_int32s(rows);
    const std::int32_t* c = host_int32s(cols);
    for (std::int32_t q = 0; q < nnz; ++q) {
        // Indices are 0-based here, unlike the other arguments: with N = 4, 0 to 3 pass and 4 is
        // refused.
        if (r[q] < 0 || r[q] >= n || c[q] < 0 || c[q] >= n) {
            entry.fail("invalidLayout",
                       "The layout's row and column indices must lie in 0..N-1, N = numel(A_cols_lookup).");
        }
    }
    const std::int32_t* l = host_int32s(lookup);
    for (std::int32_t j = 0; j < n; ++j) {
        // nnz itself is allowed: it is the position just past the last entry.
        if (l[j] < 0 || l[j] > nnz) entry.fail("invalidLayout", "A_cols_lookup must hold positions in 0..nnz.");
    }
    *n_out = n;
    *nnz_out = nnz;
}


// Handed to the core through group_report, whose context pointer is null here and ignored.
void print_line(void*, const char* text) { host_print("tavrin_groups: %s\n", text); }


}  // namespace

// Works in two stages: the arguments are checked and make_S is called first, then the body given
// to host_end_call converts a sparse S, runs the core and builds the results. That body reads S,
// the options and the candidates by reference, so they must all outlive it.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Started ahead of everything else, so time_total includes the argument checks and the time
    // spent in make_S.
    const auto t_total = std::chrono::steady_clock::now();
    host_entry entry("tavrin_groups", nlhs, plhs, nrhs, prhs);
    // prhs[0] is read on the next line, before take_positional has counted the arguments.
    if (nrhs < 1) entry.fail("usage", usage);
    // The class of the first argument alone picks the form: int32 means the four layout arrays,
    // and anything else is treated as S or a handle.
    const bool layout_form = mxIsInt32(prhs[0]);
    if (layout_form) {
        entry.take_positional(4, 4, table.names.data(), static_cast<int>(table.names.size()), layout_usage);
    } else {
        entry.take_positional(1, 1, table.names.data(), static_cast<int>(table.names.size()), usage);
    }
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    // make_S: its result is this call's own.
    const mxArray* S = layout_form ? nullptr : entry.argument(IN_FIRST);
    mxArray* made = nullptr;
    double time_payoff = 0;
    if (S != nullptr && host_is_function_handle(S)) {
        const auto t = std::chrono::steady_clock::now();
        // From here on the result stands in for S and passes the same checks as a given matrix.
        made = host_call_handle(S);
        time_payoff = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
        S = made;
    }
    // Holds made by reference and destroys it when the scope is left, by an exception as well,
    // which is why it precedes the checks. For an S passed by the caller made stays null and
    // nothing is destroyed.
    struct release_made {
        mxArray*& a;
        ~release_made()
        {
            if (a != nullptr) mxDestroyArray(a);
        }
    } release{made};

    std::int32_t n = 0;
    // Set only in the layout form; a sparse S gets its entry count from the conversion instead.
    std::int32_t nnz = 0;
    if (layout_form) {
        check_layout_arguments(entry, &n, &nnz);
    } else {
        if (S == nullptr || !mxIsDouble(S) || mxIsComplex(S) || host_rows(S) != host_cols(S)) {
            entry.fail("invalidS", "S must be a real, square double matrix (the payoff of pairloom).");
        }
        n = narrow_to_int32(host_rows(S));
        if (n < 0) entry.fail("invalidS", "S must have fewer than 2^31 rows.");
    }
    // The candidates need n, so this follows the checks of S. A bad option is therefore reported
    // only after make_S has run.
    const group_options opts = read_options(entry);
    std::vector<sample_index> scene, model;
    read_candidates(entry, n, scene, model);
    if (made != nullptr && opts.verbose) {
        host_print("tavrin_groups: payoff %d-by-%d built in %.1f ms\n", n, n, 1e3 * time_payoff);
    }

    // Borrows the two vectors, which must stay unchanged while the core runs; null pointers stand
    // for no candidates.
    const group_candidates candidates{scene.empty() ? nullptr : scene.data(), model.empty() ? nullptr : model.data()};
    // Indexed by the numeric value of found.stop further down, so the order must match that enum.
    static const char* const stop_names[] = {"MaxGroups", "MinSize", "empty"};
    const group_report report{print_line, nullptr, stop_names};
    mxArray* outputs[OUT_COUNT] = {};
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the groups' work space does not fit.",
                  [&](stop_poll* poll) {
        group_extraction found;
        group_fault fault = group_fault::none;
        if (layout_form) {
            fault = extract_sparse_groups(host_int32s(entry.argument(IN_FIRST)), host_int32s(entry.argument(IN_A_COLS)),
                                          mxGetPr(entry.argument(IN_A_VALS)), host_int32s(entry.argument(IN_LOOKUP)),
                                          n, nnz, candidates, opts, report, poll, &found);
        } else if (mxIsSparse(S)) {
            const std::int64_t stored = mxGetJc(S) != nullptr ? static_cast<std::int64_t>(mxGetJc(S)[n]) : 0;
            // The structure is checked before the conversion follows the column pointers and row
            // indices. The null test comes first and spares check_csc a null pointer.
            if (mxGetJc(S) == nullptr ||
                check_csc(mxGetJc(S), mxGetIr(S), n, static_cast<std::int64_t>(mxGetNzmax(S))) != csc_fault::none) {
                return host_failure("invalidS", "S must be a well-formed sparse matrix.");
            }
            (void)stored;
            // Owns the converted arrays, so it must live until extract_sparse_groups has returned.
            layout_blocks layout;
            layout.lookup.resize(static_cast<std::size_t>(n));
            const sparse_build_result built = csc_payoff_layout(mxGetJc(S), mxGetIr(S), mxGetPr(S), n, 0.0,
                                                                sparse_layout_sink{make_layout_blocks, &layout}, poll);
            if (built.status == sparse_build_status::stopped) return host_done();
            // A declined build joins the path of a failed allocation.
            if (built.status == sparse_build_status::declined) throw std::bad_alloc();
            if (built.status == sparse_build_status::too_many_entries) {
                return host_failure("tooManyEntries", "S stores more than 2^31 - 1 entries.");
            }
            // The cast fits, since a build with more than 2^31 - 1 entries has already returned
            // above.
            fault = extract_sparse_groups(layout.rows.get(), layout.cols.get(), layout.vals.get(),
                                          layout.lookup.data(), n, static_cast<std::int32_t>(built.entries),
                                          candidates, opts, report, poll, &found);
        } else {
            // Not even make_S's result is cleared in place: Octave's result
            // of a handle such as @() S shares its data with the S the
            // handle holds, which the caller may still use.
            fault = extract_dense_groups(mxGetPr(S), false, n, candidates, opts, report, poll, &found);
        }
        // Tested before the fault, so a stopped run ends as stopped whatever the core returned,
        // and no partial groups are handed out.
        if (poll->stopped) return host_done();
        switch (fault) {
        case group_fault::none: break;
        case group_fault::non_finite:
            return host_failure("nonFinite",
                                "The payoff of a group is NaN or Inf: S holds NaN or Inf entries among its matches.");
        case group_fault::ungrouped_entries:
            return host_failure("ungroupedEntries", layout_ungrouped_message);
        default:
            return host_failure("invalidLayout",
                                "The layout's row and column indices must lie in 0..N-1, N = numel(A_cols_lookup).");
        }

        static const char* const group_fields[] = {"matches", "pop", "payoff", "iters", "err", "start"};
        // With no group found this is a 0-by-1 struct array and the loop does not run.
        host_struct groups(found.groups.size(), 1, group_fields, 6);
        for (std::size_t k = 0; k < found.groups.size(); ++k) {
            const group_found& g = found.groups[k];
            std::vector<double> matches(g.matches.begin(), g.matches.end());
            // Back to the host's 1-based numbers: matches 0 and 3 become 1 and 4.
            for (double& m : matches) m += 1;
            groups.set_row(k, "matches", matches);
            groups.set_row(k, "pop", g.pop);
            groups.set_double(k, "payoff", g.payoff);
            groups.set_double(k, "iters", g.iters);
            groups.set_double(k, "err", g.err);
            // A negative start means there is none and becomes NaN; start 0 becomes 1.
            groups.set_double(k, "start", g.start >= 0 ? g.start + 1.0 : NAN);
        }
        static const char* const info_fields[] = {"stop", "remaining", "time_solver", "time_payoff", "time_total"};
        host_struct info(1, 1, info_fields, 5);
        info.set_string(0, "stop", stop_names[static_cast<int>(found.stop)]);
        std::vector<double> remaining(found.remaining.begin(), found.remaining.end());
        for (double& m : remaining) m += 1;
        info.set_row(0, "remaining", remaining);
        info.set_double(0, "time_solver", found.time_solver);
        info.set_double(0, "time_payoff", time_payoff);
        info.set_double(0, "time_total",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t_total).count());
        // Handed over only once both structs are complete, so an earlier return leaves the outputs
        // null.
        outputs[OUT_GROUPS] = groups.release();
        outputs[OUT_INFO] = info.release();
        return host_done();
    });
}
