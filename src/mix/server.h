// The audio library's lock and its 100 Hz server tick. One recursive lock serialises every entry into the
// library against the driver's mix and server callbacks; the tick advances the library clock, runs the
// registered clients and steps every channel's modulation.
#pragma once

#include <atomic>
#include <cstdint>

namespace orb::mix {

using Hz100Client = void (*)();
inline constexpr int32_t MAX_100HZ_CLIENTS = 6;

struct ServerState {
    uint32_t lock = 0; // library critical section, 0 while the library is down
    std::atomic<int8_t> lockdepth{0};
    std::atomic<int8_t> intick{0};
    std::atomic<uint32_t> tickcounter{0};
    Hz100Client clients[MAX_100HZ_CLIENTS] = {};
    int8_t clientcount = 0;
};
ServerState& serverstate();

void iSNDcreatelock();
void iSNDfreelock();
void iSNDlock();
void iSNDunlock();
void iSNDserveradd100hzclient(Hz100Client client);
void iSNDserverremove100hzclient(Hz100Client client);
void iSNDservertick();
// The library's per-tick hook: the driver's serve, under the lock.
void iSNDservetask();
void iSNDserverrestore();
// The abort clean-up: leaves the lock as often as it is held.
void iSNDreleaselocks();

// Holds the library lock for a scope.
class SndLock {
public:
    SndLock() { iSNDlock(); }
    ~SndLock() { iSNDunlock(); }
    SndLock(const SndLock&) = delete;
    SndLock& operator=(const SndLock&) = delete;
};

// Tests: clients, counters and the lock back to nothing.
void resetserver();

} // namespace orb::mix
