// The two registration pipelines on plain arrays, without a host: run_match
// on candidates and register_points on points alone, over a table of small
// problems with known poses; their faults; the option table they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "match/match_faults.h"
#include "match/match_options.h"
#include "match/point_registration.h"
#include "match/registration.h"

namespace {

// P = R Q + t: the true pose of a problem, R column-major.
struct known_pose {
    int d;
    double R[9];
    double t[3];
};

known_pose rotation3(double a, double b, double c, double tx, double ty, double tz)
{
    // Rz(a) * Ry(b) * Rx(c), column-major.
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const double rows[3][3] = {{ca * cb, ca * sb * sc - sa * cc, ca * sb * cc + sa * sc},
                               {sa * cb, sa * sb * sc + ca * cc, sa * sb * cc - ca * sc},
                               {-sb, cb * sc, cb * cc}};
    known_pose p{3, {}, {tx, ty, tz}};
    for (int r = 0; r < 3; ++r)
        for (int c2 = 0; c2 < 3; ++c2) p.R[r + 3 * c2] = rows[r][c2];
    return p;
}

known_pose rotation2(double a, double tx, double ty)
{
    return {2, {std::cos(a), std::sin(a), -std::sin(a), std::cos(a)}, {tx, ty}};
}

// A registration problem: nS scene samples in a unit box (times scale,
// plus shift), the model the first nM of them moved by the inverse of
// the pose (so that the pose moves it back), with noise; candidates: each
// model sample's own scene sample, and `wrong` others drawn at random.
struct problem {
    std::vector<double> P, Q;
    std::int64_t nS = 0, nM = 0;
    int d = 3;
    std::vector<sample_index> scene, model;
    known_pose truth;
};

problem make_problem(const known_pose& truth, std::int64_t nS, std::int64_t nM, int wrong, double scale,
                     double shift, double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    problem p;
    p.d = truth.d;
    p.nS = nS;
    p.nM = nM;
    p.truth = truth;
    const int d = truth.d;
    p.P.resize(static_cast<std::size_t>(nS * d));
    p.Q.resize(static_cast<std::size_t>(nM * d));
    for (std::int64_t i = 0; i < nS; ++i)
        for (int k = 0; k < d; ++k) p.P[static_cast<std::size_t>(i + k * nS)] = shift + scale * unit(rng);
    // Q = R' (P - t) + noise, t and noise scaled with the data.
    for (std::int64_t i = 0; i < nM; ++i) {
        for (int r = 0; r < d; ++r) {
            double v = 0.0;
            for (int c = 0; c < d; ++c)
                v += truth.R[c + r * d] * (p.P[static_cast<std::size_t>(i + c * nS)] - scale * truth.t[c]);
            p.Q[static_cast<std::size_t>(i + r * nM)] = v + scale * noise * gauss(rng);
        }
    }
    std::uniform_int_distribution<std::int64_t> pick(0, nS - 1);
    for (std::int64_t m = 0; m < nM; ++m) {
        p.scene.push_back(m);
        p.model.push_back(m);
        for (int w = 0; w < wrong; ++w) {
            std::int64_t s = pick(rng);
            if (s == m) s = (s + 1) % nS;
            p.scene.push_back(s);
            p.model.push_back(m);
        }
    }
    return p;
}

match_input input_of(const problem& p)
{
    match_input in;
    in.points.P = p.P.data();
    in.points.Q = p.Q.data();
    in.points.nS = p.nS;
    in.points.nM = p.nM;
    in.points.d = p.d;
    in.candidates = {p.scene.data(), p.model.data(), static_cast<std::int64_t>(p.scene.size())};
    return in;
}

// The angle between the found rotation and the true one, in radians.
double rotation_error(const rigid_pose& found, const known_pose& truth)
{
    const int d = truth.d;
    double trace = 0.0;
    for (int r = 0; r < d; ++r)
        for (int c = 0; c < d; ++c) trace += found.R[r + c * d] * truth.R[r + c * d];
    const double cosine = d == 3 ? (trace - 1.0) / 2.0 : trace / 2.0;
    return std::acos(std::max(-1.0, std::min(1.0, cosine)));
}

struct pose_case {
    const char* name;
    known_pose truth;
    std::int64_t nS, nM;
    int wrong;
    double scale, shift, noise;
    match_layout layout;
};

void PrintTo(const pose_case& c, std::ostream* os) { *os << c.name; }

class KnownPose : public testing::TestWithParam<pose_case> {};

// Every problem: status ok, the pose within 1e-3 rad and moving each
// model sample onto its own, and every selected match correct
// (its candidate pairs a model sample with its own scene sample).
TEST_P(KnownPose, RunMatchFindsThePoseAndOnlyCorrectMatches)
{
    const pose_case& c = GetParam();
    const problem p = make_problem(c.truth, c.nS, c.nM, c.wrong, c.scale, c.shift, c.noise, 7);
    match_options o;
    o.layout = c.layout;
    match_result r;
    ASSERT_EQ(check_match_options(o), nullptr);
    ASSERT_EQ(run_match(input_of(p), o, &r), match_fault::none);
    ASSERT_EQ(r.status, match_status::ok) << r.message;
    ASSERT_TRUE(r.has_pose);
    EXPECT_LT(rotation_error(r.pose, c.truth), 1e-3);
    // The pose moves every model sample within the noise of its own scene
    // sample (far from the origin the translation alone says little).
    for (std::int64_t m = 0; m < c.nM; ++m) {
        double moved[3];
        move_point(r.pose, p.Q.data() + m, c.nM, moved);
        double e = 0.0;
        for (int k = 0; k < c.truth.d; ++k) e = std::max(e, std::fabs(moved[k] - p.P[static_cast<std::size_t>(m + k * c.nS)]));
        ASSERT_LT(e, 0.02 * c.scale) << m;
    }
    EXPECT_GE(static_cast<double>(r.selected.size()), 0.9 * static_cast<double>(c.nM));
    for (match_index k : r.selected) EXPECT_EQ(p.scene[static_cast<std::size_t>(k)], p.model[static_cast<std::size_t>(k)]);
    EXPECT_EQ(r.params.layout, c.layout == match_layout::sparse ? match_layout::sparse : match_layout::dense);
    EXPECT_FALSE(r.groups.empty());
}

const pose_case pose_cases[] = {
    {"turned_3d", rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 300, 150, 2, 1.0, 0.0, 0.002, match_layout::automatic},
    {"turned_3d_sparse", rotation3(-1.1, 0.5, 0.9, -0.2, 0.4, 0.1), 300, 150, 2, 1.0, 0.0, 0.002,
     match_layout::sparse},
    {"small_units", rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 300, 150, 2, 1e-3, 0.0, 0.002,
     match_layout::automatic},
    {"far_from_origin", rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 300, 150, 2, 1.0, 1e6, 0.002,
     match_layout::automatic},
    {"half_turn_3d", rotation3(3.0, 0.0, 0.1, 0.0, 0.0, 0.0), 200, 120, 3, 1.0, 0.0, 0.0, match_layout::dense},
    {"plane_2d", rotation2(0.8, 0.5, -0.25), 200, 100, 2, 1.0, 0.0, 0.002, match_layout::automatic},
    // A dozen candidates, every one correct: no pose rivals the answer.
    {"dozen_exact_2d", rotation2(0.3, 1.0, 1.0), 12, 12, 0, 1.0, 0.0, 0.0, match_layout::automatic},
    {"dozen_exact_3d", rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 12, 12, 0, 1.0, 0.0, 0.0, match_layout::automatic},
    {"plane_2d_sparse", rotation2(-2.5, 0.1, 0.1), 200, 100, 2, 1e3, 0.0, 0.002, match_layout::sparse},
};

INSTANTIATE_TEST_SUITE_P(Registration, KnownPose, testing::ValuesIn(pose_cases),
                         [](const testing::TestParamInfo<pose_case>& param) { return std::string(param.param.name); });

// A small scene of a large model: the scene samples are the images of the
// model samples in a corner of its cube (under a tenth of them, at the
// model's density), each with an exact candidate. The pose lays under a
// tenth of the model onto the scene, but every scene sample onto the
// model: it answers.
TEST(Registration, ASmallSceneOfALargeModelAnswers)
{
    const known_pose truth = rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2);
    const problem whole = make_problem(truth, 600, 600, 0, 1.0, 0.0, 0.0, 7);
    problem p = whole;
    std::vector<std::int64_t> rows;
    for (std::int64_t i = 0; i < whole.nS; ++i)
        if (whole.P[static_cast<std::size_t>(i)] < 0.45 && whole.P[static_cast<std::size_t>(i + whole.nS)] < 0.45 &&
            whole.P[static_cast<std::size_t>(i + 2 * whole.nS)] < 0.45)
            rows.push_back(i);
    const std::int64_t n = static_cast<std::int64_t>(rows.size());
    p.nS = n;
    p.P.assign(static_cast<std::size_t>(3 * n), 0.0);
    p.scene.clear();
    p.model.clear();
    for (std::int64_t j = 0; j < n; ++j) {
        for (int k = 0; k < 3; ++k)
            p.P[static_cast<std::size_t>(j + k * n)] =
                whole.P[static_cast<std::size_t>(rows[static_cast<std::size_t>(j)] + k * whole.nS)];
        p.scene.push_back(j);
        p.model.push_back(rows[static_cast<std::size_t>(j)]);
    }
    ASSERT_GE(n, 20);
    ASSERT_LT(10 * n, whole.nM);
    match_result r;
    ASSERT_EQ(run_match(input_of(p), match_options{}, &r), match_fault::none);
    ASSERT_EQ(r.status, match_status::ok) << r.message;
    // (Its refinement on the samples pairs model samples beyond the corner
    // with the scene's nearest ones: the pose stays within a few degrees.)
    EXPECT_LT(rotation_error(r.pose, truth), 0.05);
    EXPECT_EQ(r.selected.size(), static_cast<std::size_t>(n));
    EXPECT_LT(r.fitness, 0.1);
}

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The same doubles for every thread count, and duplicates dropped (the
// first of each kept), the selection in the caller's numbering.
TEST(Registration, SameResultForEveryThreadCountAndDuplicatesDropped)
{
    problem p = make_problem(rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 300, 150, 2, 1.0, 0.0, 0.002, 3);
    match_result one, four;
    ASSERT_EQ(run_match(input_of(p), match_options{}, &one, 1), match_fault::none);
    ASSERT_EQ(run_match(input_of(p), match_options{}, &four, 4), match_fault::none);
    EXPECT_EQ(one.selected, four.selected);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(bits(one.pose.R[k]), bits(four.pose.R[k])) << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(one.pose.t[k]), bits(four.pose.t[k])) << k;
    ASSERT_EQ(one.residuals.size(), four.residuals.size());
    for (std::size_t k = 0; k < one.residuals.size(); ++k) EXPECT_EQ(bits(one.residuals[k]), bits(four.residuals[k]));

    // Every candidate given twice, the copies after the originals: the
    // copies are dropped, and the selection is the same.
    const std::size_t N = p.scene.size();
    for (std::size_t k = 0; k < N; ++k) {
        p.scene.push_back(p.scene[k]);
        p.model.push_back(p.model[k]);
    }
    match_result twice;
    ASSERT_EQ(run_match(input_of(p), match_options{}, &twice), match_fault::none);
    EXPECT_EQ(twice.duplicates, static_cast<std::int64_t>(N));
    EXPECT_EQ(twice.selected, one.selected);
}

