// The harness's array model and host operations. Arrays are kept in one
// registry; data buffers are exactly as long as the array, so a sanitizer
// build catches any read or write past an argument.
#include "harness.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <set>

// One plain record serves every class. A full array keeps its elements in data, rows * cols of
// them by column count and class size, while a struct has an empty data and keeps its values in
// fields, as pointers to arrays with their own registry entries.
struct mxArray {
    mxClassID cls = mxDOUBLE_CLASS;
    std::size_t rows = 0;
    std::size_t cols = 0;
    bool complex = false;
    bool sparse = false;
    std::vector<unsigned char> data;  // a sparse array: its stored values
    std::vector<std::size_t> jc;      // a sparse array: its column starts
    std::vector<std::size_t> ir;      // a sparse array: its stored rows
    std::vector<std::string> names;   // a struct: its field names
    std::vector<mxArray*> fields;     // a struct: element k's field f at k * names.size() + f
};

namespace {

// Thrown to unwind out of an entry when the host would end the call. harness_call turns it into
// the failed, id and message of its result.
struct harness_failure {
    std::string id;
    std::string message;
};

// Owns each array. The unique_ptr keeps an mxArray at a fixed address while the vector grows or
// closes gaps, so the raw pointers held by tests, structs and handle_results stay valid until
// destroy or harness_reset.
std::vector<std::unique_ptr<mxArray>> registry;
// Arrays the running call has made and still has to account for. Releasing one or storing it in a
// struct removes it; what remains at the end and is not an output counts as leaked.
std::set<const mxArray*> created_in_call;
std::string console;
std::vector<call_warning> warnings;
// What each function handle returns (null: its call fails), and how often
// the entries have called one.
std::map<const mxArray*, const mxArray*> handle_results;
long handle_calls = 0;

// Host conditions set by the tests.
long interrupt_after = -1;
// Starts again at zero for each harness_call, whereas interrupt_after stays in force until
// harness_reset.
long interrupt_polls = 0;
std::uint64_t allocation_limit = UINT64_MAX;
long probes_allowed = -1;
// Counts across calls: harness_call leaves it alone, and only harness_reset or
// harness_fail_probes_after restarts it.
long probes_made = 0;

std::size_t element_size(mxClassID cls)
{
    switch (cls) {
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    case mxINT32_CLASS: case mxUINT32_CLASS: case mxSINGLE_CLASS: return 4;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    // Classes with no bytes in data. The default below gives one byte to logical, int8 and uint8.
    case mxSTRUCT_CLASS: case mxFUNCTION_CLASS: case mxCELL_CLASS: return 0;
    default: return 1;
    }
}

// Does not enter the array in created_in_call. The host operations do that themselves, so arrays a
// test makes are never taken for leaks of the entry.
mxArray* new_array(mxClassID cls, std::size_t rows, std::size_t cols, bool complex, bool sparse)
{
    auto a = std::make_unique<mxArray>();
    a->cls = cls;
    a->rows = rows;
    a->cols = cols;
    a->complex = complex;
    a->sparse = sparse;
    if (sparse) {
        // Column j's entries run from jc[j] to jc[j + 1], so cols + 1 zeros describe empty
        // columns: 3 columns give {0, 0, 0, 0}. Beyond 2^20 columns jc stays empty and mxGetJc
        // returns null, so a huge shape costs no memory.
        if (cols <= (std::size_t(1) << 20)) a->jc.assign(cols + 1, 0);
    } else {
        // A complex array takes twice the bytes: 2 by 3 complex doubles take 2 * 3 * 8 * 2 = 96.
        a->data.assign(rows * cols * element_size(cls) * (complex ? 2 : 1), 0);
    }
    registry.push_back(std::move(a));
    return registry.back().get();
}

// Releases a and, for a struct, the values it owns.
void destroy(mxArray* a)
{
    // The fields go first, because removing a from the registry frees it and its list of fields.
    // The nested calls move registry entries about, but not the arrays they point to.
    for (mxArray* field : a->fields) {
        if (field != nullptr) destroy(field);
    }
    created_in_call.erase(a);
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [a](const std::unique_ptr<mxArray>& p) { return p.get() == a; }),
                   registry.end());
}

// A copy of a (for a handle's result), made in the current call.
mxArray* copy_of(const mxArray* a)
{
    // Copies the buffers, but the fields still point at the original's values until the loop below
    // replaces each with a copy of its own.
    auto c = std::make_unique<mxArray>(*a);
    for (mxArray*& field : c->fields) {
        if (field != nullptr) {
            field = copy_of(field);
            // The nested call recorded the field as created, but the copied struct now owns it.
            // Only the outermost array stays recorded, so a struct with two values counts as one
            // array.
            created_in_call.erase(field);
        }
    }
    registry.push_back(std::move(c));
    created_in_call.insert(registry.back().get());
    return registry.back().get();
}

