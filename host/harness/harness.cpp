// The harness's array model and host operations. Arrays are kept in one
// registry; data buffers are exactly as long as the array, so a sanitizer
// build catches any read or write past an argument.
#include "harness.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

struct mxArray {
    mxClassID cls = mxDOUBLE_CLASS;
    std::size_t rows = 0;
    std::size_t cols = 0;
    bool complex = false;
    bool sparse = false;
    std::vector<unsigned char> data;  // a sparse array: its stored values
    std::vector<std::size_t> jc;      // a sparse array: its column starts
    std::vector<std::size_t> ir;      // a sparse array: its stored rows
};

namespace {

struct harness_failure {
    std::string id;
    std::string message;
};

std::vector<std::unique_ptr<mxArray>> registry;
std::set<const mxArray*> created_in_call;
std::string console;
std::vector<call_warning> warnings;

// Host conditions set by the tests.
long interrupt_after = -1;
long interrupt_polls = 0;
std::uint64_t allocation_limit = UINT64_MAX;
long probes_allowed = -1;
long probes_made = 0;

std::size_t element_size(mxClassID cls)
{
    switch (cls) {
    case mxDOUBLE_CLASS: return sizeof(double);
    case mxINT32_CLASS: case mxSINGLE_CLASS: return 4;
    case mxCHAR_CLASS: return 2;
    default: return 1;
    }
}

mxArray* new_array(mxClassID cls, std::size_t rows, std::size_t cols, bool complex, bool sparse)
{
    auto a = std::make_unique<mxArray>();
    a->cls = cls;
    a->rows = rows;
    a->cols = cols;
    a->complex = complex;
    a->sparse = sparse;
    if (sparse) {
        if (cols <= (std::size_t(1) << 20)) a->jc.assign(cols + 1, 0);
    } else {
        a->data.assign(rows * cols * element_size(cls) * (complex ? 2 : 1), 0);
    }
    registry.push_back(std::move(a));
    return registry.back().get();
}

std::string format_message(const char* format, std::va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

// --- host operations -----------------------------------------------------------

double* mxGetPr(const mxArray* a)
{
    return a->data.empty() ? nullptr : reinterpret_cast<double*>(const_cast<unsigned char*>(a->data.data()));
}
void* mxGetData(const mxArray* a) { return mxGetPr(a); }
std::size_t mxGetM(const mxArray* a) { return a->rows; }
std::size_t mxGetN(const mxArray* a) { return a->cols; }
std::size_t mxGetNumberOfElements(const mxArray* a) { return a->rows * a->cols; }
bool mxIsDouble(const mxArray* a) { return a->cls == mxDOUBLE_CLASS; }
bool mxIsInt32(const mxArray* a) { return a->cls == mxINT32_CLASS; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsChar(const mxArray* a) { return a->cls == mxCHAR_CLASS; }

int mxGetString(const mxArray* a, char* buf, mwSize buflen)
{
    if (buflen == 0) return 1;
    const std::size_t count = a->cls == mxCHAR_CLASS ? a->data.size() / 2 : 0;
    std::size_t k = 0;
    for (; k < count && k + 1 < buflen; ++k) buf[k] = static_cast<char>(a->data[2 * k]);
    buf[k] = '\0';
    return a->cls == mxCHAR_CLASS && k == count ? 0 : 1;
}

mwIndex* mxGetJc(const mxArray* a)
{
    return a->jc.empty() ? nullptr : const_cast<mwIndex*>(a->jc.data());
}
mwIndex* mxGetIr(const mxArray* a)
{
    return a->ir.empty() ? nullptr : const_cast<mwIndex*>(a->ir.data());
}
mwSize mxGetNzmax(const mxArray* a) { return a->ir.size(); }

mxArray* mxCreateDoubleMatrix(std::int64_t rows, std::int64_t cols, mxComplexity complexity)
{
    if (rows < 0 || cols < 0) {
        mexErrMsgIdAndTxt("harness:negativeSize", "mxCreateDoubleMatrix: negative dimension.");
    }
    // An array the limit does not allow fails as in Octave: no identifier.
    const long double bytes = static_cast<long double>(rows) * static_cast<long double>(cols) * 8.0L *
                              (complexity == mxCOMPLEX ? 2 : 1);
    if (bytes > static_cast<long double>(allocation_limit)) {
        mexErrMsgIdAndTxt("", "failed to allocate %.0Lf bytes of memory", bytes);
    }
    mxArray* a = new_array(mxDOUBLE_CLASS, static_cast<std::size_t>(rows),
                           static_cast<std::size_t>(cols), complexity == mxCOMPLEX, false);
    created_in_call.insert(a);
    return a;
}

// Numeric matrices of the classes the entries create (double, int32),
// with the same allocation limit as mxCreateDoubleMatrix. The elements of
// an uninitialized one hold 0xA5 bytes, a pattern no result has, so that
// tests see any element an entry leaves unwritten.
mxArray* mxCreateNumericMatrix(std::int64_t rows, std::int64_t cols, mxClassID cls, mxComplexity complexity)
{
    if (rows < 0 || cols < 0) {
        mexErrMsgIdAndTxt("harness:negativeSize", "mxCreateNumericMatrix: negative dimension.");
    }
    if (cls != mxDOUBLE_CLASS && cls != mxINT32_CLASS) {
        mexErrMsgIdAndTxt("harness:unsupportedClass", "mxCreateNumericMatrix: only double and int32 arrays.");
    }
    const long double bytes = static_cast<long double>(rows) * static_cast<long double>(cols) *
                              static_cast<long double>(element_size(cls)) * (complexity == mxCOMPLEX ? 2 : 1);
    if (bytes > static_cast<long double>(allocation_limit)) {
        mexErrMsgIdAndTxt("", "failed to allocate %.0Lf bytes of memory", bytes);
    }
    mxArray* a = new_array(cls, static_cast<std::size_t>(rows), static_cast<std::size_t>(cols),
                           complexity == mxCOMPLEX, false);
    created_in_call.insert(a);
    return a;
}

mxArray* mxCreateUninitNumericMatrix(std::int64_t rows, std::int64_t cols, mxClassID cls, mxComplexity complexity)
{
    mxArray* a = mxCreateNumericMatrix(rows, cols, cls, complexity);
    std::fill(a->data.begin(), a->data.end(), static_cast<unsigned char>(0xA5));
    return a;
}

mxArray* mxCreateDoubleScalar(double value)
{
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    std::memcpy(a->data.data(), &value, sizeof value);
    return a;
}

void mxDestroyArray(mxArray* a)
{
    created_in_call.erase(a);
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [a](const std::unique_ptr<mxArray>& p) { return p.get() == a; }),
                   registry.end());
}

void mexErrMsgTxt(const char* message) { throw harness_failure{"", message}; }

void mexErrMsgIdAndTxt(const char* id, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string message = format_message(format, args);
    va_end(args);
    throw harness_failure{id, message};
}

void mexWarnMsgIdAndTxt(const char* id, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string message = format_message(format, args);
    va_end(args);
    warnings.push_back({id, message});
}

bool harness_interrupt_pending()
{
    const long polls_before = interrupt_polls++;
    return interrupt_after >= 0 && polls_before >= interrupt_after;
}

bool harness_can_allocate(std::uint64_t bytes)
{
    const long probes_before = probes_made++;
    if (probes_allowed >= 0 && probes_before >= probes_allowed) return false;
    return bytes <= allocation_limit;
}

int mexPrintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = format_message(format, args);
    va_end(args);
    console += text;
    return static_cast<int>(text.size());
}