// Without a correct candidate no pose stands out: a report, no selection.
TEST(Registration, RandomCandidatesGetNoAnswer)
{
    problem p = make_problem(rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 300, 150, 3, 1.0, 0.0, 0.002, 5);
    std::vector<sample_index> scene, model;
    for (std::size_t k = 0; k < p.scene.size(); ++k) {
        if (p.scene[k] == p.model[k]) continue;
        scene.push_back(p.scene[k]);
        model.push_back(p.model[k]);
    }
    p.scene = scene;
    p.model = model;
    match_result r;
    ASSERT_EQ(run_match(input_of(p), match_options{}, &r), match_fault::none);
    EXPECT_NE(r.status, match_status::ok) << r.message;
    EXPECT_TRUE(r.selected.empty());
}

// Poses judged by how they fit: small problems whose candidates hold
// two coherent sets of matches, each a pose, with a known answer.
//
//   symmetric: the scene is symmetric under a half turn about z, half the
//     model samples have a candidate to their own scene sample and the
//     other half one to its mirror: two poses gather as many matches and
//     lay every model sample onto the scene, so the answer is weak and the
//     rivals hold both;
//   decoy: a wavy sheet, the model a third of it (a low overlap), correct
//     candidates for a third of the model samples and, for half of them,
//     candidates to scene points set where a pose turned 40 degrees puts
//     them: that pose gathers more matches, the true one lays every model
//     sample onto the sheet, so the fit answers;
//   thin decoy: the same with correct candidates for a twelfth of the
//     model samples only: the true pose still fits best, but on too few
//     matches (under six times the count that stands out from chance)
//     where a pose apart gathers more, so the answer is weak.
struct decision_problem {
    problem p;
    known_pose other;  // the second coherent pose
};

