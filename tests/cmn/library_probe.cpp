// library_probe MODE: ends the process the library's way, so a test can watch how it ends.
//   abort-main, abort-thread: an abort report on the main thread or another thread;
//   quit: the window thread gets WM_QUIT with no quit function installed;
//   file-return: the file system's device thread is started, then main returns.
#include <cstdio>
#include <cstring>
#include <memory>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "cmn/file.h"
#include "cmn/loadfile.h"
#include "host/backend.h"
#include "host/headless/headless_backend.h"
#include "host/threads.h"
#include "win/threads.h"
#include "win/timer.h"

namespace {

void say_exit_list_ran() {
    std::printf("exit list ran\n");
}

void abort_on_thread() {
    LIBABORT("probe", "probe - FAILED ON A THREAD\n");
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::win::registermainthread();
    orb::cmn::libatexit(say_exit_list_ran);
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "abort-main") == 0) {
        LIBABORT("probe", "probe - FAILED ON THE MAIN THREAD\n");
        return 3;
    }
    if (std::strcmp(argv[1], "abort-thread") == 0) {
        orb::win::ThreadRecord record;
        orb::win::createthread(abort_on_thread, 0, 0, 0, &record);
        host::join_thread(record.handle, 5000);
        return 3;
    }
    if (std::strcmp(argv[1], "quit") == 0) {
        orb::win::inittimer(100);
        if (orb::win::openmainwindow(320, 200, 0) == 0)
            return 4;
        orb::win::sendwinmessage(host::WM_CLOSE, 0, 0, 0);
        const int32_t start = orb::win::gettime();
        orb::win::waitticks(300);
        std::printf("still running after %d ticks\n", orb::win::gettime() - start);
        return 3;
    }
    if (std::strcmp(argv[1], "file-return") == 0) {
        orb::cmn::FILE_init(0, 0, 0);
        std::printf("exists %d\n", orb::cmn::fileexists(argv[0]));
        return 0;
    }
    return 2;
}
