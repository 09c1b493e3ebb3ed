/*
 * Owns the process's single backend and lends it out by reference; installing another destroys the
 * old one, so a reference must not be kept across install_backend.
 */
#include "host/backend.h"

#include <cstdlib>
#include <cstring>

#include "host/headless/headless_backend.h"

namespace host {
namespace {
std::unique_ptr<Backend> installed_backend;
}

Backend& backend() {
    if (!installed_backend)
        installed_backend = std::make_unique<HeadlessBackend>();
    return *installed_backend;
}

void install_backend(std::unique_ptr<Backend> backend) {
    installed_backend = std::move(backend);
}

bool headless_requested() {
    const char* value = std::getenv("ORB99_HOST");
    return value != nullptr && std::strcmp(value, "headless") == 0;
}

} // namespace host
