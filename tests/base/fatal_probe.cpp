// fatal_probe CODE [SUBCODE TAG]: raises a fatal error for real, so a test can watch the process end.
#include <cstdlib>
#include <memory>

#include "base/fatal.h"
#include "host/backend.h"
#include "host/headless/headless_backend.h"

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    if (argc < 2)
        return 2;
    const int code = std::atoi(argv[1]);
    if (argc >= 4)
        orb::base::fatal_error_detail(code, static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16)),
                                      argv[3], 0);
    orb::base::fatal_error(code);
}
