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

// The one real scalar reader of the entries' options. Reads a's single
// value into *value: a full array of any numeric class; with sparse_too
// also a sparse double; with logical_too also a logical. False (value
// untouched) for anything else: complex, text, not exactly one element.
inline bool host_real_scalar(const mxArray* a, double* value, bool sparse_too = false, bool logical_too = false)
{
    if (host_numel(a) != 1 || mxIsComplex(a)) return false;
    if (mxIsSparse(a)) {
        if (!sparse_too || !mxIsDouble(a)) return false;
        const mwIndex* jc = mxGetJc(a);
        *value = jc != nullptr && jc[1] > 0 ? mxGetPr(a)[0] : 0.0;
        return true;
    }
    if (mxIsLogical(a) && !logical_too) return false;
    std::vector<double> v;
    if (!host_real_numeric_to_doubles(a, v)) return false;
    *value = v[0];
    return true;
}
