// The one-call correspondence between two meshes (see deform/correspond.h).
#include "deform/correspond.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <thread>
#include <type_traits>

#include "deform/dense_map.h"
#include "deform/maps.h"
#include "deform/surface.h"
#include "match/candidates.h"
#include "match/groups.h"
#include "geometry/spacing.h"
#include "match/match_payoff.h"
#include "common/parallel.h"

// Finds a map from a model mesh's vertices to a scene mesh. The main call reads both meshes,
// gathers samples, geodesic distances and spectral signatures over threads, pairs samples of
// similar signature into candidates, scores the candidates pairwise, extracts groups and gathers
// the groups into maps. The map with the largest selection, and a rival of at least half its size,
// are then extended from a few anchors to dense maps. Results build up in a local that reaches the
// caller only on success, and the poll is checked between stages because a stopped stage leaves
// partial output. The option helpers check and word the same ranges the main call relies on.
const correspond_option_name correspond_option_names[correspond_option_count] = {
    {"Samples", "samples"},       {"Eigenpairs", "eigenpairs"}, {"Scales", "scales"},
    {"Neighbours", "neighbours"}, {"Sigma", "sigma"},           {"MinDist", "min_dist"},
    {"MaxGroups", "max_groups"},  {"MinSize", "min_size"},      {"Anchors", "anchors"}};

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// NaN fails the comparisons and an infinity fails the bounds, so a value that passes can be cast
// to an integer.
bool whole_in(double v, double low, double high) { return v >= low && v <= high && v == std::floor(v); }

// Up to K of the selected matches spread over the model: the first, then
// each time the one whose model sample lies farthest (by DM) from those
// taken (the first of equals).
std::vector<match_index> spread_anchors(const std::vector<match_index>& chosen, const std::vector<std::int64_t>& model,
                                         const std::vector<double>& DM, std::int64_t nM, std::int64_t K)
{
    std::vector<match_index> anchors;
    if (chosen.empty()) return anchors;
    // gap[i] is the distance from match i to its nearest anchor so far. With distances 0, 3, 5, 1
    // from the first anchor, match 2 is taken next; if its own distances are 5, 2, 0, 4, the gaps
    // become 0, 2, 0, 1 and match 1 follows.
    std::vector<double> gap(chosen.size(), std::numeric_limits<double>::infinity());
    std::size_t next = 0;
    while (static_cast<std::int64_t>(anchors.size()) < K && static_cast<std::int64_t>(anchors.size()) < static_cast<std::int64_t>(chosen.size())) {
        anchors.push_back(chosen[next]);
        const std::int64_t a = model[static_cast<std::size_t>(chosen[next])];
        std::size_t far = 0;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            // DM is stored column by column, nM values each, so column a holds the distances to
            // the anchor just taken.
            const double d = DM[static_cast<std::size_t>(model[static_cast<std::size_t>(chosen[i])] + a * nM)];
            gap[i] = std::min(gap[i], d);
            // gap[far] is already updated for this round since far never passes i, and the strict
            // comparison keeps the first of equal gaps.
            if (gap[i] > gap[far]) far = i;
        }
        // When the largest gap is zero, each match left shares its model sample's position with an
        // anchor. Stopping here keeps repeated anchors out, so fewer than K may come back; a NaN
        // gap stops it too.
        if (!(gap[far] > 0.0)) break;
        next = far;
    }
    return anchors;
}

// The distance fields of the sources on one mesh, vertex by vertex
// (vertex v's K values at v*K); false when poll stopped.
bool fields_of(const deform_surface& surface, const std::vector<std::int64_t>& sources, int threads, stop_poll* poll,
               std::vector<double>* fields)
{
    const std::size_t nV = static_cast<std::size_t>(surface.mesh().nV), K = sources.size();
    // The solver fills one column per source; the loop below turns this round so that the K
    // distances of one vertex lie side by side.
    std::vector<double> columns(nV * K);
    if (!surface.columns(sources, threads, poll, columns.data())) return false;
    fields->resize(nV * K);
    for (std::size_t a = 0; a < K; ++a)
        for (std::size_t v = 0; v < nV; ++v) (*fields)[v * K + a] = columns[v + a * nV];
    return true;
}

