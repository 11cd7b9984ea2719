// The MEX operations of host/octave/mex.h over Octave's C++ interface, and
// the call of an entry's mexFunction as an Octave function. Octave's
// headers declare an tavrin_native_array of their own, so this file does not include
// host/octave/mex.h: it defines the same functions on tavrin_native_array,
// the type that mex.h calls mxArray, with the same names once linked.
#include "host/octave/octave_host.h"

#include <octave/oct.h>
#include <octave/error.h>
#include <octave/int32NDArray.h>
#include <octave/dSparse.h>
#include <octave/oct-map.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

struct tavrin_native_array {
    // An argument: the caller's value, read in place through an array that
    // shares its data (made when the data are first asked for).
    bool argument = false;
    octave_value value;
    NDArray doubles;
    int32NDArray int32s;
    SparseMatrix sparse;
    bool fetched = false;
    // A struct argument's field names and the values of its first element
    // (made on first use), read as arguments.
    bool fields_read = false;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<tavrin_native_array>> fields;
    // An output: its class, its size and its buffer, from operator new (no
    // buffer for an empty one), until Octave takes the buffer over.
    mxClassID cls = mxDOUBLE_CLASS;
    std::size_t rows = 0;
    std::size_t cols = 0;
    void* buffer = nullptr;
};

// The sparse arrays' positions are read in place as mwIndex.
static_assert(std::is_same<mwIndex, octave_idx_type>::value || sizeof(mwIndex) == sizeof(octave_idx_type),
              "mwIndex and octave_idx_type differ");

