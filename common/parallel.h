// Splitting a core's work over threads.
//
// run_tasks(tasks, threads, poll, work) calls work(task, worker, stop) once
// for every task in 0..tasks-1. With one thread (or one task) it runs them all
// on the calling thread, in order, asking the poll between tasks. With more
// it starts `threads` workers, numbered 0..threads-1, which take the tasks
// in increasing order as they become free; the calling thread meanwhile
// only asks the poll, every two milliseconds, and when the poll says stop,
// the workers take no further task. Which worker runs which task changes
// from run to run, so a task must compute its results the same way
// whatever worker runs it, and tasks must write disjoint outputs: then the
// results are the same bit for bit for every thread count. A worker's
// number only picks per-worker scratch space. A long task may call stop()
// now and then (every millisecond or so) and return early when it says so.
//
// A task that throws (std::bad_alloc from its scratch space) stops the
// tasks not yet taken; once every worker has ended, the first exception is
// thrown again on the calling thread, so that callers handle it as a
// single-threaded core's. A worker that the system cannot start is done
// without: the others take its tasks, or the calling thread runs them all.
//
// Nothing here calls the host: the poll is asked only on the calling thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/stop_poll.h"

// The most threads a core splits its work over.
constexpr int max_threads = 1024;

// The number of threads the machine runs at once (at least 1).
inline int machine_threads()
{
    const unsigned count = std::thread::hardware_concurrency();
    if (count == 0) return 1;
    return count > static_cast<unsigned>(max_threads) ? max_threads : static_cast<int>(count);
}

// The thread count named by the text of TAVRIN_THREADS: the machine's for
// a null or empty text, the number for a whole number from 1 to
// max_threads (spaces around it allowed), and 0 for anything else.
inline int parse_thread_count(const char* text)
{
    if (text == nullptr) return machine_threads();
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '\0') return machine_threads();
    long value = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > max_threads) return 0;
        ++p;
    }
    if (p == text) return 0;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0' || value < 1) return 0;
    return static_cast<int>(value);
}

// Work units (element visits or pair evaluations) worth one more thread:
// 2^18, a fraction of a millisecond, so that small problems stay on the
// calling thread and do not pay for starting threads. Tests and fuzzers
// lower it to 1 to split even the smallest problems.
inline std::int64_t units_per_thread = std::int64_t{1} << 18;

// The threads worth starting for `work` units split over at most `threads`.
inline int threads_for_work(std::int64_t work, int threads)
{
    if (threads <= 1) return 1;
    const std::int64_t worth = work / (units_per_thread > 0 ? units_per_thread : 1);
    if (worth < 2) return 1;
    return worth < threads ? static_cast<int>(worth) : threads;
}

// Whether a running task should end early: the poll has said stop, or
// another task has failed. On the calling thread (one thread) it asks the
// poll itself; on a worker it reads the flag the calling thread sets.
class task_stop {
public:
    explicit task_stop(stop_poll* poll) : poll_(poll), flag_(nullptr) {}
    explicit task_stop(const std::atomic<bool>* flag) : poll_(nullptr), flag_(flag) {}
    bool operator()() const
    {
        return flag_ != nullptr ? flag_->load(std::memory_order_relaxed) : stop_requested(poll_);
    }

private:
    stop_poll* poll_;
    const std::atomic<bool>* flag_;
};

namespace parallel_detail {

// What the workers of one run share.
struct shared_state {
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
    std::exception_ptr failure;
};

}  // namespace parallel_detail

// Returns true when every task ran, false when the poll stopped the run
// (poll->stopped is then set); throws what a task threw.
template <class Work>
bool run_tasks(std::int64_t tasks, int threads, stop_poll* poll, Work work)
{
    if (tasks <= 0) return !stop_requested(poll);
    if (threads > tasks) threads = static_cast<int>(tasks);
    if (threads <= 1) {
        const task_stop stop(poll);
        for (std::int64_t task = 0; task < tasks; ++task) {
            if (stop_requested(poll)) return false;
            work(task, 0, stop);
        }
        return !stop_requested(poll);
    }

    parallel_detail::shared_state state;
    auto worker = [&state, &work, tasks](int index) {
        const task_stop stop(&state.stop);
        try {
            for (;;) {
                if (state.stop.load(std::memory_order_relaxed)) break;
                const std::int64_t task = state.next.fetch_add(1, std::memory_order_relaxed);
                if (task >= tasks) break;
                work(task, index, stop);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.failure) state.failure = std::current_exception();
            state.stop.store(true, std::memory_order_relaxed);
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        if (--state.running == 0) state.done.notify_all();
    };

    std::vector<std::thread> workers;
    try {
        workers.reserve(static_cast<std::size_t>(threads));
    } catch (const std::bad_alloc&) {
        threads = 1;
    }
    for (int index = 0; index < threads && workers.size() < workers.capacity(); ++index) {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            ++state.running;
        }
        try {
            workers.emplace_back(worker, static_cast<int>(workers.size()));
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(state.mutex);
            --state.running;
            break;
        }
    }
    if (workers.empty()) {
        // No worker could start: the calling thread does the work itself.
        const task_stop stop(poll);
        for (std::int64_t task = 0; task < tasks; ++task) {
            if (stop_requested(poll)) return false;
            work(task, 0, stop);
        }
        return !stop_requested(poll);
    }

    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        while (state.running > 0) {
            state.done.wait_for(lock, std::chrono::milliseconds(2));
            if (state.running == 0 || stopped) continue;
            lock.unlock();
            if (stop_requested(poll)) {
                stopped = true;
                state.stop.store(true, std::memory_order_relaxed);
            }
            lock.lock();
        }
    }
    for (std::thread& t : workers) t.join();
    if (state.failure) std::rethrow_exception(state.failure);
    return !stopped && !stop_requested(poll);
}
