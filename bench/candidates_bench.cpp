// find_candidates at scale: nS = nM = 10^5 descriptors of D = 33 (the
// model a noisy shuffle of the scene), k = 1..3, plain and with the ratio
// and mutual tests, on TAVRIN_THREADS threads (default every core). Prints
// each run's time and peak memory (the rise of the process's peak resident
// size, VmHWM, reset before each run) against the targets, and how many
// model samples found their twin. Arguments: [nS [nM]] for other sizes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "match/candidates.h"

namespace {

// The process's peak resident size in bytes (VmHWM), or -1.
double peak_resident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return 1024.0 * std::strtod(line.c_str() + 6, nullptr);
    }
    return -1;
}

double resident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return 1024.0 * std::strtod(line.c_str() + 6, nullptr);
    }
    return -1;
}

// Lowers VmHWM to the present resident size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t nS = argc > 1 ? std::atoll(argv[1]) : 100000;
    const std::int64_t nM = argc > 2 ? std::atoll(argv[2]) : nS;
    const int D = 33;
    const int threads = parse_thread_count(std::getenv("TAVRIN_THREADS"));
    if (threads < 1) {
        std::fprintf(stderr, "TAVRIN_THREADS must be a whole number from 1 to %d\n", max_threads);
        return 1;
    }

    std::mt19937_64 random(1);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> S(static_cast<std::size_t>(D * nS));
    std::vector<double> M(static_cast<std::size_t>(D * nM));
    std::vector<std::int64_t> twin(static_cast<std::size_t>(nM));
    for (double& v : S) v = normal(random);
    for (std::int64_t m = 0; m < nM; ++m) {
        twin[m] = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(nS));
        for (int i = 0; i < D; ++i) M[m * D + i] = S[twin[m] * D + i] + 0.05 * normal(random);
    }
    std::printf("candidates: nS = %lld, nM = %lld, D = %d, %d threads; inputs %.0f MB\n",
                static_cast<long long>(nS), static_cast<long long>(nM), D, threads,
                8.0 * D * (nS + nM) / 1e6);
    std::printf("%-28s %9s %8s %11s %8s %10s\n", "case", "time (s)", "target", "peak (MB)", "target",
                "twins found");

    struct run {
        const char* name;
        std::int64_t k;
        bool mutual;
        double ratio;
    };
    const run runs[] = {
        {"k = 1", 1, false, 1.0},      {"k = 2", 2, false, 1.0},           {"k = 3", 3, false, 1.0},
        {"k = 1, Ratio 0.8", 1, false, 0.8}, {"k = 3, Mutual", 3, true, 1.0},
    };
    bool all_met = true;
    for (const run& r : runs) {
        candidate_options o;
        o.k = r.k;
        o.mutual = r.mutual;
        o.ratio = r.ratio;
        reset_peak();
        const double before = resident();
        const auto t0 = std::chrono::steady_clock::now();
        std::int64_t count = 0;
        std::int64_t found = 0;
        {
            // The outputs are the caller's, counted with the call's memory.
            const std::size_t room = static_cast<std::size_t>(r.k * nM);
            std::vector<std::int64_t> scene(room), model(room);
            std::vector<double> dist(room);
            count = find_candidates(S.data(), nS, M.data(), nM, D, o, scene.data(), model.data(), dist.data(),
                                    threads);
            for (std::int64_t p = 0; p < count; ++p) found += scene[p] == twin[model[p]];
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double peak = std::max(0.0, peak_resident() - before);
        const bool met = seconds <= 10.0 && peak <= 1e9;
        all_met = all_met && met;
        std::printf("%-28s %9.2f %8s %11.1f %8s %10lld%s\n", r.name, seconds, "<= 10", peak / 1e6, "<= 1000",
                    static_cast<long long>(found), met ? "" : "  (misses its target)");
        (void)count;
    }
    std::printf("candidates: %s\n", all_met ? "every run within its targets" : "some runs miss their targets");
    return 0;
}
