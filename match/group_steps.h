// The registration's own step loop of the infection-immunization dynamics
// on a sparse payoff layout (sparse/payoff_layout.h): the step rule of
// dynamics/step_rule.h, with steps that cost the support and one column
// rather than every strategy.
//
// The payoff vector is held as alpha * z: a step scales alpha and adds
// its column to z, so the strategies off the column are not visited. The
// highest payoff is kept as z's largest entry (lowest index among equals,
// NaN never taken), updated from the column and found again by a pass over
// z only when a step lowers the entry that held it. The equilibrium error
// is summed over every strategy only when a bound from the support and the
// highest payoff says the run may stop. The doubles follow the step rule
// but are rounded along another path than run_sparse_dynamics's, so runs
// may differ from its runs in their last bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/stop_poll.h"
#include "sparse/payoff_layout.h"

// z's largest entry (the lowest index among equals, NaN never taken; -1
// when none) through each block of 64 entries' own best, kept as entries
// change: a block whose best entry drops is looked at again once the
// step's changes are in.
class block_best {
public:
    // Every block's best from z.
    void reset(const std::vector<double>& z)
    {
        const std::size_t blocks = (z.size() + block - 1) / block;
        best_.assign(blocks, -1);
        dirty_.assign(blocks, 0);
        marked_.clear();
        for (std::size_t b = 0; b < blocks; ++b) best_[b] = scan(z, b);
    }

    // After z[row] changed from before.
    void update(const std::vector<double>& z, std::int32_t row, double before)
    {
        const std::size_t b = static_cast<std::size_t>(row) / block;
        if (dirty_[b]) return;
        const std::int32_t at = best_[b];
        const double v = z[static_cast<std::size_t>(row)];
        if (at == row) {
            if (!(v >= before)) {
                dirty_[b] = 1;
                marked_.push_back(b);
            }
        } else if (at < 0 ? v == v : (v > z[static_cast<std::size_t>(at)] ||
                                      (v == z[static_cast<std::size_t>(at)] && row < at))) {
            best_[b] = row;
        }
    }

    // The blocks marked by update looked at again.
    void settle(const std::vector<double>& z)
    {
        for (std::size_t b : marked_) {
            best_[b] = scan(z, b);
            dirty_[b] = 0;
        }
        marked_.clear();
    }

    // z's largest entry, from the blocks' bests (settled).
    std::int32_t highest(const std::vector<double>& z) const
    {
        std::int32_t at = -1;
        double best = -std::numeric_limits<double>::infinity();
        for (std::int32_t k : best_) {
            if (k >= 0 && z[static_cast<std::size_t>(k)] > best) {
                best = z[static_cast<std::size_t>(k)];
                at = k;
            }
        }
        return at;
    }

    std::size_t blocks() const { return best_.size(); }

    // The lowest index of z's largest entry in from..to-1 (NaN never
    // taken), -1 when none.
    static std::int32_t best_in(const std::vector<double>& z, std::size_t from, std::size_t to)
    {
        std::int32_t at = -1;
        double best = -std::numeric_limits<double>::infinity();
        for (std::size_t k = from; k < to; ++k) {
            if (z[k] > best) {
                best = z[k];
                at = static_cast<std::int32_t>(k);
            }
        }
        return at;
    }

private:
    static constexpr std::size_t block = 64;

    static std::int32_t scan(const std::vector<double>& z, std::size_t b)
    {
        return best_in(z, b * block, std::min(z.size(), (b + 1) * block));
    }

    std::vector<std::int32_t> best_;
    std::vector<char> dirty_;
    std::vector<std::size_t> marked_;
};

// What a run reuses from run to run: n doubles of z, the support list,
// the blocks of z's largest entry.
struct group_step_scratch {
    std::vector<double> z;
    std::vector<std::int32_t> support, next;
    block_best blocks;
};

// Runs the dynamics from vertex b of the layout (rows and vals of its nnz
// entries, runs[j] the run of column j as find_column_run finds it, n
// columns, checked by the caller) until the error
// falls below toll*toll or max_iters steps are taken. x: n doubles, all
// +0.0 on entry; holds the final population. *iters, *err as
// run_sparse_dynamics gives them; chosen gets b and every strategy a step
// is taken on. alive (n flags, or null: all): the strategies not removed;
// a removed one's row and column count as 0 (as where the layout's entries
// are cleared). poll: asked every few milliseconds of work.
void run_group_steps(const std::int32_t* rows, const double* vals, const column_run* runs, std::int32_t nnz,
                     const char* alive, std::int32_t b, double* x, std::int32_t n, double toll,
                     std::int32_t max_iters, double* iters, double* err,
                     std::vector<std::int32_t>* chosen, group_step_scratch* scratch, stop_poll* poll);