// Both meshes' samples, sample matrices and signatures as one set of
// tasks over up to `threads` threads: the two geodesic solvers with their
// choices of samples, the two eigensolves, then every row of the scene's
// matrix and of the model's (mesh/samples.h). A row waits for its mesh's
// choice, a task of lower number and so already taken. Each task computes
// its doubles the same way on any worker and writes its own outputs: the
// same results for every thread count. The choices and eigensolves ask a
// poll of their own, which says stop once the calling thread's poll has.
// False when poll stopped.
struct prepared {
    // In each pair of this struct, index 0 is the scene and 1 the model.
    sample_choice choice[2];
    // k-by-k sample distances, sized before the tasks start, so that the row tasks write into them
    // at the same time without a reallocation.
    std::vector<double> D[2];
    std::vector<double> signatures[2];
    // Kept apart from the return value of prepare_both: an eigensolve may fail while that still
    // returns true, so the caller must look here before it uses the signatures.
    surface_fault fault[2] = {surface_fault::none, surface_fault::none};
    double eigen_seconds[2] = {0, 0};
    bool unprepared[2] = {false, false};   // a geodesic solver failed
};

bool prepare_both(deform_surface* const mesh[2], const std::int64_t k[2], signature_kind kind,
                  std::int64_t eigenpairs, std::int64_t scales, int threads, stop_poll* poll, prepared* out)
{
    for (int m = 0; m < 2; ++m) out->D[m].assign(static_cast<std::size_t>(k[m] * k[m]), 0.0);
    // The only signal between tasks. The release store that follows a choice pairs with the
    // acquire load in the row tasks, which makes the finished choice visible to them.
    std::atomic<int> ready[2] = {{0}, {0}};   // 1 once the choice is made, -1 when it stopped
    // Two choices, two eigensolves and k-1 rows per mesh; the last row gets no task. For k = 100
    // and 80 that is 4 + 99 + 79 = 182 tasks.
    const std::int64_t tasks = 4 + (k[0] - 1) + (k[1] - 1);
    run_tasks(tasks, threads, poll, [&](std::int64_t task, int, const auto& stop) {
        using stop_type = std::remove_reference_t<decltype(stop)>;
        // Wraps the task's stop test as a stop_poll, for the solvers that take one. The lambda
        // captures nothing, as a function pointer requires, so the test travels as the context;
        // the const_cast only fits it to void*, and the lambda casts it back to its const type.
        // Each task has its own wrapper, so no two threads share a stopped flag.
        stop_poll own{[](void* c) { return static_cast<bool>((*static_cast<stop_type*>(c))()); },
                      const_cast<void*>(static_cast<const void*>(&stop)), false};
        if (task < 2) {
            if (!mesh[task]->prepare_geodesics()) {
                out->unprepared[task] = true;
                // The flag must be set on this way out too, or the rows of this mesh would go on
                // waiting for a choice that never comes.
                ready[task].store(-1, std::memory_order_release);
                return;
            }
            const bool done = !stop_requested(&own) && mesh[task]->choose_samples(k[task], &out->choice[task], &own);
            ready[task].store(done ? 1 : -1, std::memory_order_release);
        } else if (task < 4) {
            const int m = static_cast<int>(task - 2);
            const auto start = clock_type::now();
            out->fault[m] = mesh[m]->signatures(kind, eigenpairs, scales, &out->signatures[m], &own);
            out->eigen_seconds[m] = seconds_since(start);
        } else {
            // For k = 100 and 80, tasks 4 to 102 are scene rows 0 to 98 and tasks 103 to 181 are
            // model rows 0 to 78.
            const int m = task - 4 < k[0] - 1 ? 0 : 1;
            const std::int64_t p = m == 0 ? task - 4 : task - 4 - (k[0] - 1);
            int state;
            // On a single thread the choices have run before any row, so the wait is never
            // entered. With more workers, the task being waited for is already in another worker's
            // hands, so the wait cannot deadlock.
            while ((state = ready[m].load(std::memory_order_acquire)) == 0) {
                // Also the way out when a choice throws: its flag then stays 0, but run_tasks
                // raises the stop flag, which ends this wait and lets the workers be joined.
                if (stop()) return;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (state < 0) return;
            mesh[m]->sample_row(out->choice[m], p, out->D[m].data());
        }
    });
    // The result of run_tasks is not enough: a choice that failed or ended early returns normally
    // from its task and shows only in its flag.
    return !stop_requested(poll) && ready[0].load() == 1 && ready[1].load() == 1;
}

// The message of a weak answer: the selected map's matches, the rival's.
void weak_message(std::size_t selected, std::size_t other, char* text, std::size_t size)
{
    std::snprintf(text, size,
                  "Two maps fit about as well: %zu matches agree with the best and %zu with another (a symmetric "
                  "body matched to itself mirrored?); the best is selected and the other kept as the rival.",
                  selected, other);
}

// The sum over the model's vertices (in order) of the squared distance
// between a vertex's signature and its image's under map (m values each).
double signature_mismatch(const std::vector<double>& scene, const std::vector<double>& model, std::int64_t m,
                          const std::vector<std::int64_t>& map)
{
    // map[v] is used as a scene vertex without a check, so the map must give a valid vertex for
    // every model vertex. The two meshes' signatures must also hold the same m values in the same
    // order.
    double sum = 0;
    for (std::size_t v = 0; v < map.size(); ++v)
        for (std::int64_t c = 0; c < m; ++c) {
            const double d = model[v * static_cast<std::size_t>(m) + static_cast<std::size_t>(c)] -
                             scene[static_cast<std::size_t>(map[v] * m + c)];
            sum += d * d;
        }
    return sum;
}

// What fill_map needs for both the best map and the rival. It holds references, so the surfaces
// and distances it is built from must outlive it.
struct pipeline {
    const deform_surface& scene;
    const deform_surface& model;
    const vertex_neighbours& scene_edges;
    const vertex_neighbours& model_edges;
    const std::vector<double>& DM;
    std::int64_t anchors;
    int threads;
    double spacing;
};

// A map's matches as vertices and its dense map. False when poll stopped.
bool fill_map(const pipeline& p, const correspond_result& r, const std::vector<match_index>& chosen,
              correspond_map* out, stop_poll* poll)
{
    // A match is an index into the candidates, a candidate holds positions in the sample lists,
    // and those lists hold mesh vertices, hence the double lookup. The results are appended, so
    // out must start empty.
    for (match_index k : chosen) {
        out->sample_scene.push_back(r.scene_samples[static_cast<std::size_t>(r.candidate_scene[static_cast<std::size_t>(k)])]);
        out->model.push_back(r.model_samples[static_cast<std::size_t>(r.candidate_model[static_cast<std::size_t>(k)])]);
    }
    const std::vector<match_index> anchors =
        spread_anchors(chosen, r.candidate_model, p.DM, static_cast<std::int64_t>(r.model_samples.size()), p.anchors);
    std::vector<std::int64_t> anchor_scene, anchor_model;
    for (match_index k : anchors) {
        anchor_scene.push_back(r.scene_samples[static_cast<std::size_t>(r.candidate_scene[static_cast<std::size_t>(k)])]);
        anchor_model.push_back(r.model_samples[static_cast<std::size_t>(r.candidate_model[static_cast<std::size_t>(k)])]);
    }
    std::vector<double> scene_field, model_field;
    if (!fields_of(p.scene, anchor_scene, p.threads, poll, &scene_field)) return false;
    if (!fields_of(p.model, anchor_model, p.threads, poll, &model_field)) return false;
    // The input holds bare pointers into the local vectors, which must stay alive and unresized
    // until place_on_faces is done. Both fields follow the order of the anchors, so value a of a
    // model vertex compares with value a of a scene vertex.
    dense_map_input in{&p.scene_edges, &p.model_edges, p.scene.mesh().nV, p.model.mesh().nV,
                       static_cast<int>(anchors.size()), scene_field.data(), model_field.data(),
                       anchor_scene.data(), anchor_model.data()};
    if (!extend_map(in, &out->map, &out->cost, poll)) return false;
    place_on_faces(in, p.scene.mesh().faces, out->map, &out->face, &out->weights);
    const triangle_mesh& S = p.scene.mesh();
    // A model vertex with no face (a negative index) keeps the point 0, 0, 0, so a reader must
    // look at face before using points.
    out->points.assign(3 * out->face.size(), 0.0);
    for (std::size_t v = 0; v < out->face.size(); ++v) {
        const std::int64_t f = out->face[v];
        if (f < 0) continue;
        for (int k = 0; k < 3; ++k) {
            double x = 0.0;
            // The point is the weighted sum of the face's corners: weights 0.5, 0.25, 0.25 on
            // corner coordinates 0, 4, 8 give 3.
            for (int c = 0; c < 3; ++c) x += out->weights[3 * v + static_cast<std::size_t>(c)] * S.x(S.faces[static_cast<std::size_t>(3 * f + c)], k);
            out->points[3 * v + static_cast<std::size_t>(k)] = x;
        }
    }
    // These are the dense map's images of the matched model vertices, which need not equal the
    // matched scene samples in sample_scene. It reads out->map, so it has to follow extend_map.
    for (std::int64_t v : out->model) out->scene.push_back(out->map[static_cast<std::size_t>(v)]);
    return true;
}

}  // namespace

