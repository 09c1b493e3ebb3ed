// The real time a machine gave a running program, for telling a program that stopped working from one the
// machine held back: the time that passed less the time it held the program back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

namespace monkey {

// One thread of the program as the system shows it at a look.
struct ThreadLook {
    char state = 'S';       // R running or ready to run, S asleep, D waiting on a device, T or t stopped
    uint64_t ran_ns = 0;    // processor time it has had
    uint64_t waited_ns = 0; // time it has waited, ready, for a processor; the count grows when it runs again
};

// Adds up, look by look, the real time the machine gave the program. Between two looks it held the program
// back for the whole while when a thread waits on a device or is stopped (a job-control stop, a sanitizer's
// leak check holding it still), or when a thread ready to run has not run since the last look (its waiting
// is counted only once it runs again, so a long wait would otherwise go uncounted until it ends); else for
// the time its threads' counts of waiting for a processor grew. Every thread counts, since one thread may
// sleep waiting on another that the machine holds back. A thread that ends takes its count with it, so each
// one is added as it grows. A program that loops without end still runs, and one that waits for good
// sleeps: both are given the time.
class GivenTime {
public:
    // `threads` by their ids, `interval_ns` of real time after the last look (or the start). Returns the
    // time given so far.
    uint64_t look(uint64_t interval_ns, const std::map<std::string, ThreadLook>& threads) {
        bool held = false;
        uint64_t waited_ns = 0;
        for (const auto& [id, now] : threads) {
            if (now.state == 'D' || now.state == 'T' || now.state == 't')
                held = true;
            const auto before = seen_.find(id);
            if (before == seen_.end()) {
                waited_ns += now.waited_ns;
                continue;
            }
            if (now.state == 'R' && now.ran_ns == before->second.ran_ns)
                held = true;
            if (now.waited_ns > before->second.waited_ns)
                waited_ns += now.waited_ns - before->second.waited_ns;
        }
        seen_ = threads;
        if (!held)
            given_ns_ += interval_ns - std::min(interval_ns, waited_ns);
        return given_ns_;
    }

private:
    std::map<std::string, ThreadLook> seen_;
    uint64_t given_ns_ = 0;
};

} // namespace monkey
