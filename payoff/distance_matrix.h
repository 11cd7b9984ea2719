// The distance matrix of sample coordinates by the one distance rule of
// common/point_distance.h, the DS and DM that make the DS builders give the
// payoff of the builders from coordinates (payoff/coordinate_payoff.h) bit
// for bit. A pure routine on plain arrays: it checks nothing, allocates
// nothing and reports nothing.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

// Fills the nP-by-nQ matrix D (column by column, room for nP*nQ doubles):
// D[i + j*nP] = point_distance of row i of P (nP-by-d, column by column)
// and row j of Q (nQ-by-d). With Q null, Q is P (nQ is then nP) and
// D[i + j*nP] = row_distance(P, nP, d, i, j): symmetric bit for bit, zero
// on the diagonal. NaN coordinates give NaN distances. Every entry is
// written (nothing when nP or nQ is 0).
//
// threads (optional): the most threads to split the columns over; D is the
// same bit for bit for every count. poll (optional): asked on the calling
// thread every few milliseconds; when it stops the build, D is partly
// written and poll->stopped set.
void build_distance_matrix(const double* P, std::int64_t nP, const double* Q, std::int64_t nQ, std::int32_t d,
                           double* D, int threads = 1, stop_poll* poll = nullptr);
