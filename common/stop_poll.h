// A caller's way to stop a long computation early (Ctrl-C in a host).
//
// A core that takes a stop_poll calls pending(context) on the calling
// thread after every few milliseconds of work. When it returns true the core
// sets stopped, stops as soon as it can and returns; its outputs are then
// only partly written and the caller discards them. A null poll, or a null
// pending, never stops.
#pragma once

#include <cstdint>

struct stop_poll {
    bool (*pending)(void* context);
    void* context;
    bool stopped;
};

// True once the caller has asked to stop (remembered in poll->stopped).
inline bool stop_requested(stop_poll* poll)
{
    if (poll == nullptr || poll->pending == nullptr) return false;
    if (!poll->stopped && poll->pending(poll->context)) poll->stopped = true;
    return poll->stopped;
}

// Counts work (element visits) and polls once per poll_interval of it,
// a few milliseconds at memory speed.
class poll_meter {
public:
    static constexpr std::int64_t poll_interval = std::int64_t{1} << 22;

    explicit poll_meter(stop_poll* poll) : poll_(poll) {}

    // Adds units of work; true when the caller has asked to stop.
    bool stop_after(std::int64_t units)
    {
        work_ += units;
        if (work_ < poll_interval) return false;
        work_ = 0;
        return stop_requested(poll_);
    }

private:
    stop_poll* poll_;
    std::int64_t work_ = 0;
};