// Turns a message about one mesh into one about a pair by adding S or M after a lone V or F, so
// "(F " becomes "(FS " for the scene and "(FM " for the model.
std::string pair_mesh_message(const mesh_report& report, int base, bool scene)
{
    const std::string text = mesh_fault_message(report, base);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // The letter must stand at the start or after a space or an opening parenthesis, and be
        // followed by a space; letters inside words, and one that ends the text, stay as they are.
        const bool named = (text[i] == 'V' || text[i] == 'F') && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(') &&
                           i + 1 < text.size() && text[i + 1] == ' ';
        if (named) out += scene ? 'S' : 'M';
    }
    return out;
}

// The name is put into the text as given, so the caller passes the option's name as its own users
// write it. Faults without a case here, such as a bad mesh, a stop or lack of memory, give an
// empty text.
std::string correspond_fault_message(correspond_fault fault, const char* eigenpairs_name)
{
    switch (fault) {
    case correspond_fault::too_few:
        return std::string("A mesh has too few vertices for the samples' spread or for ") + eigenpairs_name +
               " eigenpairs: give fewer.";
    case correspond_fault::factorization:
        return "A mesh is too degenerate for the factorizations of its geodesics or eigenpairs.";
    case correspond_fault::eigen:
        return std::string("The eigenpairs of a mesh did not converge: give fewer ") + eigenpairs_name + ".";
    case correspond_fault::non_finite:
        return "The geodesic distances between a mesh's samples hold NaN or Inf: its triangles are too irregular "
               "for the geodesic solver.";
    default: break;
    }
    return "";
}

