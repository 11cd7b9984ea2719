// The registration's usage rules and fault words (see match/match_faults.h).
#include "match/match_faults.h"

#include <cstdio>
#include <cstring>

#include "common/magnitude.h"

namespace {

// Turns a broken usage rule or a fault of the registration into the text a host raises.
// check_match_usage names the first rule a call breaks, the functions ending in _words map a code
// to its mnemonic and a marked text, and fault_message has spelled replace the marks by the host's
// own keys. Every key, alone or in the list of options, is spelled through key_of.
// point_refusal_advice stands beside that path: its result still holds marks, so it must pass
// through spelled before a user reads it.
std::string key_of(const std::string& name, const key_spelling& s)
{
    // host_key cuts a longer key at 63 characters instead of writing past the buffer.
    char key[64];
    host_key(name.c_str(), s.camel, key, sizeof key);
    // Only the opening quote is added here. The caller closes the key with s.quote or s.set_false,
    // which is why "'Rigid" can end as "'Rigid', false".
    return std::string(s.quote) + key;
}

// The options of the points alone, in the table's order: "a, b and c".
std::string point_option_list(const key_spelling& s)
{
    // last holds back the newest key until another one follows, so that the final key can be
    // joined by "and" instead of a comma.
    std::string list, last;
    for (int k = 0; k < match_option_count; ++k) {
        if (match_option_table[k].stage != option_stage::points) continue;
        if (!last.empty()) list += (list.empty() ? "" : ", ") + last;
        last = key_of(match_option_table[k].name, s) + s.quote;
    }
    // A single key stands alone without "and", and no key at all gives an empty string.
    return list.empty() ? last : list + " and " + last;
}

}  // namespace

// Works in one pass from left to right: plain characters are copied, and a mark from '{' to the
// next '}' is replaced as a whole.
std::string spelled(const char* text, const key_spelling& s)
{
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        // A '{' with no '}' after it is no mark and is copied as it stands.
        const char* end = *c == '{' ? std::strchr(c, '}') : nullptr;
        if (end == nullptr) {
            out += *c;
            continue;
        }
        const std::string mark(c + 1, end);
        const std::size_t eq = mark.find("=false");
        // The two reserved marks are compared first, since the last branch takes any other mark
        // for an option's name and would spell "candidates" as a quoted key.
        if (mark == "candidates") out += s.candidates;
        else if (mark == "point_options") out += point_option_list(s);
        else if (eq != std::string::npos) out += key_of(mark.substr(0, eq), s) + s.set_false;
        else out += key_of(mark, s) + s.quote;
        // The loop's own increment then steps over the '}'. Replacement text goes straight to out
        // and is never searched for marks.
        c = end;
    }
    return out;
}

std::string fault_message(const fault_words& words, const key_spelling& spelling, const char* scene)
{
    // The marks are spelled before the scene's name is joined on, so a brace in that name would
    // stay as it is.
    const std::string text = spelled(words.text, spelling);
    return words.after_scene ? std::string(scene) + " " + text + "." : text;
}

// The order of the tests carries meaning: later ones rely on what earlier ones have ruled out, so
// moving a line can change which fault a call gets.
match_usage check_match_usage(const match_call& c)
{
    if (c.candidates && c.point_options) return match_usage::point_options_with_candidates;
    if (!c.candidates && !c.points) return match_usage::points_alone_without_points;
    if (!c.candidates && (c.DS || c.DM)) return match_usage::points_alone_with_distances;
    // Without candidates the two tests above have already required points, so this one can hold
    // only for a call with candidates. Such a call with DS alone and no points ends here, not at
    // distances_apart.
    if (!c.points && !(c.DS && c.DM)) return match_usage::neither_points_nor_distances;
    if (c.DS != c.DM) return match_usage::distances_apart;
    // Only an explicit 1 is refused; the default -1 leaves the choice open and passes.
    if (c.rigid == 1 && !c.points) return match_usage::rigid_without_points;
    // c.d is meaningful here because a call without candidates has been shown to give points;
    // otherwise its default 0 would be reported as a wrong dimension.
    if (!c.candidates && c.d != 3) return match_usage::points_alone_not_3d;
    if (!c.candidates && c.rigid == 0) return match_usage::points_alone_not_rigid;
    return match_usage::ok;
}

