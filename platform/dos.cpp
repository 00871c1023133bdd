#include "platform/dos.h"
// placeholder until the DOS services land
