// The dense solver's first payoff vector: the full product of A and x.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

// y_i = sum over k of A[i*n + k] * x_k, for i = 0..n-1, each sum in index
// order. Returns false, with y partly written, when poll asks to stop.
bool payoff_product(const double* A, const double* x, std::int32_t n, double* y,
                    stop_poll* poll = nullptr);
