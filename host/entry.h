// One plug-in call as its entry sees it: the entry's name, from which every
// identifier of the call is composed ("name:mnemonic"), its arguments by
// position and by name, and its errors and warnings (host/ending.h ends a
// call that runs its core).
//
//   enum { IN_S, IN_THRESHOLD, IN_COUNT };
//   host_entry entry("dense_payoff_layout", nlhs, plhs, nrhs, prhs);
//   entry.take_positional(1, IN_COUNT, usage);     // 1 to 2 arguments
//   entry.limit_outputs(4, "usage", usage);
//   const mxArray* S = entry.argument(IN_S);
//   if (...) entry.fail("notSquare", "S must be a square matrix.");
//
// Arguments are read as positions (the entry's enum): argument(k) is the
// argument at k, or null when the call leaves it out; optional(k) is also
// null for an empty double array ([]), which asks for the default.
// take_positional may also accept trailing name-value pairs that stand for
// optional positions (names in any case, as the .m functions take theirs):
// a text at an optional position that names an option, or any argument
// past the last position, begins them; a later pair overrides an earlier
// one and the positional value. One 1-by-1 struct as the last argument,
// past the last position, stands for its fields as pairs (field names
// in any case; a field never set is left out). Every error is the entry's
// own: usage for a count out of range, a name without its value or a
// struct of other than one element, unknownOption for a name that is not
// a text or not an option.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/host.h"

// An identifier composed for a call: "name:mnemonic".
struct host_id {
    char text[96];
    const char* c_str() const { return text; }
};

// A name-value option: its name as documented ("MaxDist") and the
// position it stands for.
struct host_option {
    const char* name;
    int position;
};

class host_entry {
public:
    static constexpr int max_positions = 16;

    host_entry(const char* name, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
        : name_(name), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs)
    {
    }
    host_entry(const host_entry&) = delete;
    host_entry& operator=(const host_entry&) = delete;

    const char* name() const { return name_; }

    // The identifier name:mnemonic.
    host_id id(const char* mnemonic) const
    {
        host_id composed;
        std::snprintf(composed.text, sizeof composed.text, "%s:%s", name_, mnemonic);
        return composed;
    }

    // Ends the call with name:mnemonic and message. Never returns.
    [[noreturn]] void fail(const char* mnemonic, const char* message) const
    {
        host_fail(id(mnemonic).c_str(), message);
    }

    // A warning name:mnemonic; the call goes on.
    void warn(const char* mnemonic, const char* message) const { host_warn(id(mnemonic).c_str(), message); }

    // Takes from `required` to `positions` positional arguments (every
    // position then is one of the entry's enum), else fails with usage.
    void take_positional(int required, int positions, const char* usage)
    {
        take(required, positions, nullptr, 0, usage);
    }

    // The same, followed by name-value pairs for the options given.
    void take_positional(int required, int positions, const host_option* options, int option_count,
                         const char* usage)
    {
        take(required, positions, options, option_count, usage);
    }

    // Fails with mnemonic and message when more than `most` outputs are asked.
    void limit_outputs(int most, const char* mnemonic, const char* message) const
    {
        if (nlhs_ > most) fail(mnemonic, message);
    }

    // --- the class and size checks every entry makes, each ending the call
    // with name:mnemonic ---

    // Unless a is a real, full double array.
    void require_real_double(const mxArray* a, const char* mnemonic, const char* message) const
    {
        if (!host_is_real_double(a)) fail(mnemonic, message);
    }

    // Unless a is a non-empty real, full double array (a scalar argument,
    // of which the first element is read): "<name> must be a non-empty
    // real double."
    void require_scalar(const mxArray* a, const char* mnemonic, const char* name) const
    {
        if (host_is_real_double(a) && host_numel(a) != 0) return;
        char message[96];
        std::snprintf(message, sizeof message, "%s must be a non-empty real double.", name);
        fail(mnemonic, message);
    }

    // Unless a is a real, full double array of exactly one element.
    void require_double_scalar(const mxArray* a, const char* mnemonic, const char* message) const
    {
        if (!host_is_real_double(a) || host_numel(a) != 1) fail(mnemonic, message);
    }

    // Unless a is a real int32 array.
    void require_int32(const mxArray* a, const char* mnemonic, const char* message) const
    {
        if (!mxIsInt32(a) || mxIsComplex(a)) fail(mnemonic, message);
    }

    // Unless a holds at least count elements.
    void require_length(const mxArray* a, std::int64_t count, const char* mnemonic, const char* message) const
    {
        if (count > 0 && host_numel(a) < static_cast<std::uint64_t>(count)) fail(mnemonic, message);
    }