std::string format_message(const char* format, std::va_list args)
{
    char text[1024];
    // Keeps at most 1023 characters and the terminator; longer text is cut there.
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

}  // namespace

// --- host operations -----------------------------------------------------------

double* mxGetPr(const mxArray* a)
{
    // Null for an array without elements. Dropping const lets an entry write even to an argument,
    // which harness_call detects by comparing with its snapshot.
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
// The harness models matrices only.
mwSize mxGetNumberOfDimensions(const mxArray*) { return 2; }

int mxGetString(const mxArray* a, char* buf, mwSize buflen)
{
    if (buflen == 0) return 1;
    // A character takes two bytes in data. Other classes count as having none, so they give an
    // empty string and the failure result 1.
    const std::size_t count = a->cls == mxCHAR_CLASS ? a->data.size() / 2 : 0;
    std::size_t k = 0;
    // Takes the low byte of each character and keeps one place for the terminator. "abcd" with
    // buflen 4 gives "abc" and returns 1, since k stops at 3 of 4; with buflen 5 it fits and
    // returns 0.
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
// The room for entries is the length of ir, so it is 0 for a full array.
mwSize mxGetNzmax(const mxArray* a) { return a->ir.size(); }

mxArray* mxCreateDoubleMatrix(std::int64_t rows, std::int64_t cols, mxComplexity complexity)
{
    // Must come before the casts to size_t below, which would turn a negative dimension into a
    // huge one.
    if (rows < 0 || cols < 0) {
        mexErrMsgIdAndTxt("harness:negativeSize", "mxCreateDoubleMatrix: negative dimension.");
    }
    // An array the limit does not allow fails as in Octave: no identifier.
    const long double bytes = static_cast<long double>(rows) * static_cast<long double>(cols) * 8.0L *
                              (complexity == mxCOMPLEX ? 2 : 1);
    // The size is computed in long double because a 64-bit product could wrap: 2^31 by 2^31
    // doubles need 2^65 bytes, which would wrap to 0 and pass. Here it exceeds even the default
    // limit.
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
    // Goes through the zeroing version for its checks, its limit and its entry in created_in_call,
    // then overwrites the zeros.
    mxArray* a = mxCreateNumericMatrix(rows, cols, cls, complexity);
    std::fill(a->data.begin(), a->data.end(), static_cast<unsigned char>(0xA5));
    return a;
}

mxArray* mxCreateDoubleScalar(double value)
{
    // Subject to the allocation limit too: a limit below 8 bytes makes even a scalar fail.
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    std::memcpy(a->data.data(), &value, sizeof value);
    return a;
}

void mxDestroyArray(mxArray* a) { destroy(a); }

mxClassID mxGetClassID(const mxArray* a) { return a->cls; }
bool mxIsNumeric(const mxArray* a)
{
    // Relies on the order of mxClassID: double, single and the eight integer classes are
    // consecutive, with logical and char before them and function handles after.
    return a->cls >= mxDOUBLE_CLASS && a->cls <= mxUINT64_CLASS;
}
bool mxIsLogical(const mxArray* a) { return a->cls == mxLOGICAL_CLASS; }
mxLogical* mxGetLogicals(const mxArray* a)
{
    return a->cls != mxLOGICAL_CLASS || a->data.empty() ? nullptr
                                                          : const_cast<mxLogical*>(a->data.data());
}

bool mxIsClass(const mxArray* a, const char* name)
{
    // Indexed by the class value, so the order must match mxClassID entry for entry.
    static const char* const names[] = {"unknown", "cell",  "struct", "logical", "char",  "void",
                                        "double",  "single", "int8",  "uint8",   "int16", "uint16",
                                        "int32",   "uint32", "int64", "uint64",  "function_handle"};
    return std::strcmp(names[a->cls], name) == 0;
}

mxArray* mxCreateLogicalScalar(mxLogical value)
{
    mxArray* a = new_array(mxLOGICAL_CLASS, 1, 1, false, false);
    // Any nonzero value is stored as 1.
    a->data[0] = value != 0;
    created_in_call.insert(a);
    return a;
}

mxArray* mxCreateString(const char* text)
{
    mxArray* a = make_string(text);
    // make_string serves tests as well and does not record the array, so it is recorded here.
    created_in_call.insert(a);
    return a;
}

bool mxIsStruct(const mxArray* a) { return a->cls == mxSTRUCT_CLASS; }
int mxGetNumberOfFields(const mxArray* a) { return static_cast<int>(a->names.size()); }

const char* mxGetFieldNameByNumber(const mxArray* a, int field)
{
    // The sign is tested before the cast, which would otherwise make a negative number large. The
    // text belongs to the struct and lasts no longer than it.
    return field >= 0 && static_cast<std::size_t>(field) < a->names.size() ? a->names[field].c_str() : nullptr;
}

mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex index, int field)
{
    if (a->cls != mxSTRUCT_CLASS || index >= a->rows * a->cols || field < 0 ||
        static_cast<std::size_t>(field) >= a->names.size()) {
        return nullptr;
    }
    // All fields of one element lie together: with 3 fields, field 1 of element 2 is at 2 * 3 + 1
    // = 7. The result is null for a field not yet set, just as for a bad index above.
    return a->fields[index * a->names.size() + static_cast<std::size_t>(field)];
}

mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name)
{
    for (std::size_t f = 0; f < a->names.size(); ++f) {
        if (a->names[f] == name) return mxGetFieldByNumber(a, index, static_cast<int>(f));
    }
    return nullptr;
}