// The pointer leads into o itself, so it can be read or written through and lives only as long as
// o. It is null for none.
double* correspond_option_field(correspond_options& o, correspond_option option)
{
    switch (option) {
    case correspond_option::samples: return &o.samples;
    case correspond_option::eigenpairs: return &o.eigenpairs;
    case correspond_option::scales: return &o.scales;
    case correspond_option::neighbours: return &o.neighbours;
    case correspond_option::sigma: return &o.sigma;
    case correspond_option::min_dist: return &o.min_dist;
    case correspond_option::max_groups: return &o.max_groups;
    case correspond_option::min_size: return &o.min_size;
    case correspond_option::anchors: return &o.anchors;
    case correspond_option::none: break;
    }
    return nullptr;
}

// Returns the first option out of range, in the order tested, or none when all pass. The ranges
// are worded again in correspond_option_rule, so a change to one must be made in both.
correspond_option check_correspond_options(const correspond_options& o)
{
    if (!whole_in(o.samples, 3, 46340)) return correspond_option::samples;
    if (!whole_in(o.eigenpairs, 2, 10000)) return correspond_option::eigenpairs;
    if (!whole_in(o.scales, 1, 10000)) return correspond_option::scales;
    if (!whole_in(o.neighbours, 1, 1000)) return correspond_option::neighbours;
    // NaN is accepted here and for min_dist: it asks correspond_meshes to derive the value from
    // the sample spacing. Zero is refused for sigma but allowed for min_dist.
    if (!(std::isnan(o.sigma) || (o.sigma > 0.0 && std::isfinite(o.sigma)))) return correspond_option::sigma;
    if (!(std::isnan(o.min_dist) || (o.min_dist >= 0.0 && std::isfinite(o.min_dist)))) return correspond_option::min_dist;
    if (!whole_in(o.max_groups, 1, 1000)) return correspond_option::max_groups;
    if (!whole_in(o.min_size, 1, 46340)) return correspond_option::min_size;
    if (!whole_in(o.anchors, 1, 1000)) return correspond_option::anchors;
    return correspond_option::none;
}