    // The argument at position k, or null when the call leaves it out.
    const mxArray* argument(int k) const { return k >= 0 && k < max_positions ? given_[k] : nullptr; }

    // The same, null also for an empty double array ([]): the default.
    const mxArray* optional(int k) const
    {
        const mxArray* a = argument(k);
        if (a != nullptr && host_is_real_double(a) && host_numel(a) == 0) return nullptr;
        return a;
    }

    // Hands the created outputs over to the host (see host_hand_over).
    void hand_over(mxArray* const outputs[], int count) const { host_hand_over(nlhs_, plhs_, outputs, count); }

private:
    // True for a row of text, as the name of an option is given.
    static bool is_text(const mxArray* a) { return mxIsChar(a) && host_rows(a) == 1; }

    // The option a names (any case), or -1.
    static int option_named(const mxArray* a, const host_option* options, int option_count)
    {
        char text[64];
        if (!is_text(a) || host_numel(a) >= sizeof text || mxGetString(a, text, sizeof text) != 0) return -1;
        return option_called(text, options, option_count);
    }

    // The option called text (any case), or -1.
    static int option_called(const char* text, const host_option* options, int option_count)
    {
        for (int k = 0; k < option_count; ++k) {
            const char* name = options[k].name;
            std::size_t i = 0;
            while (name[i] != '\0' && std::tolower(static_cast<unsigned char>(text[i])) ==
                                          std::tolower(static_cast<unsigned char>(name[i]))) {
                ++i;
            }
            if (name[i] == '\0' && text[i] == '\0') return k;
        }
        return -1;
    }

    void take(int required, int positions, const host_option* options, int option_count, const char* usage)
    {
        if (positions > max_positions) fail("usage", usage);
        // Where the pairs begin: at an option's name in an optional
        // position, or past the last position.
        int first_name = nrhs_;
        for (int k = required; k < nrhs_ && option_count > 0; ++k) {
            if (k >= positions || option_named(prhs_[k], options, option_count) >= 0) {
                first_name = k;
                break;
            }
        }
        if (first_name < required || first_name > positions) fail("usage", usage);
        for (int k = 0; k < first_name; ++k) given_[k] = prhs_[k];
        if (first_name == nrhs_) return;
        if (first_name == nrhs_ - 1 && mxIsStruct(prhs_[first_name])) {
            take_struct(prhs_[first_name], options, option_count);
            return;
        }
        // Past the last position only a name may stand; anything else is
        // one argument too many.
        if (!is_text(prhs_[first_name])) fail("usage", usage);
        if ((nrhs_ - first_name) % 2 != 0) fail("usage", "Options must come in name-value pairs.");
        for (int k = first_name; k < nrhs_; k += 2) {
            given_[options[check_name(prhs_[k], options, option_count)].position] = prhs_[k + 1];
        }
    }

    // The fields of the options struct a as name-value pairs, in field order.
    void take_struct(const mxArray* a, const host_option* options, int option_count)
    {
        if (host_numel(a) != 1) fail("usage", "An options struct must hold one element.");
        const int fields = mxGetNumberOfFields(a);
        for (int f = 0; f < fields; ++f) {
            const char* name = mxGetFieldNameByNumber(a, f);
            const int option = option_called(name != nullptr ? name : "", options, option_count);
            if (option < 0) fail_unknown(name != nullptr ? name : "");
            const mxArray* value = mxGetFieldByNumber(a, 0, f);
            if (value != nullptr) given_[options[option].position] = value;
        }
    }

    // Fails with unknownOption for the name text, shown cut to 63 characters.
    [[noreturn]] void fail_unknown(const char* text) const
    {
        char message[128];
        std::snprintf(message, sizeof message, "Unknown option '%.63s'.", text);
        fail("unknownOption", message);
    }

    // The option a names; fails with unknownOption unless it names one.
    int check_name(const mxArray* a, const host_option* options, int option_count) const
    {
        if (!is_text(a)) fail("unknownOption", "Option names must be strings.");
        const int option = option_named(a, options, option_count);
        if (option >= 0) return option;
        // A longer name is shown cut to the buffer.
        char text[64] = {};
        mxGetString(a, text, sizeof text);
        fail_unknown(text);
    }

    const char* name_;
    int nlhs_;
    mxArray** plhs_;
    int nrhs_;
    const mxArray** prhs_;
    const mxArray* given_[max_positions] = {};
};
