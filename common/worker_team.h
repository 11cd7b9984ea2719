// A team of threads kept for a whole run of many short parallel passes.
//
// run_team(threads, poll, lead) starts up to `threads` workers once and
// runs lead(team) on the first of them; lead calls team.pass(job) for each
// pass, which runs job(worker) on every worker of the team (lead's own
// included, numbered 0..size()-1) and returns once all have finished. The
// other workers wait between passes, spinning for a short while and then
// sleeping, so a pass costs a wake-up rather than a thread start. Meanwhile
// the calling thread only asks the poll, every two milliseconds; lead reads
// its answer through team.stop_asked() and ends when it likes. Every worker
// is joined before run_team returns.
//
// Nothing here calls the host: the poll is asked only on the calling thread.
// A worker that the system cannot start is done without (size() counts the
// started ones); when none starts, run_team says so and lead never runs.
// What lead throws is thrown again on the calling thread.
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

enum class team_outcome { ran, stopped, not_started };

class worker_team {
public:
    int size() const { return size_; }
    bool stop_asked() const { return stop_.load(std::memory_order_relaxed); }

    // Runs job(worker) on every worker; only lead calls it.
    template <class Job>
    void pass(Job& job)
    {
        job_ = &job;
        call_ = [](void* j, int worker) { (*static_cast<Job*>(j))(worker); };
        post();
        job(0);
        finish();
    }

    worker_team() = default;
    worker_team(const worker_team&) = delete;
    worker_team& operator=(const worker_team&) = delete;

private:
    template <class Lead>
    friend team_outcome run_team(int threads, stop_poll* poll, Lead lead);

    void post()
    {
        remaining_.store(size_ - 1, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            wake_.notify_all();
        }
    }

    void finish() const
    {
        for (unsigned spin = 0; remaining_.load(std::memory_order_acquire) > 0; ++spin) {
            if (spin >= 4096) std::this_thread::yield();
        }
    }

    // A worker other than lead: serves passes until lead has ended.
    void serve(int worker)
    {
        std::uint64_t seen = 0;
        for (;;) {
            seen = await(seen);
            if (quit_.load(std::memory_order_acquire)) return;
            call_(job_, worker);
            remaining_.fetch_sub(1, std::memory_order_acq_rel);
        }
    }

    // Waits for a generation after `seen`: spins for about 100 microseconds
    // (passes follow each other closely), then sleeps until woken.
    std::uint64_t await(std::uint64_t seen)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        for (unsigned spin = 1;; ++spin) {
            const std::uint64_t now = generation_.load(std::memory_order_acquire);
            if (now != seen) return now;
            if (spin % 64 == 0 && std::chrono::steady_clock::now() > until) break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        std::uint64_t now;
        while ((now = generation_.load(std::memory_order_seq_cst)) == seen) wake_.wait(lock);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
        return now;
    }

    void end()
    {
        quit_.store(true, std::memory_order_release);
        post();
    }

    int size_ = 0;
    void* job_ = nullptr;
    void (*call_)(void*, int) = nullptr;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> remaining_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> quit_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

// Runs lead(team) on a team of up to `threads` workers (see above):
// ran when lead returned, stopped when it returned after the poll said
// stop (poll->stopped is then set), not_started when no worker started.
template <class Lead>
team_outcome run_team(int threads, stop_poll* poll, Lead lead)
{
    worker_team team;
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    bool done = false;
    std::exception_ptr failure;

    auto worker = [&](int index) {
        {
            std::unique_lock<std::mutex> lock(gate);
            while (!open) opened.wait(lock);
        }
        if (index > 0) {
            team.serve(index);
            return;
        }
        try {
            lead(team);
        } catch (...) {
            failure = std::current_exception();
        }
        team.end();
        std::lock_guard<std::mutex> lock(gate);
        done = true;
        opened.notify_all();
    };

    std::vector<std::thread> workers;
    try {
        workers.reserve(static_cast<std::size_t>(threads > 0 ? threads : 0));
    } catch (const std::bad_alloc&) {
        return team_outcome::not_started;
    }
    for (int index = 0; index < threads; ++index) {
        try {
            workers.emplace_back(worker, index);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (workers.empty()) return team_outcome::not_started;

    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(gate);
        team.size_ = static_cast<int>(workers.size());
        open = true;
        opened.notify_all();
        while (!done) {
            opened.wait_for(lock, std::chrono::milliseconds(2));
            if (done || stopped) continue;
            lock.unlock();
            if (stop_requested(poll)) {
                stopped = true;
                team.stop_.store(true, std::memory_order_relaxed);
            }
            lock.lock();
        }
    }
    for (std::thread& t : workers) t.join();
    if (failure) std::rethrow_exception(failure);
    return stopped || stop_requested(poll) ? team_outcome::stopped : team_outcome::ran;
}
