// The registration's usage rules and the words of every fault, written once
// for both hosts. A text names options and arguments by marks that each
// host spells its own way (key_spelling): {spacing} becomes 'Spacing' in
// Octave and spacing in Python, {rigid=false} 'Rigid', false and
// rigid=False, {candidates} candidate_matches and matches.
#pragma once

#include <string>

#include "match/point_registration.h"
#include "match/registration.h"

// How a host spells what the texts mark.
struct key_spelling {
    bool camel;              // option keys in CamelCase (host_key)
    const char* quote;       // around a key: "'" or ""
    const char* set_false;   // after a key set false: "', false" or "=False" (the quote included)
    const char* candidates;  // the candidates' argument: "candidate_matches" or "matches"
};

// A fault as a host raises it: an identifier's mnemonic (Octave's
// tavrin_match:noSpread), the text with its marks, and whether it is
// the host's out-of-memory error.
struct fault_words {
    const char* mnemonic;
    const char* text;
    bool memory = false;
    bool after_scene = false;  // the text follows the name of the scene's argument (P, or DS), and a period
};

// The text with its marks spelled: {name}, {name=false}, {candidates},
// and {point_options}, the list of the options of the points alone
// ("a, b and c").
std::string spelled(const char* text, const key_spelling& spelling);

// A fault's message: its text spelled, after the scene's argument's name
// where the words say so.
std::string fault_message(const fault_words& words, const key_spelling& spelling, const char* scene);

// The shape of a call of the registration, as the host finds it.
struct match_call {
    bool candidates = false;     // candidate matches given (else: from the points alone)
    bool points = false;         // P and Q given
    int d = 0;                   // their coordinates
    bool DS = false, DM = false;  // distances given
    bool point_options = false;  // any option of the points alone given
    int rigid = -1;              // as given (match_options::rigid)
};

enum class match_usage {
    ok,
    point_options_with_candidates,
    points_alone_without_points,
    points_alone_with_distances,
    neither_points_nor_distances,
    distances_apart,             // DS without DM or DM without DS
    rigid_without_points,
    points_alone_not_3d,
    points_alone_not_rigid,
};

// The first usage rule the call breaks, in the order listed.
match_usage check_match_usage(const match_call& call);

fault_words usage_words(match_usage usage);
fault_words match_fault_words(match_fault fault);        // none and stopped: no words
fault_words point_fault_words(point_match_fault fault);  // none, stopped and match: no words

// What a refusal from the points alone (status weak or none) ends with:
// the setting to change, given the scene keypoints the call used; with
// marks, as the texts above, and a leading space.
std::string point_refusal_advice(std::int64_t scene_keypoints);
