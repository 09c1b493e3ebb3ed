#include "base/program.h"

namespace orb::base {

Switches switches;
AppDescription app_description;

} // namespace orb::base
