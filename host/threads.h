// The number of threads a plug-in call may split its work over: the
// machine's (std::thread::hardware_concurrency), or what the environment
// variable TAVRIN_THREADS says, read afresh at each call so that
// setenv('TAVRIN_THREADS', '1') in Octave or MATLAB takes effect at once.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "common/parallel.h"
#include "host/entry.h"
#include "host/host.h"

// Fails with the entry's invalidThreads unless TAVRIN_THREADS is unset, empty or a whole number
// from 1 to max_threads.
inline int host_thread_count(const host_entry& entry)
{
    const char* text = std::getenv("TAVRIN_THREADS");
    const int count = parse_thread_count(text);
    if (count > 0) return count;
    char message[224];
    std::snprintf(message, sizeof message,
                  "TAVRIN_THREADS must be a whole number of threads from 1 to %d, or unset for every core; "
                  "it is \"%.48s\".",
                  max_threads, text);
    entry.fail("invalidThreads", message);
}