known_pose compose(const known_pose& a, const known_pose& b)
{
    // a after b: R = Ra Rb, t = Ra tb + ta.
    known_pose c{3, {}, {}};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) {
            double v = 0.0;
            for (int j = 0; j < 3; ++j) v += a.R[r + 3 * j] * b.R[j + 3 * k];
            c.R[r + 3 * k] = v;
        }
        double v = a.t[r];
        for (int j = 0; j < 3; ++j) v += a.R[r + 3 * j] * b.t[j];
        c.t[r] = v;
    }
    return c;
}

void move_by(const known_pose& pose, const double* x, double* y)
{
    for (int r = 0; r < 3; ++r) y[r] = pose.t[r] + pose.R[r] * x[0] + pose.R[r + 3] * x[1] + pose.R[r + 6] * x[2];
}

// Q = the scene rows `rows` moved by the inverse of truth (rows of a
// column-major nS-by-3 P).
std::vector<double> model_of(const std::vector<double>& P, std::int64_t nS, const std::vector<std::int64_t>& rows,
                             const known_pose& truth)
{
    const std::int64_t nM = static_cast<std::int64_t>(rows.size());
    std::vector<double> Q(static_cast<std::size_t>(3 * nM));
    for (std::int64_t m = 0; m < nM; ++m)
        for (int r = 0; r < 3; ++r) {
            double v = 0.0;
            for (int c = 0; c < 3; ++c)
                v += truth.R[c + r * 3] * (P[static_cast<std::size_t>(rows[static_cast<std::size_t>(m)] + c * nS)] - truth.t[c]);
            Q[static_cast<std::size_t>(m + r * nM)] = v;
        }
    return Q;
}