// The switch has no default label, so that a compiler can warn when a new rule gets no words. The
// return after it gives ok its empty strings.
fault_words usage_words(match_usage usage)
{
    switch (usage) {
    case match_usage::ok: break;
    case match_usage::point_options_with_candidates:
        return {"usage", "{point_options} apply to matching from the points alone, without {candidates}."};
    case match_usage::points_alone_without_points:
        return {"usage", "Give the points P and Q, or {candidates} with {DS} and {DM}."};
    case match_usage::points_alone_with_distances: return {"usage", "{DS} and {DM} need {candidates}."};
    case match_usage::neither_points_nor_distances:
        return {"usage", "Give the points P and Q, or their distances with {DS} and {DM}."};
    case match_usage::distances_apart: return {"invalidDS", "Give {DS} and {DM} together."};
    case match_usage::rigid_without_points: return {"noPoints", "A rigid match needs the points P and Q."};
    case match_usage::points_alone_not_3d:
        return {"poseDimension", "Matching from the points alone takes 3-D points, one per row of 3 coordinates; "
                                 "for others give {candidates}."};
    case match_usage::points_alone_not_rigid:
        return {"invalidOption", "Matching from the points alone is rigid: leave out {rigid}."};
    }
    return {"", ""};
}

// none and stopped yield empty strings, not null, so a caller has to tell them apart from real
// faults before it raises anything.
fault_words match_fault_words(match_fault fault)
{
    switch (fault) {
    case match_fault::none:
    case match_fault::stopped: break;
    case match_fault::no_spread_few:
        return {"noSpread", "The scale cannot be derived from fewer than two scene samples: give {spacing} (or "
                            "{sigma}, {min_dist} and {tolerance})."};
    case match_fault::no_spread_same:
        return {"noSpread", "The scene samples all lie at one place, so no spacing follows from them: give {spacing}."};
    // Borrows the usage rule's words, so that the same mistake reads alike whether it is found
    // before the run or during it.
    case match_fault::no_points: return usage_words(match_usage::rigid_without_points);
    case match_fault::pose_dimension:
        return {"poseDimension", "A rigid match takes points of 2 or 3 coordinates: give {rigid=false} for others."};
    // The last true sets after_scene: the rule's text is only a predicate, and fault_message puts
    // the scene argument's name before it and a period after it.
    case match_fault::out_of_range: return {"outOfRange", magnitude_rule, false, true};
    case match_fault::non_finite:
        return {"nonFinite", "The payoff of a group is NaN or Inf: the distances hold NaN or Inf values."};
    case match_fault::out_of_memory:
        return {"outOfMemory", "out of memory: the registration's payoff does not fit.", true};
    }
    return {"", ""};
}

fault_words point_fault_words(point_match_fault fault)
{
    switch (fault) {
    case point_match_fault::none:
    case point_match_fault::stopped:
    case point_match_fault::match: break;
    case point_match_fault::too_few:
        return {"noSpread", "Matching from the points alone needs at least two scene points and one model point."};
    case point_match_fault::no_spread:
        return {"noSpread", "The scene points all lie at one place, so no scale follows from them: give {voxel}."};
    case point_match_fault::out_of_range: return {"outOfRange", magnitude_rule, false, true};
    // A count past the limit is raised as the host's out-of-memory error too, with the same
    // mnemonic as a failed allocation, but its text names the settings to change.
    case point_match_fault::too_many:
        return {"outOfMemory", "The keypoints' candidates pass 2^31: give a larger {voxel} or fewer {neighbours}.",
                true};
    case point_match_fault::out_of_memory:
        return {"outOfMemory", "out of memory: the registration from points does not fit.", true};
    }
    return {"", ""};
}

// Chooses among three texts by how far the count lies from the default number of keypoints. With
// the default of 1500, 999 asks for more keypoints, 4501 for fewer, and 1000 to 4500, both ends
// included, gets the general advice.
std::string point_refusal_advice(std::int64_t scene_keypoints)
{
    // Read from the field's initializer, so a changed default moves both bounds and the number
    // quoted in the text.
    const double usual = point_match_options{}.keypoints;
    char text[240];
    if (static_cast<double>(scene_keypoints) < usual / 1.5)
        std::snprintf(text, sizeof text, " Only %lld scene keypoints carry the descriptors: give a larger {keypoints} "
                      "(the default is %.0f) or a smaller {voxel}.", static_cast<long long>(scene_keypoints), usual);
    else if (static_cast<double>(scene_keypoints) > 3.0 * usual)
        std::snprintf(text, sizeof text, " %lld scene keypoints leave each descriptor little of the surface: give a "
                      "smaller {keypoints} (the default is %.0f) or a larger {voxel}.",
                      static_cast<long long>(scene_keypoints), usual);
    else
        std::snprintf(text, sizeof text, " Another {keypoints} (%lld scene keypoints now) or more {neighbours} may "
                      "tell the poses apart.", static_cast<long long>(scene_keypoints));
    return text;
}