// --- test side -------------------------------------------------------------------

mxArray* make_doubles(std::size_t rows, std::size_t cols, const std::vector<double>& values)
{
    mxArray* a = new_array(mxDOUBLE_CLASS, rows, cols, false, false);
    if (!values.empty()) {
        std::memcpy(a->data.data(), values.data(), std::min(values.size() * sizeof(double), a->data.size()));
    }
    return a;
}

mxArray* make_row(const std::vector<double>& values) { return make_doubles(1, values.size(), values); }
mxArray* make_scalar(double value) { return make_doubles(1, 1, {value}); }

mxArray* make_int32s(std::size_t rows, std::size_t cols, const std::vector<std::int32_t>& values)
{
    mxArray* a = new_array(mxINT32_CLASS, rows, cols, false, false);
    if (!values.empty()) std::memcpy(a->data.data(), values.data(), std::min(values.size() * 4, a->data.size()));
    return a;
}

mxArray* make_int32_row(const std::vector<std::int32_t>& values) { return make_int32s(1, values.size(), values); }

mxArray* make_string(const std::string& text)
{
    mxArray* a = new_array(mxCHAR_CLASS, 1, text.size(), false, false);
    for (std::size_t k = 0; k < text.size(); ++k) a->data[2 * k] = static_cast<unsigned char>(text[k]);
    return a;
}