namespace {

// The sparse double argument a shares the data of (made on first use).
const SparseMatrix& sparse_of(const tavrin_native_array* a)
{
    tavrin_native_array* self = const_cast<tavrin_native_array*>(a);
    if (!a->fetched) self->sparse = a->value.sparse_matrix_value();
    self->fetched = true;
    return a->sparse;
}

// The call that runs: its function's name and the outputs it has made.
struct call_state {
    const char* name;
    std::vector<std::unique_ptr<tavrin_native_array>> made;
};
call_state* current = nullptr;

std::size_t element_size(mxClassID cls) { return cls == mxINT32_CLASS ? 4 : 8; }

tavrin_native_array* make_output(std::size_t rows, std::size_t cols, mxClassID cls, bool zeroed)
{
    if (cls != mxDOUBLE_CLASS && cls != mxINT32_CLASS) {
        error_with_id("tavrin:hostClass", "%s: an output of class %d is not supported", current->name,
                      static_cast<int>(cls));
    }
    auto a = std::make_unique<tavrin_native_array>();
    a->cls = cls;
    a->rows = rows;
    a->cols = cols;
    const std::size_t count = rows * cols;
    if (count != 0) {
        if (count > SIZE_MAX / element_size(cls)) {
            error("%s: out of memory or dimension too large for Octave's index type", current->name);
        }
        const std::size_t bytes = count * element_size(cls);
        try {
            a->buffer = ::operator new(bytes);
        } catch (const std::bad_alloc&) {
            error("%s: out of memory or dimension too large for Octave's index type", current->name);
        }
        if (zeroed) std::memset(a->buffer, 0, bytes);
    }
    current->made.push_back(std::move(a));
    return current->made.back().get();
}

void release_buffer(tavrin_native_array* a)
{
    if (a->buffer != nullptr) ::operator delete(a->buffer);
    a->buffer = nullptr;
}

// The value Octave gets for an output; its buffer becomes the value's data.
octave_value hand_over(tavrin_native_array* a)
{
    const dim_vector dims(static_cast<octave_idx_type>(a->rows), static_cast<octave_idx_type>(a->cols));
    void* buffer = a->buffer;
    a->buffer = nullptr;
    if (a->cls == mxINT32_CLASS) {
        if (buffer == nullptr) return octave_value(int32NDArray(dims));
        return octave_value(int32NDArray(Array<octave_int32>(static_cast<octave_int32*>(buffer), dims)));
    }
    if (buffer == nullptr) return octave_value(NDArray(dims));
    return octave_value(NDArray(Array<double>(static_cast<double*>(buffer), dims)));
}

// Reads the field names and first element of the struct argument a.
void read_fields(const tavrin_native_array* a)
{
    tavrin_native_array* self = const_cast<tavrin_native_array*>(a);
    if (a->fields_read) return;
    self->fields_read = true;
    const octave_map map = a->value.map_value();
    const string_vector keys = map.fieldnames();
    for (octave_idx_type f = 0; f < keys.numel(); ++f) {
        self->names.push_back(keys(f));
        auto field = std::make_unique<tavrin_native_array>();
        field->argument = true;
        if (map.numel() > 0) field->value = map.contents(keys(f))(0);
        self->fields.push_back(std::move(field));
    }
}

std::string format_text(const char* format, std::va_list args)
{
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace

// --- arguments ----------------------------------------------------------------

std::size_t mxGetM(const tavrin_native_array* a)
{
    if (!a->argument) return a->rows;
    return static_cast<std::size_t>(a->value.dims()(0));
}

std::size_t mxGetN(const tavrin_native_array* a)
{
    if (!a->argument) return a->cols;
    const dim_vector dims = a->value.dims();
    std::size_t cols = 1;
    for (int k = 1; k < dims.ndims(); ++k) cols *= static_cast<std::size_t>(dims(k));
    return cols;
}

mwSize mxGetNumberOfDimensions(const tavrin_native_array* a)
{
    if (!a->argument) return 2;
    return static_cast<mwSize>(a->value.dims().ndims());
}

std::size_t mxGetNumberOfElements(const tavrin_native_array* a)
{
    if (!a->argument) return a->rows * a->cols;
    return static_cast<std::size_t>(a->value.numel());
}

bool mxIsDouble(const tavrin_native_array* a) { return a->argument ? a->value.is_double_type() : a->cls == mxDOUBLE_CLASS; }
bool mxIsInt32(const tavrin_native_array* a) { return a->argument ? a->value.is_int32_type() : a->cls == mxINT32_CLASS; }
bool mxIsComplex(const tavrin_native_array* a) { return a->argument && a->value.iscomplex(); }
bool mxIsSparse(const tavrin_native_array* a) { return a->argument && a->value.issparse(); }
bool mxIsChar(const tavrin_native_array* a) { return a->argument && a->value.is_string(); }

// Options structs: the fields of a struct argument's first element.
bool mxIsStruct(const tavrin_native_array* a) { return a->argument && a->value.isstruct(); }

int mxGetNumberOfFields(const tavrin_native_array* a)
{
    if (!mxIsStruct(a)) return 0;
    read_fields(a);
    return static_cast<int>(a->names.size());
}

const char* mxGetFieldNameByNumber(const tavrin_native_array* a, int field)
{
    if (field < 0 || field >= mxGetNumberOfFields(a)) return nullptr;
    return a->names[static_cast<std::size_t>(field)].c_str();
}

tavrin_native_array* mxGetFieldByNumber(const tavrin_native_array* a, mwIndex index, int field)
{
    if (index != 0 || field < 0 || field >= mxGetNumberOfFields(a) || a->value.numel() < 1) return nullptr;
    return a->fields[static_cast<std::size_t>(field)].get();
}

int mxGetString(const tavrin_native_array* a, char* buf, mwSize buflen)
{
    if (buflen <= 0) return 1;
    if (!mxIsChar(a)) {
        buf[0] = '\0';
        return 1;
    }
    // Column by column, as the host's MEX layer gives a text.
    const charNDArray text = a->value.char_array_value();
    const std::size_t count = static_cast<std::size_t>(text.numel());
    std::size_t k = 0;
    for (; k < count && k + 1 < static_cast<std::size_t>(buflen); ++k) buf[k] = text(k);
    buf[k] = '\0';
    return k == count ? 0 : 1;
}

// Read through a const SparseMatrix, which shares the caller's arrays
// (a non-const access would copy them).
mwIndex* mxGetJc(const tavrin_native_array* a)
{
    if (!a->argument || !a->value.issparse() || a->value.iscomplex() || !a->value.is_double_type()) return nullptr;
    return reinterpret_cast<mwIndex*>(const_cast<octave_idx_type*>(sparse_of(a).cidx()));
}

mwIndex* mxGetIr(const tavrin_native_array* a)
{
    if (!a->argument || !a->value.issparse() || a->value.iscomplex() || !a->value.is_double_type()) return nullptr;
    return reinterpret_cast<mwIndex*>(const_cast<octave_idx_type*>(sparse_of(a).ridx()));
}

mwSize mxGetNzmax(const tavrin_native_array* a)
{
    if (!a->argument || !a->value.issparse() || a->value.iscomplex() || !a->value.is_double_type()) return 0;
    return static_cast<mwSize>(sparse_of(a).nzmax());
}

void* mxGetData(const tavrin_native_array* a)
{
    if (!a->argument) return a->buffer;
    tavrin_native_array* self = const_cast<tavrin_native_array*>(a);
    const octave_value& v = a->value;
    if (v.iscomplex()) return nullptr;
    if (v.issparse()) {
        if (!v.is_double_type()) return nullptr;
        return const_cast<double*>(sparse_of(a).data());
    }
    if (v.is_double_type()) {
        // array_value shares the data of a double matrix; a range or a
        // diagonal matrix is made full once.
        if (!a->fetched) self->doubles = v.array_value();
        self->fetched = true;
        return const_cast<double*>(a->doubles.data());
    }
    if (v.is_int32_type()) {
        if (!a->fetched) self->int32s = v.int32_array_value();
        self->fetched = true;
        return const_cast<octave_int32*>(a->int32s.data());
    }
    return nullptr;
}

double* mxGetPr(const tavrin_native_array* a) { return static_cast<double*>(mxGetData(a)); }

// --- outputs --------------------------------------------------------------------

tavrin_native_array* mxCreateDoubleMatrix(std::size_t rows, std::size_t cols, mxComplexity)
{
    return make_output(rows, cols, mxDOUBLE_CLASS, true);
}

tavrin_native_array* mxCreateNumericMatrix(std::size_t rows, std::size_t cols, mxClassID cls, mxComplexity)
{
    return make_output(rows, cols, cls, true);
}

tavrin_native_array* mxCreateUninitNumericMatrix(std::size_t rows, std::size_t cols, mxClassID cls, mxComplexity)
{
    return make_output(rows, cols, cls, false);
}

tavrin_native_array* mxCreateDoubleScalar(double value)
{
    tavrin_native_array* a = make_output(1, 1, mxDOUBLE_CLASS, false);
    *static_cast<double*>(a->buffer) = value;
    return a;
}

void mxDestroyArray(tavrin_native_array* a)
{
    if (a == nullptr || current == nullptr) return;
    for (auto it = current->made.begin(); it != current->made.end(); ++it) {
        if (it->get() == a) {
            release_buffer(a);
            current->made.erase(it);
            return;
        }
    }
}

// --- messages ---------------------------------------------------------------------

void mexErrMsgTxt(const char* message) { error("%s: %s", current->name, message); }

void mexErrMsgIdAndTxt(const char* id, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::string message = format_text(format, args);
    va_end(args);
    error_with_id(id, "%s: %s", current->name, message.c_str());
}

void mexWarnMsgIdAndTxt(const char* id, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::string message = format_text(format, args);
    va_end(args);
    warning_with_id(id, "%s: %s", current->name, message.c_str());
}

int mexPrintf(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::string text = format_text(format, args);
    va_end(args);
    octave_stdout << text;
    return static_cast<int>(text.size());
}

// --- the call -----------------------------------------------------------------------

octave_value_list octave_native_call(native_entry entry, const char* name, const octave_value_list& args,
                                     int nargout)
{
    call_state state{name, {}};
    struct restore {
        call_state* outer;
        ~restore()
        {
            for (auto& a : current->made) release_buffer(a.get());
            current = outer;
        }
    } restore_outer{current};
    current = &state;

    const int nrhs = args.length();
    std::vector<tavrin_native_array> arguments(static_cast<std::size_t>(nrhs));
    std::vector<const tavrin_native_array*> prhs(static_cast<std::size_t>(nrhs));
    for (int k = 0; k < nrhs; ++k) {
        arguments[static_cast<std::size_t>(k)].argument = true;
        arguments[static_cast<std::size_t>(k)].value = args(k);
        prhs[static_cast<std::size_t>(k)] = &arguments[static_cast<std::size_t>(k)];
    }
    // The host gives room for max(nargout, 1) outputs.
    const int slots = nargout < 1 ? 1 : nargout;
    std::vector<tavrin_native_array*> plhs(static_cast<std::size_t>(slots), nullptr);
    entry(nargout, plhs.data(), nrhs, prhs.data());

    octave_value_list result;
    for (int k = 0; k < slots && plhs[static_cast<std::size_t>(k)] != nullptr; ++k) {
        result(k) = hand_over(plhs[static_cast<std::size_t>(k)]);
    }
    return result;
}
