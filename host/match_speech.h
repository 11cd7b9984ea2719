// What the registration entries (tavrin_match, tavrin_correspond) print
// and warn while and after they run: each of the core's report lines as
// it comes, and a result's status other than ok as a warning under the
// status's name.
#pragma once

#include <cstdio>
#include <string>

#include "host/entry.h"
#include "host/host.h"
#include "match/registration.h"

// A core's report line, printed at once (match_report's line).
inline void print_line(void*, const char* text) { host_print("%s\n", text); }

// Warns with the status's name (weak, none, degenerate) and message unless
// the status is ok.
inline void warn_status(const host_entry& entry, match_status status, const std::string& message)
{
    if (status == match_status::ok) return;
    char mnemonic[16];
    std::snprintf(mnemonic, sizeof mnemonic, "%s", match_status_name(status));
    entry.warn(mnemonic, message.c_str());
}
