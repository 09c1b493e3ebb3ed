#include "gfx2d/stubs.h"
