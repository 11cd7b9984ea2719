// The registration from candidates (run_match) on a problem file written
// by bench/registration_timing.py, timed by stage: the median of R runs
// of each stage's seconds, and a fingerprint of the answer (status,
// selection, pose and groups as exact bits) to compare two builds.
//
//   match_timing FILE [threads] [reps] [verbose]
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "match/registration.h"

namespace {

// Reads a whole problem into memory, solves it several times with the same input and prints the
// median of each stage beside hashes of the last run's answer. The hashes are chained through mix,
// where each value is folded into the state left by the ones before, so the order of the values
// counts as well as their content. Doubles enter by their bit patterns, so a difference in the
// last digit shows.
std::uint64_t mix(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t bits(double v)
{
    // Copying the bytes is the defined way to read a double's representation. It tells 0.0 from
    // -0.0, which compare equal.
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

double median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's runs keep their order. An even count gives the upper of
    // the two middle values: 4 runs take index 2. The list must not be empty.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print_line(void*, const char* text) { std::printf("  %s\n", text); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: match_timing FILE [threads] [reps] [verbose]\n");
        return 2;
    }
    const int threads = argc > 2 ? std::atoi(argv[2]) : 1;
    const int reps = argc > 3 ? std::atoi(argv[3]) : 5;
    const bool verbose = argc > 4 && std::atoi(argv[4]) != 0;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 1;
    std::int64_t head[3];
    if (std::fread(head, sizeof head, 1, f) != 1) return 1;
    // The file holds three 64-bit counts, then 3 * nS and 3 * nM doubles, then two lists of N
    // 64-bit indices, with no padding and in the machine's byte order. A short read of any part
    // ends the program with 1.
    const std::int64_t nS = head[0], nM = head[1], N = head[2];
    std::vector<double> P(static_cast<std::size_t>(3 * nS)), Q(static_cast<std::size_t>(3 * nM));
    std::vector<std::int64_t> scene(static_cast<std::size_t>(N)), model(static_cast<std::size_t>(N));
    if (std::fread(P.data(), sizeof(double), P.size(), f) != P.size() ||
        std::fread(Q.data(), sizeof(double), Q.size(), f) != Q.size() ||
        std::fread(scene.data(), sizeof(std::int64_t), scene.size(), f) != scene.size() ||
        std::fread(model.data(), sizeof(std::int64_t), model.size(), f) != model.size())
        return 1;
    std::fclose(f);
    match_input in;
    // The input is handed over as bare pointers, so the four vectors must stay alive and unresized
    // until the last run.
    in.points = {P.data(), Q.data(), nS, nM, 3};
    in.candidates = {scene.data(), model.data(), N};
    match_options o;
    o.verbose = verbose;
    const match_report report{print_line, nullptr};
    std::vector<double> prepare, payoff, solver, groups, pose, refine, total;
    match_result r;
    for (int k = 0; k < reps; ++k) {
        // Starts from an empty result, so nothing of the previous run can reach the next or the
        // hashes.
        r = match_result{};
        if (run_match(in, o, &r, threads, nullptr, report) != match_fault::none) {
            std::printf("fault\n");
            return 1;
        }
        const match_timings& t = r.timings;
        prepare.push_back(t.prepare);
        payoff.push_back(t.payoff);
        solver.push_back(t.solver);
        groups.push_back(t.groups);
        pose.push_back(t.pose);
        refine.push_back(t.refine);
        total.push_back(t.total);
        // Only the first run prints its progress; the later ones are timed without that output.
        o.verbose = false;
    }
    std::uint64_t h = 0;
    h = mix(h, static_cast<std::uint64_t>(r.status));
    for (match_index k : r.selected) h = mix(h, static_cast<std::uint64_t>(k));
    for (double v : r.pose.R) h = mix(h, bits(v));
    for (double v : r.pose.t) h = mix(h, bits(v));
    // hm covers only the groups' matches and gathered values, while hg also takes pop and payoff.
    // If hg differs between two builds and hm agrees, the groups have the same members but
    // different numbers.
    std::uint64_t hg = 0, hm = 0;
    for (const match_group_result& g : r.groups) {
        for (match_index k : g.matches) hm = mix(hm, static_cast<std::uint64_t>(k));
        hm = mix(hm, static_cast<std::uint64_t>(g.gathered));
        for (match_index k : g.matches) hg = mix(hg, static_cast<std::uint64_t>(k));
        for (double v : g.pop) hg = mix(hg, bits(v));
        hg = mix(hg, bits(g.payoff));
        hg = mix(hg, static_cast<std::uint64_t>(g.gathered));
    }
    // Each median is taken on its own, so the stages need not add up to the total.
    std::printf("N %lld, %d threads, median of %d: total %.2f ms = prepare %.2f + payoff %.2f + solver %.2f + "
                "groups %.2f + pose %.2f + refine %.2f\n",
                static_cast<long long>(N), threads, reps, 1e3 * median(total), 1e3 * median(prepare),
                1e3 * median(payoff), 1e3 * median(solver), 1e3 * median(groups), 1e3 * median(pose),
                1e3 * median(refine));
    std::printf("  %s, %zu selected, %zu groups; answer %016" PRIx64 ", groups %016" PRIx64
                " (their matches %016" PRIx64 ")\n",
                match_status_name(r.status), r.selected.size(), r.groups.size(), h, hg, hm);
    return 0;
}
