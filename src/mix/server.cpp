/*
 * Keeps the library's recursive lock and runs its periodic tick. Code that enters the library
 * takes the lock through SndLock, and a depth counter follows it so that iSNDreleaselocks can
 * leave it completely. A tick advances the clock, calls the registered clients in the order they
 * were added and then steps each channel. All of this shares one ServerState.
 */
#include "mix/server.h"

#include "cmn/abort.h"
#include "mix/channel.h"
#include "mix/snddll.h"
#include "win/ddraw.h"
#include "win/threads.h"

namespace orb::mix {

namespace {

constexpr const char* SOURCE = "server.c";
ServerState server;

} // namespace

ServerState& serverstate() {
    return server;
}

void iSNDcreatelock() {
    if (server.lock == 0)
        server.lock = win::createcritsec();
    server.lockdepth = 0;
}

void iSNDfreelock() {
    if (server.lock != 0)
        win::freecritsec(server.lock);
    server.lock = 0;
    server.lockdepth = 0;
}

void iSNDlock() {
    // Only the thread that holds the surface lock can deadlock against the display here; other threads
    // (the serve task, the mixer) wait their turn.
    if (server.intick.load() == 0 && win::issurfacelockedbyme() != 0)
        LIBABORT(SOURCE, "SND... - DO NOT MAKE CALLS TO THE AUDIO LIBRARY WHILE DIRECTDRAW SURFACES ARE "
                         "LOCKED.\n");
    // The depth changes only while the critical section is held: raised after entering here,
    // lowered before leaving in iSNDunlock.
    if (server.lock != 0)
        win::entercritsec(server.lock);
    ++server.lockdepth;
}

void iSNDunlock() {
    --server.lockdepth;
    if (server.lock != 0)
        win::leavecritsec(server.lock);
}

void iSNDserveradd100hzclient(Hz100Client client) {
    if (server.clientcount >= MAX_100HZ_CLIENTS) {
        LIBABORT(SOURCE, "iSNDserveradd100hzclient - OUT OF LIST SPACE.\n");
        return;
    }
    server.clients[server.clientcount++] = client;
}

void iSNDserverremove100hzclient(Hz100Client client) {
    for (int32_t i = 0; i < server.clientcount; ++i) {
        if (server.clients[i] != client)
            continue;
        // The later clients move down one place, which keeps their calling order and leaves no gap
        // for the tick to call.
        --server.clientcount;
        for (int32_t j = i; j < server.clientcount; ++j)
            server.clients[j] = server.clients[j + 1];
        server.clients[server.clientcount] = nullptr;
        return;
    }
    LIBABORT(SOURCE, "iSNDserverremove100hzclient - COULDN'T FIND SERVER.\n");
}

void iSNDservertick() {
    // While this is above zero iSNDlock skips its surface check, so clients may call into the
    // library during a tick.
    ++server.intick;
    ++server.tickcounter;
    for (int32_t i = 0; i < server.clientcount; ++i)
        server.clients[i]();
    for (int32_t channel = 0; channel < MAX_CHANNELS; ++channel)
        iSNDchannelstep(channel);
    --server.intick;
}

void iSNDservetask() {
    // Held across the call, so the driver's serve never overlaps another holder of the lock.
    SndLock lock;
    if (const auto serve = snddll().serve)
        serve();
}

void iSNDserverrestore() {
    for (int32_t channel = 0; channel < MAX_CHANNELS; ++channel)
        iSNDstop(channel);
}

void iSNDreleaselocks() {
    while (server.lockdepth.load() >= 1) {
        --server.lockdepth;
        if (server.lock != 0)
            win::leavecritsec(server.lock);
    }
}

void resetserver() {
    iSNDfreelock();
    server.intick = 0;
    server.tickcounter = 0;
    for (Hz100Client& client : server.clients)
        client = nullptr;
    server.clientcount = 0;
}

} // namespace orb::mix
