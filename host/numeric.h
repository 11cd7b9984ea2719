// Numeric arguments of any class, read as doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host.h"

namespace host_numeric_detail {
template <class T>
void widen(const void* data, std::size_t count, std::vector<double>& out)
{
    const T* in = static_cast<const T*>(data);
    for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<double>(in[k]);
}
}  // namespace host_numeric_detail

// True for a real, full array of a numeric class or logical: the arguments
// host_real_numeric_to_doubles reads.
inline bool host_is_real_numeric(const mxArray* a)
{
    return (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) && !mxIsSparse(a);
}

// Sets out to a's elements in storage order, each converted to the nearest
// double (exact for every class but 64-bit integers beyond 2^53), and
// returns true; returns false, leaving out empty, unless
// host_is_real_numeric(a). May throw std::bad_alloc.
inline bool host_real_numeric_to_doubles(const mxArray* a, std::vector<double>& out)
{
    using namespace host_numeric_detail;
    out.clear();
    if (!host_is_real_numeric(a)) return false;
    const std::size_t count = static_cast<std::size_t>(host_numel(a));
    out.resize(count);
    if (count == 0) return true;
    const void* data = mxIsLogical(a) ? static_cast<const void*>(mxGetLogicals(a)) : mxGetData(a);
    switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS: widen<double>(data, count, out); break;
    case mxSINGLE_CLASS: widen<float>(data, count, out); break;
    case mxINT8_CLASS: widen<std::int8_t>(data, count, out); break;
    case mxUINT8_CLASS: widen<std::uint8_t>(data, count, out); break;
    case mxINT16_CLASS: widen<std::int16_t>(data, count, out); break;
    case mxUINT16_CLASS: widen<std::uint16_t>(data, count, out); break;
    case mxINT32_CLASS: widen<std::int32_t>(data, count, out); break;
    case mxUINT32_CLASS: widen<std::uint32_t>(data, count, out); break;
    case mxINT64_CLASS: widen<std::int64_t>(data, count, out); break;
    case mxUINT64_CLASS: widen<std::uint64_t>(data, count, out); break;
    case mxLOGICAL_CLASS: widen<mxLogical>(data, count, out); break;
    default: out.clear(); return false;
    }
    return true;
}
