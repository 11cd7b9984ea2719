// Progress lines of the registration's stages, for the host to print.
#pragma once

// Lines under options.verbose, on the calling thread (without a trailing
// newline); a null line function prints nothing.
struct match_report {
    void (*line)(void* context, const char* text) = nullptr;
    void* context = nullptr;
};

// Sends one printf-style line (at most 511 characters) to report when
// verbose and report has a line function.
void report_line(const match_report& report, bool verbose, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