mxArray* make_sparse(std::size_t rows, std::size_t cols, const std::vector<std::size_t>& jc,
                     const std::vector<std::size_t>& ir, const std::vector<double>& vals)
{
    mxArray* a = new_array(mxDOUBLE_CLASS, rows, cols, false, true);
    a->jc = jc;
    a->ir = ir;
    a->data.assign(vals.size() * sizeof(double), 0);
    if (!vals.empty()) std::memcpy(a->data.data(), vals.data(), a->data.size());
    return a;
}

mxArray* make_array(mxClassID cls, std::size_t rows, std::size_t cols, bool complex, bool sparse)
{
    return new_array(cls, rows, cols, complex, sparse);
}

call_result harness_call(mex_entry entry, int nlhs, const std::vector<const mxArray*>& args)
{
    call_result result;
    std::vector<mxArray> before;
    for (const mxArray* a : args) before.push_back(*a);

    // Octave gives max(nlhs, 1) slots; a few guarded slots follow them.
    const std::size_t slots = static_cast<std::size_t>(std::max(nlhs, 1));
    const std::size_t guard = 8;
    static mxArray guard_marker;
    mxArray* const sentinel = &guard_marker;
    std::vector<mxArray*> plhs(slots + guard, sentinel);
    std::fill(plhs.begin(), plhs.begin() + static_cast<std::ptrdiff_t>(slots), nullptr);

    console.clear();
    warnings.clear();
    created_in_call.clear();
    interrupt_polls = 0;
    try {
        entry(nlhs, plhs.data(), static_cast<int>(args.size()), const_cast<const mxArray**>(args.data()));
    } catch (const harness_failure& failure) {
        result.failed = true;
        result.id = failure.id;
        result.message = failure.message;
    }
    result.console = console;
    result.warnings = warnings;
    result.interrupt_polls = interrupt_polls;
    for (std::size_t k = slots; k < plhs.size(); ++k) {
        if (plhs[k] != sentinel) result.slots_overrun = true;
    }
    plhs.resize(slots);
    result.outputs = plhs;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const mxArray& was = before[k];
        if (args[k]->data != was.data || args[k]->jc != was.jc || args[k]->ir != was.ir) {
            result.arguments_changed = true;
        }
    }
    // The host discards the slots of a failed call: whatever is left in
    // them is lost.
    for (const mxArray* a : created_in_call) {
        if (result.failed || std::find(plhs.begin(), plhs.end(), a) == plhs.end()) ++result.leaked;
    }
    created_in_call.clear();
    return result;
}

std::vector<double> values_of(const mxArray* a)
{
    std::vector<double> v(a->rows * a->cols);
    if (!v.empty()) std::memcpy(v.data(), a->data.data(), v.size() * sizeof(double));
    return v;
}

std::size_t rows_of(const mxArray* a) { return a->rows; }
std::size_t cols_of(const mxArray* a) { return a->cols; }

void harness_reset()
{
    registry.clear();
    created_in_call.clear();
    console.clear();
    warnings.clear();
    interrupt_after = -1;
    interrupt_polls = 0;
    allocation_limit = UINT64_MAX;
    probes_allowed = -1;
    probes_made = 0;
}

void harness_set_interrupt_after(long polls) { interrupt_after = polls; }
void harness_limit_allocations(std::uint64_t max_bytes) { allocation_limit = max_bytes; }
void harness_fail_probes_after(long probes)
{
    probes_allowed = probes;
    probes_made = 0;
}
