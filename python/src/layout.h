// A sparse payoff layout owned by the Python module: checked once when it
// is made, immutable afterwards, so that the sparse solver can follow its
// indices from any thread without checking them again.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrin_python {

struct owned_layout {
    std::int32_t n = 0;
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> cols;
    std::vector<double> vals;
    std::vector<std::int32_t> lookup;

    std::int32_t nnz() const { return static_cast<std::int32_t>(rows.size()); }
};

}  // namespace tavrin_python