mxArray* mxCreateStructMatrix(std::int64_t rows, std::int64_t cols, int nfields, const char** names)
{
    if (rows < 0 || cols < 0 || nfields < 0) {
        mexErrMsgIdAndTxt("harness:negativeSize", "mxCreateStructMatrix: negative dimension.");
    }
    mxArray* a = make_struct(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols),
                             std::vector<std::string>(names, names + nfields));
    created_in_call.insert(a);
    return a;
}

// The struct takes value over; a value it replaces is the caller's again,
// as in MATLAB, where mxSetField does not release it.
void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value)
{
    for (std::size_t f = 0; f < a->names.size(); ++f) {
        // An index out of range is skipped like a name that differs, so both end in the error
        // below.
        if (a->names[f] != name || index >= a->rows * a->cols) continue;
        mxArray*& slot = a->fields[index * a->names.size() + f];
        // The replaced value counts as the call's again, so the entry must release it or it is
        // reported as leaked. This comes before the erase below, so that setting the same value
        // again leaves it owned by the struct.
        if (slot != nullptr) created_in_call.insert(slot);
        slot = value;
        if (value != nullptr) created_in_call.erase(value);
        return;
    }
    mexErrMsgIdAndTxt("harness:noField", "mxSetField: no field '%s' at element %zu.", name,
                      static_cast<std::size_t>(index));
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    // Counted before the checks, so a refused or failing call counts too.
    ++handle_calls;
    if (std::strcmp(name, "feval") != 0 || nrhs != 1 || nlhs != 1 || prhs[0]->cls != mxFUNCTION_CLASS) {
        mexErrMsgIdAndTxt("harness:unsupportedCall", "mexCallMATLAB: only feval of a handle, one output.");
    }
    const auto it = handle_results.find(prhs[0]);
    if (it == handle_results.end() || it->second == nullptr) {
        mexErrMsgIdAndTxt("harness:handleFailed", "The function handle failed.");
    }
    // The entry gets its own copy, so it can change or release it without touching the test's
    // result, and each call starts from the same values.
    plhs[0] = copy_of(it->second);
    return 0;
}

// The message is taken as it stands, without formatting, so a percent sign in it is literal.
void mexErrMsgTxt(const char* message) { throw harness_failure{"", message}; }

void mexErrMsgIdAndTxt(const char* id, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // Formatted into a string of its own before the throw, since the arguments may refer to locals
    // of the entry that unwinding destroys.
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
    // Unlike an error, a warning only gets recorded, and the entry goes on.
    warnings.push_back({id, message});
}

bool harness_interrupt_pending()
{
    // Compares the count before this poll. With interrupt_after at 2, the first two polls return
    // false and the third and later ones true; with 0 the first already returns true.
    const long polls_before = interrupt_polls++;
    return interrupt_after >= 0 && polls_before >= interrupt_after;
}

bool harness_can_allocate(std::uint64_t bytes)
{
    // A probe counts whether or not it succeeds. One within the allowed number must still fit the
    // allocation limit.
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
        // Copies no more than both sides hold: missing values stay zero and surplus ones are
        // ignored.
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
    // Sets the low byte of each character; the high byte keeps the zero from new_array.
    // mxGetString reads the same byte back.
    for (std::size_t k = 0; k < text.size(); ++k) a->data[2 * k] = static_cast<unsigned char>(text[k]);
    return a;
}