decision_problem symmetric_problem()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-0.5, 0.5);
    const std::int64_t half = 150, nS = 2 * half;
    decision_problem d;
    problem& p = d.p;
    p.truth = rotation3(0.6, 0.3, -0.4, 0.2, 0.1, -0.2);
    p.nS = p.nM = nS;
    p.P.resize(static_cast<std::size_t>(3 * nS));
    for (std::int64_t i = 0; i < half; ++i) {
        const double x = unit(rng), y = unit(rng), z = 0.3 * unit(rng);
        const double rows[2][3] = {{x, y, z}, {-x, -y, z}};
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) p.P[static_cast<std::size_t>(i + j * half + k * nS)] = rows[j][k];
    }
    std::vector<std::int64_t> rows(static_cast<std::size_t>(nS));
    for (std::int64_t i = 0; i < nS; ++i) rows[static_cast<std::size_t>(i)] = i;
    p.Q = model_of(p.P, nS, rows, p.truth);
    // Even model samples name their own scene sample, odd ones its mirror
    // (odd too: half is even), so that the two sets share no sample.
    for (std::int64_t m = 0; m < nS; ++m) {
        p.scene.push_back(m % 2 == 0 ? m : m < half ? m + half : m - half);
        p.model.push_back(m);
    }
    // The truth, then the half turn about z.
    const known_pose turn = rotation3(3.14159265358979323846, 0.0, 0.0, 0.0, 0.0, 0.0);
    d.other = compose(turn, p.truth);
    return d;
}

