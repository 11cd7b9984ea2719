// The correspondence between meshes: a strip rolled isometrically onto a
// cylinder and remeshed on its own grid matched to the flat strip (sparse
// and dense errors against the true points), a symmetric strip giving a
// weak answer with its rival, the same result for every thread count, the
// meshes' faults and the options' rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "deform/correspond.h"
#include "deform/map_error.h"
#include "strip_meshes.h"

namespace {

using strip_meshes::make_strip;
using strip_meshes::strip;

// Builds pairs of strip meshes, runs correspond_meshes on them and judges the result on two
// levels: the returned fault says whether the input was accepted, the result's status how good the
// match is. The helpers turn index pairs into error shares: errors_of looks up the true partner of
// each model vertex and has map_errors measure the distance, and share_within reduces those errors
// to one fraction. The later tests cover refusals, where the mesh report or the option rule
// carries the reason.
mesh_input input_of(const strip& s) { return mesh_input{s.V.data(), s.nV, s.F.data(), s.nF}; }

// The share of values at most bound.
double share_within(const std::vector<double>& e, double bound)
{
    // A NaN error fails the comparison and so counts as outside the bound. An empty list gives
    // 0/0, a NaN that no EXPECT_GE accepts.
    return static_cast<double>(std::count_if(e.begin(), e.end(), [bound](double v) { return v <= bound; })) /
           static_cast<double>(e.size());
}

// The normalized errors of matches (model vertex -> scene vertex) against
// the planar truth.
std::vector<double> errors_of(const strip& scene, const strip& model, const std::vector<std::int64_t>& to,
                              const std::vector<std::int64_t>& from)
{
    // The truth is indexed by model vertex over the whole model, so the loop below picks the
    // entries named in from. This lines truth[k] up with to[k], and both lists must therefore have
    // the same length.
    const std::vector<std::int64_t> truth_all = strip_meshes::true_matches(scene, model);
    std::vector<std::int64_t> truth;
    for (std::int64_t m : from) truth.push_back(truth_all[static_cast<std::size_t>(m)]);
    std::vector<double> e(to.size());
    mesh_report report;
    EXPECT_EQ(map_errors(input_of(scene), 0, to.data(), truth.data(), static_cast<std::int64_t>(to.size()), e.data(),
                         &report),
              map_error_fault::none);
    return e;
}

TEST(Correspond, RolledStripMatchesTheFlatOne)
{
    const strip scene = make_strip(64, 18, 1, false, false);
    const strip model = make_strip(58, 20, 2, true, false);
    correspond_result r;
    mesh_report report;
    ASSERT_EQ(correspond_meshes(input_of(scene), input_of(model), 0, correspond_options{}, &r, &report),
              correspond_fault::none);
    EXPECT_EQ(r.status, match_status::ok) << r.message;
    // An assertion rather than an expectation: with too few matches the shares below would say
    // little, and with none they would divide by zero.
    ASSERT_GE(r.best.scene.size(), 100u) << r.message;
    const std::vector<double> sparse = errors_of(scene, model, r.best.scene, r.best.model);
    EXPECT_GE(share_within(sparse, 0.05), 0.95);
    // The dense map holds one scene vertex per model vertex, in model order, so its list of model
    // vertices is simply 0, 1, 2 and so on.
    std::vector<std::int64_t> all(static_cast<std::size_t>(model.nV));
    for (std::size_t v = 0; v < all.size(); ++v) all[v] = static_cast<std::int64_t>(v);
    const std::vector<double> dense = errors_of(scene, model, r.best.map, all);
    EXPECT_GE(share_within(dense, 0.1), 0.9);
    std::printf("sparse: %zu matches, %.3f within 0.05; dense: %.3f within 0.1, %.3f within 0.05\n", sparse.size(),
                share_within(sparse, 0.05), share_within(dense, 0.1), share_within(dense, 0.05));
}

TEST(Correspond, SymmetricStripIsWeakWithItsRival)
{
    // A rectangle rolled: its mirror images fit as well as the map itself.
    const strip scene = make_strip(64, 16, 3, false, true);
    const strip model = make_strip(60, 17, 4, true, true);
    correspond_result r;
    mesh_report report;
    ASSERT_EQ(correspond_meshes(input_of(scene), input_of(model), 0, correspond_options{}, &r, &report),
              correspond_fault::none);
    // A weak answer is still an accepted call: the fault above is none, and only the status tells
    // that a second map competes.
    EXPECT_EQ(r.status, match_status::weak) << r.message;
    // The rival is a complete answer too, with a dense map over all model vertices as well as its
    // sparse matches.
    EXPECT_EQ(r.rival.map.size(), static_cast<std::size_t>(model.nV));
    EXPECT_FALSE(r.rival.model.empty());
    std::printf("%s\n", r.message.c_str());
}

TEST(Correspond, SameResultForEveryThreadCount)
{
    const strip scene = make_strip(40, 12, 5, false, false);
    const strip model = make_strip(37, 13, 6, true, false);
    correspond_options o;
    o.samples = 120;
    o.eigenpairs = 40;
    correspond_result one, four;
    mesh_report report;
    // The argument after the report is the number of threads; everything else is the same in both
    // calls, so a difference can only come from how the work is divided.
    ASSERT_EQ(correspond_meshes(input_of(scene), input_of(model), 0, o, &one, &report, 1), correspond_fault::none);
    ASSERT_EQ(correspond_meshes(input_of(scene), input_of(model), 0, o, &four, &report, 4), correspond_fault::none);
    EXPECT_EQ(one.best.map, four.best.map);
    EXPECT_EQ(one.best.scene, four.best.scene);
    EXPECT_EQ(one.best.model, four.best.model);
    EXPECT_EQ(one.message, four.message);
    // The sizes must agree before memcmp, which reads as many bytes from the second array as the
    // first one holds.
    ASSERT_EQ(one.best.cost.size(), four.best.cost.size());
    // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would differ here, while a
    // NaN with the same bits passes.
    EXPECT_EQ(0, std::memcmp(one.best.cost.data(), four.best.cost.data(), one.best.cost.size() * sizeof(double)));
    EXPECT_EQ(one.best.face, four.best.face);
    ASSERT_EQ(one.best.weights.size(), four.best.weights.size());
    EXPECT_EQ(0, std::memcmp(one.best.weights.data(), four.best.weights.data(), one.best.weights.size() * sizeof(double)));
}

TEST(Correspond, NoMapOfMinSizeIsNone)
{
    // No group reaches MinSize: none, without matches or a dense map; the
    // progress lines come in order, each naming the entry.
    const strip scene = make_strip(30, 9, 9, false, false);
    const strip model = make_strip(27, 10, 10, true, false);
    correspond_options o;
    o.samples = 60;
    o.eigenpairs = 20;
    // 1000 is within the option's permitted range of 1 to 46340, so the call runs through and
    // reports none as a status instead of refusing the option.
    o.min_size = 1000;
    o.verbose = true;
    std::vector<std::string> lines;
    match_report report;
    // The lambda captures nothing and gets the vector through context, so lines has to outlive the
    // call. Each text is copied into a string of its own.
    report.line = [](void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); };
    report.context = &lines;
    correspond_result r;
    mesh_report mesh;
    ASSERT_EQ(correspond_meshes(input_of(scene), input_of(model), 0, o, &r, &mesh, 1, nullptr, report),
              correspond_fault::none);
    EXPECT_EQ(r.status, match_status::none);
    EXPECT_EQ(r.message, "No group of at least 1000 matches agrees: no map.");
    EXPECT_TRUE(r.best.map.empty() && r.best.model.empty() && r.rival.map.empty());
    // Also keeps front() and back() below from being called on an empty vector.
    ASSERT_GE(lines.size(), 5u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line begins with this text. The 270 vertices are the 30 by 9 grid.
    EXPECT_EQ(lines.front().rfind("tavrin_correspond: scene of 270 vertices", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind("tavrin_correspond: none: No group of at least 1000", 0), 0u) << lines.back();
}

TEST(Correspond, MeshFaultsNameTheirMesh)
{
    // A NaN vertex in each mesh in turn, and a mesh of two pieces.
    strip good = make_strip(20, 8, 7, false, false);
    strip bad = good;
    // V holds all first coordinates, then all second, then all third, so entry 5 is the first
    // coordinate of vertex 5.
    bad.V[5] = NAN;
    correspond_result r;
    mesh_report report;
    EXPECT_EQ(correspond_meshes(input_of(bad), input_of(good), 0, correspond_options{}, &r, &report),
              correspond_fault::scene_mesh);
    EXPECT_EQ(report.fault, mesh_fault::non_finite_vertex);
    // With an index base of 1, vertex 5 is reported as row 6; the last argument selects the
    // scene's name VS over the model's VM.
    EXPECT_EQ(pair_mesh_message(report, 1, true), "VS row 6 is not finite (NaN or Inf).");
    EXPECT_EQ(correspond_meshes(input_of(good), input_of(bad), 0, correspond_options{}, &r, &report),
              correspond_fault::model_mesh);
    strip two = good;
    const strip other = make_strip(20, 8, 8, false, false);
    // Coordinates are stored column by column, so the joined mesh is rebuilt one column at a time,
    // first piece then second; appending one whole array to the other would mix up the columns.
    two.V.clear();
    for (int c = 0; c < 3; ++c) {
        for (std::int64_t v = 0; v < good.nV; ++v) two.V.push_back(good.V[v + c * good.nV]);
        for (std::int64_t v = 0; v < other.nV; ++v) two.V.push_back(other.V[v + c * other.nV] + 10.0);
    }
    two.F.clear();
    for (int c = 0; c < 3; ++c) {
        for (std::int64_t f = 0; f < good.nF; ++f) two.F.push_back(good.F[f + c * good.nF]);
        // The second piece's vertices now follow the first's, so its face indices move up by
        // good.nV: its vertex 0 becomes 160. Without the shift its triangles would join the first
        // piece's vertices.
        for (std::int64_t f = 0; f < other.nF; ++f) two.F.push_back(other.F[f + c * other.nF] + good.nV);
    }
    two.nV = good.nV + other.nV;
    two.nF = good.nF + other.nF;
    EXPECT_EQ(correspond_meshes(input_of(good), input_of(two), 0, correspond_options{}, &r, &report),
              correspond_fault::model_mesh);
    EXPECT_EQ(report.fault, mesh_fault::several_components);
    // With base 0 the row named is 160, the first vertex of the second piece, since the first has
    // 20 * 8 = 160.
    EXPECT_EQ(pair_mesh_message(report, 0, false),
              "the mesh has 2 connected components (VM row 160 lies apart from VM row 0); pass one piece at a time.");
}

TEST(Correspond, OptionRules)
{
    // Each option just out of range, in the table's order, with its rule.
    struct bad_case {
        correspond_option option;
        double value;
        const char* rule;
    };
    // The values cover a fraction (10.5), an infinity and both ends of ranges. Zero is refused for
    // sigma, while min_dist needs -1 because its rule admits zero.
    const bad_case cases[] = {
        {correspond_option::samples, 2, "must be a whole number from 3 to 46340"},
        {correspond_option::samples, 10.5, "must be a whole number from 3 to 46340"},
        {correspond_option::eigenpairs, 1, "must be a whole number from 2 to 10000"},
        {correspond_option::scales, 0, "must be a whole number from 1 to 10000"},
        {correspond_option::neighbours, INFINITY, "must be a whole number from 1 to 1000"},
        {correspond_option::sigma, 0, "must be a positive, finite number"},
        {correspond_option::min_dist, -1, "must be a non-negative, finite number"},
        {correspond_option::max_groups, 0, "must be a whole number from 1 to 1000"},
        {correspond_option::min_size, 0, "must be a whole number from 1 to 46340"},
        {correspond_option::anchors, 1001, "must be a whole number from 1 to 1000"},
    };
    // The defaults must pass, or the cases below could report an option they never touched.
    EXPECT_EQ(check_correspond_options(correspond_options{}), correspond_option::none);
    for (const bad_case& c : cases) {
        // Fresh defaults for each case leave exactly one option out of range, so the option
        // returned can be compared with the one changed.
        correspond_options o;
        *correspond_option_field(o, c.option) = c.value;
        EXPECT_EQ(check_correspond_options(o), c.option) << correspond_option_names[static_cast<int>(c.option)].octave;
        EXPECT_STREQ(correspond_option_rule(c.option), c.rule);
    }
}

}  // namespace
