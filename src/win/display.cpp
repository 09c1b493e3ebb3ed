/*
 * Keeps the one process-wide display context and hands it out by reference, with helpers that set,
 * count or clear its atomic fields one by one.
 */
#include "win/display.h"

namespace orb::win {
namespace {
DisplayContext context;
}

DisplayContext& displaycontext() {
    return context;
}

void disposedirectdraw() {
    context.hasdirectdraw = 0;
    ++context.disposals;
}

int32_t retakesurfacelock() {
    context.lockflag = 1;
    return 1;
}

void resetdisplaycontext() {
    context.hasdirectdraw = 0;
    context.modex = 0;
    context.ready = 0;
    context.state = 0;
    context.state2 = 0;
    context.lockcount = 0;
    context.lockflag = 0;
    context.disposals = 0;
}

} // namespace orb::win
