// The sparse builder's test of which payoffs it stores: stored_payoff's
// shortcuts decide every exponent as layout_keeps decides its payoff
// kernel(e), on both sides of each shortcut's bound and of exp's underflow.
#include <gtest/gtest.h>

#include "bits.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/keep_rule.h"
#include "payoff/pair_rule.h"

namespace {

using test_bits::inf;
using test_bits::nan;

// Exponents at and next to x, and x +- 1 and +- 2.
void near(double x, std::vector<double>* e)
{
    if (!std::isfinite(x)) return;
    for (const double at : {x - 2, x - 1, x, x + 1, x + 2}) {
        double below = at, above = at;
        for (int k = 0; k < 4; ++k) {
            below = std::nextafter(below, -inf);
            above = std::nextafter(above, inf);
            e->push_back(below);
            e->push_back(above);
        }
        e->push_back(at);
    }
}

TEST(StoredPayoff, AgreesWithTheLayoutRuleOnEveryExponent)
{
    const double thresholds[] = {0.0,   -0.0, -1.0, 0x1p-1074, 0x1p-1022, 1e-300, 1e-6, 0.5, 1.0,
                                 2.0,   1e300, std::numeric_limits<double>::max(), inf, -inf, nan};
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> spread(-800.0, 800.0);
    for (const double threshold : thresholds) {
        std::vector<double> e = {nan, inf, -inf, 0.0, -0.0, -745.1332191019411, -745.1332191019412,
                                 -708.3964185322641, 709.782712893384, 709.782712893385};
        near(std::log(threshold), &e);
        near(-740, &e);
        near(-750, &e);
        for (int k = 0; k < 2000; ++k) e.push_back(spread(rng));
        const pair_rule::stored_payoff rule(threshold);
        for (const double x : e) {
            EXPECT_EQ(rule.keeps(x), layout_keeps(pair_rule::kernel(x), threshold))
                << std::hexfloat << "exponent " << x << ", threshold " << threshold;
        }
    }
}

}  // namespace
