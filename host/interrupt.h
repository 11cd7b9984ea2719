// Ctrl-C during a long plug-in call: a stop_poll that reads the host's
// pending-interrupt state, and the way a stopped call ends. The entries
// reach it through host_end_call (host/ending.h), which releases the
// outputs before end().
//
// Octave: the poll does what a built-in's OCTAVE_QUIT does. When a signal
// has come in it lets Octave handle it; an interrupt (Ctrl-C) then raises
// Octave's own interrupt exception, which the poll keeps and end() throws
// again once the entry has released its outputs, so that the call ends as a
// built-in's does: back at the prompt, through any try/catch. Other signals
// get Octave's own handling there too (SIGTERM ends Octave); a signal that
// asks nothing of the call lets it go on.
// MATLAB: the long-standing utIsInterruptPending() of libut (the build
// links it); end() fails with the identifier given.
// The test harness: a flag the tests set (harness_set_interrupt_after);
// end() fails with the identifier given.
#pragma once

#include <exception>

#include "common/stop_poll.h"
#include "host/host.h"

#if defined(MATLAB_MEX_FILE)
extern "C" bool utIsInterruptPending();
#elif defined(HAVE_OCTAVE)
#include <octave/quit.h>
#endif

class host_interrupt {
public:
    host_interrupt() : poll_{&host_interrupt::pending, this, false} {}
    host_interrupt(const host_interrupt&) = delete;
    host_interrupt& operator=(const host_interrupt&) = delete;

    // The poll to pass to a core; it lives as long as this object.
    stop_poll* poll() { return &poll_; }

    // True once a core has stopped on it.
    bool stopped() const { return poll_.stopped; }

    // Ends an interrupted call; the entry has released what it holds.
    [[noreturn]] void end(const char* id) const
    {
#if defined(HAVE_OCTAVE) && !defined(MATLAB_MEX_FILE)
        if (raised_) std::rethrow_exception(raised_);
#endif
        host_fail(id, "Interrupted by the user: the call returns no results.");
    }

private:
    static bool pending(void* context)
    {
#if defined(MATLAB_MEX_FILE)
        (void)context;
        return utIsInterruptPending();
#elif defined(HAVE_OCTAVE)
        if (!octave_signal_caught) return false;
        host_interrupt* self = static_cast<host_interrupt*>(context);
        try {
            octave_quit();
        } catch (...) {
            self->raised_ = std::current_exception();
            return true;
        }
        return false;
#else
        (void)context;
        return harness_interrupt_pending();
#endif
    }

    stop_poll poll_;
#if defined(HAVE_OCTAVE) && !defined(MATLAB_MEX_FILE)
    std::exception_ptr raised_;
#endif
};