mxArray* make_sparse(std::size_t rows, std::size_t cols, const std::vector<std::size_t>& jc,
                     const std::vector<std::size_t>& ir, const std::vector<double>& vals)
{
    mxArray* a = new_array(mxDOUBLE_CLASS, rows, cols, false, true);
    a->jc = jc;
    a->ir = ir;
    // Sized by vals alone, independently of ir and of the shape, and none of the three lists is
    // checked against the others.
    a->data.assign(vals.size() * sizeof(double), 0);
    if (!vals.empty()) std::memcpy(a->data.data(), vals.data(), a->data.size());
    return a;
}

mxArray* make_array(mxClassID cls, std::size_t rows, std::size_t cols, bool complex, bool sparse)
{
    return new_array(cls, rows, cols, complex, sparse);
}

mxArray* make_struct(std::size_t rows, std::size_t cols, const std::vector<std::string>& names)
{
    mxArray* a = new_array(mxSTRUCT_CLASS, rows, cols, false, false);
    a->names = names;
    a->fields.assign(rows * cols * names.size(), nullptr);
    return a;
}

mxArray* make_options(const std::vector<std::pair<std::string, const mxArray*>>& fields)
{
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field.first);
    mxArray* a = make_struct(1, 1, names);
    // With a single element, field f's slot is simply f, so the values line up with the names
    // gathered above.
    for (std::size_t f = 0; f < fields.size(); ++f) a->fields[f] = const_cast<mxArray*>(fields[f].second);
    return a;
}

mxArray* make_function_handle(const mxArray* result)
{
    mxArray* a = new_array(mxFUNCTION_CLASS, 1, 1, false, false);
    // The handle's address is the key, and result is kept as a pointer and copied only when the
    // handle is called. It must therefore live until then, and changes made to it before the call
    // are seen.
    handle_results[a] = result;
    return a;
}

long harness_handle_calls() { return handle_calls; }

call_result harness_call(mex_entry entry, int nlhs, const std::vector<const mxArray*>& args)
{
    call_result result;
    std::vector<mxArray> before;
    // Whole copies with their own buffers, so a write through an argument's pointer cannot reach
    // them.
    for (const mxArray* a : args) before.push_back(*a);

    // Octave gives max(nlhs, 1) slots; a few guarded slots follow them.
    const std::size_t slots = static_cast<std::size_t>(std::max(nlhs, 1));
    const std::size_t guard = 8;
    static mxArray guard_marker;
    mxArray* const sentinel = &guard_marker;
    // For nlhs 2 this makes 10 slots: two set to null below for the entry, and eight holding the
    // address of guard_marker, which no array in the registry has. A slot that no longer holds it
    // was written.
    std::vector<mxArray*> plhs(slots + guard, sentinel);
    std::fill(plhs.begin(), plhs.begin() + static_cast<std::ptrdiff_t>(slots), nullptr);

    // Clears what is reported per call. The limits a test has set stay in force.
    console.clear();
    warnings.clear();
    created_in_call.clear();
    interrupt_polls = 0;
    handle_calls = 0;
    try {
        entry(nlhs, plhs.data(), static_cast<int>(args.size()), const_cast<const mxArray**>(args.data()));
    } catch (const harness_failure& failure) {
        result.failed = true;
        result.id = failure.id;
        result.message = failure.message;
    }
    // Collected on both paths, so text and warnings from before a failure are reported too.
    result.console = console;
    result.warnings = warnings;
    result.interrupt_polls = interrupt_polls;
    for (std::size_t k = slots; k < plhs.size(); ++k) {
        if (plhs[k] != sentinel) result.slots_overrun = true;
    }
    // Dropped before the leak count, so an array left only in a guard slot counts as leaked.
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
        // An entry that creates three arrays, releases one and returns one has leaked 1; had it
        // failed after that, the returned one would count as well, giving 2.
        if (result.failed || std::find(plhs.begin(), plhs.end(), a) == plhs.end()) ++result.leaked;
    }
    created_in_call.clear();
    return result;
}

std::vector<double> values_of(const mxArray* a)
{
    // The array must be a full double one, since rows * cols * 8 bytes are copied from data.
    std::vector<double> v(a->rows * a->cols);
    if (!v.empty()) std::memcpy(v.data(), a->data.data(), v.size() * sizeof(double));
    return v;
}

std::size_t rows_of(const mxArray* a) { return a->rows; }
std::size_t cols_of(const mxArray* a) { return a->cols; }

void harness_reset()
{
    // Frees every array, so pointers a test still holds become invalid. No walk through fields is
    // needed, because each value has its own entry.
    registry.clear();
    // Must go along with the arrays, since a new handle could be given the address of a freed one.
    handle_results.clear();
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
    // Restarts the count, so the allowed number applies to probes from now on.
    probes_made = 0;
}
