// The correspondence between two meshes of one body in two poses, by
// geodesic consistency: every model vertex to a scene vertex.
//
//   1. both meshes checked (mesh/mesh_check.h);
//   2. farthest-point samples on each mesh and their geodesic distance
//      matrices DS, DM (mesh/samples.h, mesh/geodesics.h);
//   3. descriptors that survive bending at the samples: the wave or heat
//      kernel signature from the low eigenpairs (mesh/signatures.h), the
//      two eigensolves run beside the samples' matrices on the threads;
//   4. candidates: the `neighbours` nearest scene descriptors of each
//      model sample's (match/candidates.h);
//   5. the payoff exp(-sigma (dS - dM)^2) of the candidates over DS and DM
//      and groups of mutually consistent matches extracted one after
//      another (match/groups.h), each removing only its own matches, so
//      that a mirrored map of a symmetric body can still form its group;
//   6. maps: each group joins the first earlier map it agrees with
//      (deform/maps.h), or starts one; the best map is the one of most
//      matches, the rival the next; the selection is the best map's
//      matches, one per scene and per model sample;
//   7. the dense map: every model vertex to the scene vertex whose
//      geodesic distances to the anchors (up to `anchors` selected
//      matches spread over the model) best agree with the vertex's own
//      (deform/dense_map.h); each selected match then takes the scene
//      vertex the dense map gives its model sample, finer than the scene's
//      samples and checked against every anchor at once;
//   8. the status: none without a map of min_size matches, weak when the
//      rival gathers at least half as many matches as the best (two maps
//      fit about as well: the result then holds the rival's matches and
//      dense map too, and of the two the map whose vertices' signatures
//      agree better with their images' is the one selected), else ok.
// No pose stage: the meshes may bend. Every default follows from the data;
// the same doubles for every thread count; memory O(samples^2 +
// vertices). No exceptions leave correspond_meshes; faults come back as
// codes.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/stop_poll.h"
#include "mesh/mesh_check.h"
#include "mesh/signatures.h"
#include "match/registration.h"

// A mesh as the host gives it: V nV-by-3 and F nF-by-3, column-major, the
// face indices as doubles counted from the host's base (1 or 0).
struct mesh_input {
    const double* V = nullptr;
    std::int64_t nV = 0;
    const double* F = nullptr;
    std::int64_t nF = 0;
};

// The options and their defaults: the one home of both. NaN asks for the
// value derived from the data.
struct correspond_options {
    double samples = 400;       // farthest-point samples per mesh (at most its vertices)
    double eigenpairs = 50;     // of the Laplacian, for the signatures (as tavrin_signatures)
    double scales = 100;        // values of each signature
    signature_kind kind = signature_kind::wave;
    double neighbours = 5;      // candidates per model sample
    double sigma = std::numeric_limits<double>::quiet_NaN();     // 1/h^2, h the scene samples' spacing
    double min_dist = std::numeric_limits<double>::quiet_NaN();  // h
    double max_groups = 10;
    double min_size = 5;
    double anchors = 40;        // selected matches the dense map is extended from
    bool verbose = false;
};

// The numeric options a host reads by name, in the order they are
// checked, with their names in each host's spelling.
enum class correspond_option {
    samples, eigenpairs, scales, neighbours, sigma, min_dist, max_groups, min_size, anchors, none
};
constexpr int correspond_option_count = static_cast<int>(correspond_option::none);
struct correspond_option_name {
    const char* octave;   // 'Samples'
    const char* python;   // samples=
};
extern const correspond_option_name correspond_option_names[correspond_option_count];

// The field of an option (for the hosts' loops over the table).
double* correspond_option_field(correspond_options& options, correspond_option option);

// The first option out of range (none when all hold) and the rule it
// breaks, e.g. "must be a whole number of at least 3"; the host puts the
// option's name in its own spelling before it.
correspond_option check_correspond_options(const correspond_options& options);
const char* correspond_option_rule(correspond_option option);

// The kind of signature is read by mesh/mesh_options.h's
// parse_signature_kind and worded by its signature_kind_message.

// The message of a mesh's fault in a call of two meshes: mesh_fault_message
// with V and F named VS and FS (scene) or VM and FM (model).
std::string pair_mesh_message(const mesh_report& report, int base, bool scene);

// One map between the meshes: its sparse matches and the dense map.
struct correspond_map {
    // The selected matches, as vertices (0-based): each model sample with
    // the scene vertex the dense map gives it, and the scene sample the
    // dynamics matched it to.
    std::vector<std::int64_t> scene, model, sample_scene;
    std::vector<std::int64_t> map;            // nVM: the scene vertex of each model vertex
    std::vector<double> cost;                 // nVM: the root mean square anchor mismatch of each
    // The point of each model vertex on a scene triangle around its map
    // vertex (deform/dense_map.h's place_on_faces): the triangle (0-based),
    // its barycentric weights over the triangle's corners in the face's
    // order and the point's coordinates (3 each, vertex v's at 3 v).
    std::vector<std::int64_t> face;
    std::vector<double> weights, points;
    std::vector<std::int32_t> groups;         // the groups it gathers (0-based, ascending)
};

struct correspond_group {
    std::vector<match_index> matches;    // into the candidates, ascending
    double payoff = 0;
    double iters = 0;
    std::int32_t map = -1;               // the map it joined (0 the best, 1 the rival, ...)
};

struct correspond_timings {
    // Seconds: the checks; geodesic solvers, samples and DS, DM, with the
    // eigensolves beside them; the signatures (the longer eigensolve, within
    // samples' time, and their values at the samples); the candidates;
    // payoff and groups; maps and the dense map; and everything.
    double checks = 0, samples = 0, signatures = 0, candidates = 0, groups = 0, map = 0;
    double total = 0;
};

struct correspond_result {
    match_status status = match_status::none;   // ok, weak or none
    std::string message;
    correspond_map best;                        // empty matches with none
    correspond_map rival;                       // filled when weak
    std::vector<std::int64_t> scene_samples, model_samples;   // vertices (0-based)
    std::vector<std::int64_t> candidate_scene, candidate_model;  // into the samples (0-based)
    std::vector<correspond_group> groups;
    double spacing = 0, sigma = 0, min_dist = 0;   // h and the payoff's parameters
    double scene_area = 0;
    correspond_timings timings;
};

enum class correspond_fault {
    none,
    scene_mesh,      // the scene mesh breaks a rule: *mesh says which (several components too)
    model_mesh,      // the same for the model
    too_few,         // as many eigenpairs asked as a mesh has vertices, or no spread of the samples
    factorization,   // a mesh too degenerate for the factorizations of its geodesics or eigenpairs
    eigen,           // the eigensolver did not converge
    non_finite,      // a mesh's geodesic distances between samples hold NaN or Inf
    out_of_memory,
    stopped,
};

// The message of a correspondence's fault other than a mesh's or memory's
// and stopping; parameter names in the host's spelling of Eigenpairs.
std::string correspond_fault_message(correspond_fault fault, const char* eigenpairs_name);

// Corresponds the model mesh M onto the scene mesh S. Takes options that
// pass check_correspond_options. threads: the most threads the stages
// split over (the same result for every count); poll: asked on the
// calling thread every few milliseconds; progress lines go to report under
// options.verbose, on the calling thread.
// base: the faces' first index (1 in Octave, 0 in Python).
correspond_fault correspond_meshes(const mesh_input& S, const mesh_input& M, int base,
                                   const correspond_options& options, correspond_result* result,
                                   mesh_report* mesh, int threads = 1,
                                   stop_poll* poll = nullptr, match_report report = {});
