// The rules of the mesh entries' arguments beyond their class, and the one
// wording of each, shared by both hosts: each check returns an empty text
// for a valid value, else the message (indices counted from base: 1 in
// Octave, 0 in Python). The hosts read the values as doubles first and
// word a wrong class or shape themselves.
#pragma once

#include <cstdint>
#include <string>

#include "mesh/signatures.h"

// The defaults of tavrin_signatures: 50 eigenpairs (at most nV - 1), 100 scales.
constexpr std::int64_t default_eigenpairs = 50;
constexpr std::int64_t default_scales = 100;

// Source number `at` (counted from base) is a whole vertex index of the mesh.
std::string check_source(double value, std::int64_t at, std::int64_t nV, int base);

// The sample count k: a whole number from 1 to nV.
std::string check_sample_count(double k, std::int64_t nV);

// Eigenpairs: a whole number from 2 to nV - 1.
std::string check_eigenpairs(double count, std::int64_t nV);

// Scales: a whole number from 1 to 2^31 - 1.
std::string check_scales(double count);

// Kind: "hks" or "wks" in any case; false for anything else.
bool parse_signature_kind(const std::string& text, signature_kind* kind);
extern const char* const signature_kind_message;
