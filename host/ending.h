// The end of every plug-in call, written once: the core call runs with a
// poll for Ctrl-C, and then the call either hands its outputs over or
// releases every output made so far and ends with the entry's error:
// name:interrupted (in Octave, its own interrupt) when the poll stopped
// the core, name:outOfMemory with the entry's message when the core's
// scratch space could not be had (std::bad_alloc, or std::length_error for
// a size beyond any memory), or the failure the core
// call reported.
//
//   mxArray* outputs[OUT_COUNT] = {};
//   host_end_call(entry, outputs, OUT_COUNT, "out of memory: ...", [&](stop_poll* poll) {
//       ... make outputs, run the core with poll ...
//       return host_done();
//   });
//
// Scratch space the core call holds (a std::vector in the lambda) is gone
// before the call ends. Values the entry still needs after the hand-over
// (its warnings about the run) are copied out in the lambda: outputs
// beyond the slots the caller asked for are released by the hand-over.
#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>

#include "common/stop_poll.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/interrupt.h"

// What a finished core call asks of the end: hand the outputs over
// (mnemonic null), or end with name:mnemonic and message.
struct host_verdict {
    const char* mnemonic;
    char message[256];
};

inline host_verdict host_done() { return {nullptr, {}}; }

inline host_verdict host_failure(const char* mnemonic, const char* message)
{
    host_verdict verdict{mnemonic, {}};
    std::snprintf(verdict.message, sizeof verdict.message, "%s", message);
    return verdict;
}

// Runs core(poll), which returns a host_verdict, and ends the call by its
// outcome; count outputs, null until made.
template <class Core>
void host_end_call(const host_entry& entry, mxArray* outputs[], int count, const char* out_of_memory,
                   Core&& core)
{
    host_interrupt interrupt;
    host_verdict verdict = host_done();
    bool no_memory = false;
    try {
        verdict = core(interrupt.poll());
    } catch (const std::bad_alloc&) {
        no_memory = true;
    } catch (const std::length_error&) {
        no_memory = true;  // a block beyond what any memory holds
    }
    if (interrupt.stopped()) {
        host_release(outputs, count);
        interrupt.end(entry.id("interrupted").c_str());
    }
    if (no_memory) {
        host_release(outputs, count);
        entry.fail("outOfMemory", out_of_memory);
    }
    if (verdict.mnemonic != nullptr) {
        host_release(outputs, count);
        entry.fail(verdict.mnemonic, verdict.message);
    }
    entry.hand_over(outputs, count);
}