// every: one model sample in `every` gets its correct candidate.
decision_problem decoy_problem_of(std::int64_t every)
{
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::int64_t sheet = 900;
    decision_problem d;
    problem& p = d.p;
    p.truth = rotation3(0.5, -0.3, 0.2, 0.2, 0.1, -0.3);
    std::vector<double> X(static_cast<std::size_t>(3 * sheet));
    for (std::int64_t i = 0; i < sheet; ++i) {
        const double x = unit(rng), y = unit(rng);
        X[static_cast<std::size_t>(i)] = x;
        X[static_cast<std::size_t>(i + sheet)] = y;
        X[static_cast<std::size_t>(i + 2 * sheet)] = 0.15 * std::sin(7.0 * x) * std::cos(5.0 * y);
    }
    std::vector<std::int64_t> rows;
    for (std::int64_t i = 0; i < sheet; ++i)
        if (X[static_cast<std::size_t>(i)] < 0.33) rows.push_back(i);
    const std::int64_t nM = static_cast<std::int64_t>(rows.size());
    const std::vector<double> Q = model_of(X, sheet, rows, p.truth);
    // The decoy: the model moved by `other`; half the model samples get a
    // scene point there, off the sheet.
    d.other = compose(rotation3(0.0, 0.7, 0.0, 0.0, 0.0, 0.6), p.truth);
    const std::int64_t decoys = nM / 2;
    p.nS = sheet + decoys;
    p.nM = nM;
    p.Q = Q;
    p.P.resize(static_cast<std::size_t>(3 * p.nS));
    for (int k = 0; k < 3; ++k)
        for (std::int64_t i = 0; i < sheet; ++i)
            p.P[static_cast<std::size_t>(i + k * p.nS)] = X[static_cast<std::size_t>(i + k * sheet)];
    std::uniform_int_distribution<std::int64_t> pick(0, sheet - 1);
    for (std::int64_t m = 0; m < nM; ++m) {
        const double q[3] = {Q[static_cast<std::size_t>(m)], Q[static_cast<std::size_t>(m + nM)],
                             Q[static_cast<std::size_t>(m + 2 * nM)]};
        if (m % every == 0) {
            p.scene.push_back(rows[static_cast<std::size_t>(m)]);
            p.model.push_back(m);
        }
        if (m < decoys) {
            double y[3];
            move_by(d.other, q, y);
            for (int k = 0; k < 3; ++k) p.P[static_cast<std::size_t>(sheet + m + k * p.nS)] = y[k];
            p.scene.push_back(sheet + m);
            p.model.push_back(m);
        }
        p.scene.push_back(pick(rng));
        p.model.push_back(m);
    }
    return d;
}

decision_problem decoy_problem() { return decoy_problem_of(3); }
decision_problem thin_decoy_problem() { return decoy_problem_of(12); }

struct decision_case {
    const char* name;
    decision_problem (*make)();
    match_status status;
    double fitness_other;  // the least fitness of the second pose's rival
};

void PrintTo(const decision_case& c, std::ostream* os) { *os << c.name; }

class PoseDecision : public testing::TestWithParam<decision_case> {};

// The status; the answer's pose (the true one, weak or not) first among
// the rivals, the second pose among the others with at least the fitness
// given; every rival's fit within [0, 1]; an ok answer's pose is the
// true one, and it selects.
TEST_P(PoseDecision, TheFitDecidesAndTheRivalsAreKept)
{
    const decision_case& c = GetParam();
    const decision_problem d = c.make();
    match_result r;
    ASSERT_EQ(run_match(input_of(d.p), match_options{}, &r), match_fault::none);
    EXPECT_EQ(r.status, c.status) << r.message;
    ASSERT_GE(r.rivals.size(), 2u) << r.message;
    const bool first_true = rotation_error(r.rivals[0].pose, d.p.truth) < 1e-3;
    const known_pose& second = first_true ? d.other : d.p.truth;
    if (c.status == match_status::ok) {
        EXPECT_TRUE(first_true);
    }
    EXPECT_TRUE(first_true || rotation_error(r.rivals[0].pose, d.other) < 1e-3);
    // (The second pose, refitted on the points near it, may move a little.)
    bool found = false;
    for (std::size_t k = 1; k < r.rivals.size(); ++k)
        found = found || (rotation_error(r.rivals[k].pose, second) < 0.05 && r.rivals[k].fitness >= c.fitness_other);
    EXPECT_TRUE(found);
    for (const pose_rival& v : r.rivals) {
        EXPECT_GE(v.fitness, 0.0);
        EXPECT_LE(v.fitness, 1.0);
        EXPECT_GE(v.matches, 0);
    }
    if (c.status == match_status::ok) {
        EXPECT_FALSE(r.selected.empty());
        EXPECT_LT(rotation_error(r.pose, d.p.truth), 1e-3);
    } else {
        EXPECT_TRUE(r.selected.empty());
    }
}

