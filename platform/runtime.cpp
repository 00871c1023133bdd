#include "platform/runtime.h"
// placeholder until the run-time library lands
