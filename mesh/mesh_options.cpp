/*
 * Each check turns a value into an empty text or a finished message giving the value and its valid
 * range. Values stay doubles throughout, so fractions, NaN and infinities reach one shared range
 * test instead of an integer conversion.
 */
#include "mesh/mesh_options.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

bool whole_in(double value, double low, double high)
{
    // NaN fails the first comparison and an infinity fails one of the bounds, so floor only has to
    // tell fractions from whole numbers.
    return value >= low && value <= high && value == std::floor(value);
}

std::string number_text(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

const char* const signature_kind_message = "Kind must be 'hks' (heat kernel) or 'wks' (wave kernel).";

std::string check_source(double value, std::int64_t at, std::int64_t nV, int base)
{
    // With nV = 5, base 1 accepts 1 to 5 and base 0 accepts 0 to 4.
    if (whole_in(value, base, static_cast<double>(nV - 1 + base))) return "";
    const std::string name = base == 0 ? "sources[" + std::to_string(at) + "]" : "sources(" + std::to_string(at) + ")";
    return name + " is " + number_text(value) + ", but the mesh has " +
           std::to_string(nV) + " vertices (valid: " + std::to_string(base) + " to " + std::to_string(nV - 1 + base) +
           ").";
}

std::string check_sample_count(double k, std::int64_t nV)
{
    if (whole_in(k, 1, static_cast<double>(nV))) return "";
    return "k must be a whole number of samples from 1 to the " + std::to_string(nV) + " vertices; it is " +
           number_text(k) + ".";
}

std::string check_eigenpairs(double count, std::int64_t nV)
{
    // With nV = 2 the range 2 to 1 is empty, so every count is refused.
    if (whole_in(count, 2, static_cast<double>(nV - 1))) return "";
    return "Eigenpairs must be a whole number from 2 to nV - 1 = " + std::to_string(nV - 1) + "; it is " +
           number_text(count) + ".";
}

std::string check_scales(double count)
{
    if (whole_in(count, 1, 2147483647.0)) return "";
    return "Scales must be a positive whole number; it is " + number_text(count) + ".";
}

bool parse_signature_kind(const std::string& text, signature_kind* kind)
{
    std::string lower;
    // tolower is undefined for a negative char, hence the cast through unsigned char.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "hks") *kind = signature_kind::heat;
    else if (lower == "wks") *kind = signature_kind::wave;
    else return false;
    return true;
}