const decision_case decision_cases[] = {
    {"symmetric", symmetric_problem, match_status::weak, 0.99},
    {"decoy", decoy_problem, match_status::ok, 0.0},
    {"thin_decoy", thin_decoy_problem, match_status::weak, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Registration, PoseDecision, testing::ValuesIn(decision_cases),
                         [](const testing::TestParamInfo<decision_case>& param) { return std::string(param.param.name); });

// Not rigid: the first group is the selection, without a pose.
TEST(Registration, WithoutPoseTheFirstGroupIsSelected)
{
    const problem p = make_problem(rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 200, 100, 1, 1.0, 0.0, 0.0, 9);
    match_options o;
    o.rigid = 0;
    match_result r;
    ASSERT_EQ(run_match(input_of(p), o, &r), match_fault::none);
    ASSERT_EQ(r.status, match_status::ok);
    EXPECT_FALSE(r.has_pose);
    ASSERT_FALSE(r.groups.empty());
    EXPECT_EQ(r.selected, r.groups[0].matches);
    for (double e : r.residuals) EXPECT_TRUE(std::isnan(e));
}

TEST(Registration, FaultsComeBackAsCodes)
{
    const problem p = make_problem(rotation3(0.4, 0.2, -0.7, 0.3, -0.1, 0.2), 50, 20, 1, 1.0, 0.0, 0.0, 1);
    match_result r;
    match_input in = input_of(p);
    in.points.P = nullptr;
    in.points.Q = nullptr;
    match_options rigid;
    rigid.rigid = 1;
    EXPECT_EQ(run_match(in, rigid, &r), match_fault::no_points);

    // Points of 4 coordinates: no pose.
    const std::vector<double> P4(4 * 10, 1.0), Q4(4 * 10, 1.0);
    const std::vector<sample_index> one = {0};
    match_input four{P4.data(), Q4.data(), 10, 10, 4, nullptr, nullptr, {one.data(), one.data(), 1}};
    EXPECT_EQ(run_match(four, match_options{}, &r), match_fault::pose_dimension);

    // One scene sample, or all of them at one place: no spacing follows.
    match_input single = input_of(p);
    single.points.nS = 1;
    const std::vector<sample_index> zero = {0};
    single.candidates = {zero.data(), zero.data(), 1};
    EXPECT_EQ(run_match(single, match_options{}, &r), match_fault::no_spread_few);
    const std::vector<double> same(3 * 10, 2.0);
    match_input flat{same.data(), same.data(), 10, 10, 3, nullptr, nullptr, {zero.data(), zero.data(), 1}};
    EXPECT_EQ(run_match(flat, match_options{}, &r), match_fault::no_spread_same);
}

// A wavy sheet sampled densely, the model a part of it moved: the points
// alone give the pose.
TEST(PointRegistration, PointsAloneGiveThePose)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::int64_t nS = 6000;
    std::vector<double> P(static_cast<std::size_t>(3 * nS));
    for (std::int64_t i = 0; i < nS; ++i) {
        const double x = unit(rng), y = unit(rng);
        P[static_cast<std::size_t>(i)] = x;
        P[static_cast<std::size_t>(i + nS)] = y;
        P[static_cast<std::size_t>(i + 2 * nS)] = 0.15 * std::sin(7.0 * x) * std::cos(5.0 * y) + 0.05 * x * y;
    }
    const known_pose truth = rotation3(0.5, -0.3, 0.2, 0.2, 0.1, -0.3);
    // The model: the scene's samples with x below 0.7, moved by the inverse.
    std::vector<std::int64_t> rows;
    for (std::int64_t i = 0; i < nS; ++i)
        if (P[static_cast<std::size_t>(i)] < 0.7) rows.push_back(i);
    const std::int64_t nM = static_cast<std::int64_t>(rows.size());
    const std::vector<double> Q = model_of(P, nS, rows, truth);
    point_match_options o;
    o.keypoints = 800;
    ASSERT_EQ(check_options(o, option_stage::points), nullptr);
    point_match_result r;
    match_fault inner = match_fault::none;
    ASSERT_EQ(register_points(P.data(), nS, Q.data(), nM, o, &r, &inner, 2), point_match_fault::none);
    ASSERT_EQ(r.match.status, match_status::ok) << r.match.message;
    EXPECT_LT(rotation_error(r.match.pose, truth), 0.02);
    EXPECT_EQ(r.scene.size(), r.model.size());
    for (sample_index s : r.scene) EXPECT_LT(s, static_cast<sample_index>(r.scene_rows.size()));

    // Too few scene points.
    EXPECT_EQ(register_points(P.data(), 1, Q.data(), nM, o, &r, &inner), point_match_fault::too_few);

    // Every keypoint count from a few hundred to more than the points
    // answers (past the default the descriptors keep its scale).
    for (double keypoints : {300.0, 1800.0}) {
        o.keypoints = keypoints;
        ASSERT_EQ(register_points(P.data(), nS, Q.data(), nM, o, &r, &inner, 2), point_match_fault::none);
        ASSERT_EQ(r.match.status, match_status::ok) << keypoints << ": " << r.match.message;
        EXPECT_LT(rotation_error(r.match.pose, truth), 0.02) << keypoints;
    }
}

