// Struct outputs: a struct array under construction that releases itself
// (and every value set into it) unless it is handed over with release().
//
//   static const char* const names[] = {"matches", "payoff"};
//   host_struct groups(count, 1, names, 2);
//   groups.set_row(k, "matches", matches);
//   groups.set_double(k, "payoff", payoff);
//   outputs[OUT_GROUPS] = groups.release();   // then host_end_call's
//
// Each set_* makes its value and sets it into the field at element index
// (0-based, column-major); a value it replaces is released.
#pragma once

#include <cstddef>
#include <vector>

#include "host/host.h"

class host_struct {
public:
    host_struct(std::size_t rows, std::size_t cols, const char* const names[], int count)
        : array_(mxCreateStructMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), count,
                                      const_cast<const char**>(names)))
    {
    }
    host_struct(const host_struct&) = delete;
    host_struct& operator=(const host_struct&) = delete;
    ~host_struct()
    {
        if (array_ != nullptr) mxDestroyArray(array_);
    }

    // The value as the field's own (it is released with the struct).
    void set(std::size_t index, const char* name, mxArray* value)
    {
        mxArray* old = mxGetField(array_, static_cast<mwIndex>(index), name);
        mxSetField(array_, static_cast<mwIndex>(index), name, value);
        if (old != nullptr && old != value) mxDestroyArray(old);
    }
    void set_double(std::size_t index, const char* name, double value)
    {
        set(index, name, mxCreateDoubleScalar(value));
    }
    // A 1-by-n row of the values (1-by-0 when there are none).
    void set_row(std::size_t index, const char* name, const std::vector<double>& values)
    {
        mxArray* row = mxCreateDoubleMatrix(1, static_cast<mwSize>(values.size()), mxREAL);
        set(index, name, row);
        double* out = mxGetPr(row);
        for (std::size_t k = 0; k < values.size(); ++k) out[k] = values[k];
    }
    void set_string(std::size_t index, const char* name, const char* text)
    {
        set(index, name, mxCreateString(text));
    }
    void set_logical(std::size_t index, const char* name, bool value)
    {
        set(index, name, mxCreateLogicalScalar(value ? 1 : 0));
    }
    // Another struct, which this one takes over.
    void set_struct(std::size_t index, const char* name, host_struct& value) { set(index, name, value.release()); }

    // Hands the array over: the caller owns it (an output slot).
    mxArray* release()
    {
        mxArray* a = array_;
        array_ = nullptr;
        return a;
    }

private:
    mxArray* array_;
};