const char* correspond_option_rule(correspond_option option)
{
    switch (option) {
    case correspond_option::samples: return "must be a whole number from 3 to 46340";
    case correspond_option::eigenpairs: return "must be a whole number from 2 to 10000";
    case correspond_option::scales: return "must be a whole number from 1 to 10000";
    case correspond_option::neighbours: return "must be a whole number from 1 to 1000";
    case correspond_option::sigma: return "must be a positive, finite number";
    case correspond_option::min_dist: return "must be a non-negative, finite number";
    case correspond_option::max_groups: return "must be a whole number from 1 to 1000";
    case correspond_option::min_size: return "must be a whole number from 1 to 46340";
    case correspond_option::anchors: return "must be a whole number from 1 to 1000";
    case correspond_option::none: break;
    }
    return "";
}

// Expects options that check_correspond_options accepts, since it casts them to integers
// unchecked. *mesh holds the report of the last mesh read, which on a mesh fault is the bad one;
// *result is assigned only when none is returned.
correspond_fault correspond_meshes(const mesh_input& S, const mesh_input& M, int base,
                                   const correspond_options& o, correspond_result* result, mesh_report* mesh,
                                   int threads, stop_poll* poll, match_report report)
try {
    const auto start = clock_type::now();
    auto mark = start;
    correspond_result r;
    // A reference into r, so every timing must be written before r is moved out at the end.
    correspond_timings& t = r.timings;

    // The meshes.
    deform_surface scene, model;
    *mesh = scene.read(S, base);
    if (mesh->fault != mesh_fault::none) return correspond_fault::scene_mesh;
    *mesh = model.read(M, base);
    if (mesh->fault != mesh_fault::none) return correspond_fault::model_mesh;
    r.scene_area = scene.area();
    report_line(report, o.verbose, "tavrin_correspond: scene of %lld vertices and %lld faces, model of %lld and %lld",
                static_cast<long long>(S.nV), static_cast<long long>(S.nF), static_cast<long long>(M.nV),
                static_cast<long long>(M.nF));
    t.checks = seconds_since(mark);
    mark = clock_type::now();

    // Samples and their geodesic distances, and the signatures, side by side.
    const std::int64_t kS = std::min<std::int64_t>(static_cast<std::int64_t>(o.samples), S.nV);
    const std::int64_t kM = std::min<std::int64_t>(static_cast<std::int64_t>(o.samples), M.nV);
    const std::int64_t m = static_cast<std::int64_t>(o.scales);
    prepared both;
    {
        deform_surface* const meshes[2] = {&scene, &model};
        const std::int64_t k[2] = {kS, kM};
        const bool done = prepare_both(meshes, k, o.kind, static_cast<std::int64_t>(o.eigenpairs), m, threads, poll, &both);
        // Tested before done, because prepare_both returns false in this case as well and the
        // failure would pass for a stop.
        if (both.unprepared[0] || both.unprepared[1]) return correspond_fault::factorization;
        if (!done) return correspond_fault::stopped;
    }
    r.scene_samples = both.choice[0].samples;
    r.model_samples = both.choice[1].samples;
    const std::vector<double>& DS = both.D[0];
    const std::vector<double>& DM = both.D[1];
    for (const std::vector<double>* D : {&DS, &DM})
        for (double d : *D)
            if (!std::isfinite(d)) return correspond_fault::non_finite;
    r.spacing = mean_spacing_of_distances(DS.data(), kS, poll);
    // The spacing means nothing once the poll has said stop, so this comes before the test of its
    // value.
    if (stop_requested(poll)) return correspond_fault::stopped;
    // Written as a negation so that a NaN spacing is refused too; the defaults below need a
    // positive one, as sigma divides by its square.
    if (!(r.spacing > 0.0)) return correspond_fault::too_few;
    // The defaults follow the scene's scale: a spacing of 0.5 gives sigma 1 / 0.25 = 4 and
    // min_dist 0.5.
    r.sigma = std::isnan(o.sigma) ? 1.0 / (r.spacing * r.spacing) : o.sigma;
    r.min_dist = std::isnan(o.min_dist) ? r.spacing : o.min_dist;
    // The two eigensolves can run side by side, so the longer one counts rather than their sum.
    // They ran within the span measured as t.samples, so the stage times overlap and need not add
    // up to the total.
    t.signatures = std::max(both.eigen_seconds[0], both.eigen_seconds[1]);
    t.samples = seconds_since(mark);
    report_line(report, o.verbose, "tavrin_correspond: %lld scene and %lld model samples, spacing %.4g: sigma %.4g, "
                "min_dist %.4g (%.2f s)", static_cast<long long>(kS), static_cast<long long>(kM), r.spacing, r.sigma,
                r.min_dist, t.samples);
    mark = clock_type::now();

    // Signatures at the samples.
    for (surface_fault sf : {both.fault[0], both.fault[1]}) {
        if (sf == surface_fault::stopped) return correspond_fault::stopped;
        if (sf == surface_fault::too_few) return correspond_fault::too_few;
        if (sf == surface_fault::factorization) return correspond_fault::factorization;
        if (sf != surface_fault::none) return correspond_fault::eigen;
    }
    const std::vector<double>& all_scene = both.signatures[0];
    const std::vector<double>& all_model = both.signatures[1];
    // Picks the m values of each sample's vertex out of the signatures of all vertices. With m =
    // 100, a sample at vertex 7 copies values 700 to 799.
    auto at_samples = [m](const std::vector<double>& all, const std::vector<std::int64_t>& samples) {
        std::vector<double> out(samples.size() * static_cast<std::size_t>(m));
        for (std::size_t j = 0; j < samples.size(); ++j)
            std::copy_n(all.begin() + samples[j] * m, m, out.begin() + static_cast<std::ptrdiff_t>(j) * m);
        return out;
    };
    const std::vector<double> scene_descr = at_samples(all_scene, r.scene_samples);
    const std::vector<double> model_descr = at_samples(all_model, r.model_samples);
    t.signatures += seconds_since(mark);
    report_line(report, o.verbose, "tavrin_correspond: %s signatures of %lld values from %lld eigenpairs (%.2f s)",
                o.kind == signature_kind::wave ? "wave kernel" : "heat kernel", static_cast<long long>(m),
                static_cast<long long>(o.eigenpairs), t.signatures);
    mark = clock_type::now();

    // Candidates.
    candidate_options co;
    co.k = static_cast<std::int64_t>(o.neighbours);
    // Room for the most candidates there can be: each model sample gets at most k, and no more
    // than there are scene samples. With 5 neighbours, 3 scene samples and 200 model samples that
    // is 600.
    const std::size_t room = static_cast<std::size_t>(std::min(co.k, kS) * kM);
    std::vector<std::int64_t> cs(room), cm(room);
    std::vector<double> cd(room);
    const std::int64_t N = find_candidates(scene_descr.data(), kS, model_descr.data(), kM, static_cast<int>(m), co,
                                           cs.data(), cm.data(), cd.data(), threads, poll);
    if (N < 0) return correspond_fault::stopped;
    // Cut to the N found, since these arrays are both used below and copied into the result.
    cs.resize(static_cast<std::size_t>(N));
    cm.resize(static_cast<std::size_t>(N));
    r.candidate_scene = cs;
    r.candidate_model = cm;
    t.candidates = seconds_since(mark);
    report_line(report, o.verbose, "tavrin_correspond: %lld candidates, %lld per model sample", static_cast<long long>(N),
                static_cast<long long>(co.k));
    mark = clock_type::now();

    // Payoff and groups, each removing only its own matches.
    std::vector<std::vector<match_index>> groups;
    // Without candidates there is nothing to score; groups stays empty and the run ends normally
    // with status none.
    if (N > 0) {
        // Memory grows with the square of the candidates: 10000 of them need 10^8 doubles, 800 MB.
        // A failed allocation ends in the handler at the bottom.
        std::vector<double> payoff(static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
        payoff_source source{};
        source.points.nS = kS;
        source.points.nM = kM;
        source.DS = DS.data();
        source.DM = DM.data();
        source.candidates = {cs.data(), cm.data(), N};
        source.sigma = r.sigma;
        source.min_dist = r.min_dist;
        source.threads = threads;
        dense_match_payoff(source, payoff.data(), poll);
        if (stop_requested(poll)) return correspond_fault::stopped;
        group_options go;
        go.max_groups = o.max_groups;
        go.min_size = o.min_size;
        go.verbose = o.verbose;
        group_extraction ex;
        const group_report gr{report.line, report.context, nullptr};
        const group_fault gf = extract_dense_groups(payoff.data(), true, static_cast<std::int32_t>(N),
                                                    group_candidates{nullptr, nullptr}, go, gr, poll, &ex);
        // Tested before the fault, so that a stopped extraction is reported as a stop.
        if (stop_requested(poll)) return correspond_fault::stopped;
        if (gf != group_fault::none) return correspond_fault::too_few;
        for (const group_found& g : ex.groups) {
            // groups and r.groups grow together, so index g means the same group in both; the map
            // numbers below rely on it.
            groups.emplace_back(g.matches.begin(), g.matches.end());
            correspond_group out;
            out.matches.assign(g.matches.begin(), g.matches.end());
            out.payoff = g.payoff;
            out.iters = g.iters;
            r.groups.push_back(out);
        }
    }
    t.groups = seconds_since(mark);
    mark = clock_type::now();

    // Maps: the best and the rival by their selections' sizes.
    const map_source source{DS.data(), kS, DM.data(), kM, cs.data(), cm.data(), r.spacing};
    const std::vector<std::int32_t> map_of = gather_maps(source, groups);
    for (std::size_t g = 0; g < groups.size(); ++g) r.groups[g].map = map_of[g];
    // Map numbers count from 0, so the largest plus one is their count. The test for empty is
    // needed because max_element would return the end, which must not be read.
    const std::int32_t maps = groups.empty() ? 0 : *std::max_element(map_of.begin(), map_of.end()) + 1;
    std::vector<std::vector<match_index>> selection(static_cast<std::size_t>(maps));
    std::int32_t best = -1, rival = -1;
    for (std::int32_t k = 0; k < maps; ++k) {
        selection[static_cast<std::size_t>(k)] = map_selection(source, groups, map_of, k);
        const std::size_t size = selection[static_cast<std::size_t>(k)].size();
        // Keeps the two largest selections in one pass. Sizes 10, 30, 20 make map 0 best, then map
        // 1 best with 0 as rival, then map 2 the rival. Being strict, it leaves the earlier of two
        // equal maps as best and the later becomes the rival.
        if (best < 0 || size > selection[static_cast<std::size_t>(best)].size()) {
            // The old best is at least as large as the old rival, so it takes over that place;
            // this must happen before best is overwritten.
            rival = best;
            best = k;
        } else if (rival < 0 || size > selection[static_cast<std::size_t>(rival)].size()) {
            rival = k;
        }
    }
    const std::size_t best_size = best < 0 ? 0 : selection[static_cast<std::size_t>(best)].size();
    const std::size_t rival_size = rival < 0 ? 0 : selection[static_cast<std::size_t>(rival)].size();
    char text[400];
    if (best < 0 || best_size < static_cast<std::size_t>(o.min_size)) {
        r.status = match_status::none;
        std::snprintf(text, sizeof text, N == 0 ? "No candidate matches: no map."
                                                : "No group of at least %.0f matches agrees: no map.", o.min_size);
    } else if (2 * rival_size >= best_size) {
        // The answer is weak from half the best size on: with 40 matches for the best, a rival of
        // 20 makes it weak and one of 19 does not.
        r.status = match_status::weak;
        weak_message(best_size, rival_size, text, sizeof text);
    } else {
        r.status = match_status::ok;
        std::snprintf(text, sizeof text, "%zu matches agree with one map, %zu with the best other map.", best_size,
                      rival_size);
    }
    r.message = text;

    // The dense maps.
    if (r.status != match_status::none) {
        const pipeline p{scene, model, scene.edges(), model.edges(), DM, static_cast<std::int64_t>(o.anchors), threads, r.spacing};
        if (!fill_map(p, r, selection[static_cast<std::size_t>(best)], &r.best, poll))
            return correspond_fault::stopped;
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (map_of[g] == best) r.best.groups.push_back(static_cast<std::int32_t>(g));
        if (r.status == match_status::weak) {
            // The rival's dense map is worked out only for a weak answer; otherwise r.rival stays
            // empty.
            if (!fill_map(p, r, selection[static_cast<std::size_t>(rival)], &r.rival, poll))
                return correspond_fault::stopped;
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (map_of[g] == rival) r.rival.groups.push_back(static_cast<std::int32_t>(g));
            // Two maps about as many matches agree with: the one whose every
            // vertex's signature agrees better with its image's is selected.
            if (signature_mismatch(all_scene, all_model, m, r.rival.map) <
                signature_mismatch(all_scene, all_model, m, r.best.map)) {
                // Swaps the maps whole, with their lists of groups. The groups' map numbers are
                // exchanged next, so that the number in best still names r.best: with best 0 and
                // rival 2, group maps 0, 2, 1 become 2, 0, 1.
                std::swap(r.best, r.rival);
                for (correspond_group& g : r.groups)
                    g.map = g.map == best ? rival : (g.map == rival ? best : g.map);
                // The selected map now has the smaller selection, so the counts trade places.
                // r.message is a copy of the text and has to be set again.
                weak_message(rival_size, best_size, text, sizeof text);
                r.message = text;
            }
        }
    }
    t.map = seconds_since(mark);
    t.total = seconds_since(start);
    report_line(report, o.verbose, "tavrin_correspond: %s: %s (%.2f s in all)", match_status_name(r.status),
                r.message.c_str(), t.total);
    *result = std::move(r);
    return correspond_fault::none;
} catch (const std::bad_alloc&) {
    // Reached from the worker threads too, as run_tasks throws their first exception again on this
    // thread. *result has not been touched.
    return correspond_fault::out_of_memory;
}
