#include "viewer/navigate/entry.h"
// placeholder until the value entry lands
void enterStartStop() {}
void enterLowerUpper() {}
