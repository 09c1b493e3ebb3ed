#include "platform/stubs.h"