// A refusal from the points alone names the setting to change, in each
// host's spelling: the keypoints, and which way.
TEST(PointRegistration, RefusalsNameTheSettingToChange)
{
    const key_spelling octave{true, "'", "', false", "candidate_matches"};
    const key_spelling python{false, "", "=False", "matches"};
    const struct {
        std::int64_t keypoints;
        const char* octave;
        const char* python;
    } cases[] = {
        {200, "give a larger 'Keypoints' (the default is 1500) or a smaller 'Voxel'.",
         "give a larger keypoints (the default is 1500) or a smaller voxel."},
        {9000, "give a smaller 'Keypoints' (the default is 1500) or a larger 'Voxel'.",
         "give a smaller keypoints (the default is 1500) or a larger voxel."},
        {1500, "Another 'Keypoints' (1500 scene keypoints now) or more 'Neighbours' may tell the poses apart.",
         "Another keypoints (1500 scene keypoints now) or more neighbours may tell the poses apart."},
    };
    for (const auto& c : cases) {
        const std::string text = point_refusal_advice(c.keypoints);
        ASSERT_EQ(text[0], ' ');
        const std::string o = spelled(text.c_str(), octave), p = spelled(text.c_str(), python);
        EXPECT_EQ(o.substr(o.size() - std::strlen(c.octave)), c.octave) << o;
        EXPECT_EQ(p.substr(p.size() - std::strlen(c.python)), c.python) << p;
    }
}

// The table: unique names, the hosts' spellings, each rule refusing what
// it should, and the nested group settings with the registration's
// defaults.
TEST(OptionTable, NamesSpellingsAndRules)
{
    std::set<std::string> names;
    for (int k = 0; k < match_option_count; ++k) EXPECT_TRUE(names.insert(match_option_table[k].name).second);
    char key[32];
    host_key("max_groups", true, key, sizeof key);
    EXPECT_STREQ(key, "MaxGroups");
    host_key("normal_radius", false, key, sizeof key);
    EXPECT_STREQ(key, "normal_radius");
    host_key("spacing", true, key, 4);
    EXPECT_STREQ(key, "Spa");

    const match_options defaults;
    EXPECT_EQ(defaults.groups.max_groups, 10);
    EXPECT_EQ(group_options{}.max_groups, 5);
    EXPECT_EQ(check_match_options(defaults), nullptr);

    struct bad_case {
        const char* name;
        double value;
        const char* rule;
    };
    const bad_case cases[] = {
        {"spacing", -1.0, "must be a positive, finite number"},
        {"min_dist", INFINITY, "must be a non-negative, finite number"},
        {"max_groups", 0.5, "must be a positive whole number or Inf"},
        {"max_iters", 2147483648.0, "must be a positive whole number up to 2147483647"},
        {"toll", -1e-9, "must be a real, non-negative number"},
        {"max_dist", 0.0, "must be a positive number or Inf"},
        {"neighbours", 1025.0, "must be a whole number from 1 to 1024"},
        {"ratio", 1.5, "must be a real number in (0, 1]"},
    };
    for (const bad_case& c : cases) {
        const option_row* row = nullptr;
        for (int k = 0; k < match_option_count; ++k)
            if (std::string(match_option_table[k].name) == c.name) row = &match_option_table[k];
        ASSERT_NE(row, nullptr) << c.name;
        point_match_options o;
        store_option(*row, c.value, &o);
        EXPECT_FALSE(given_option_holds(*row, o)) << c.name;
        EXPECT_EQ(check_options(o, row->stage), row) << c.name;
        EXPECT_STREQ(row->rule->text, c.rule);
        store_option(*row, NAN, &o);
        EXPECT_FALSE(given_option_holds(*row, o)) << c.name;
    }
    match_layout layout = match_layout::automatic;
    EXPECT_TRUE(layout_of_name("Sparse", &layout));
    EXPECT_EQ(layout, match_layout::sparse);
    EXPECT_FALSE(layout_of_name("banded", &layout));
}

}  // namespace
