// mousechk: tells an installation script whether a mouse driver answers its
// reset call; exit code 0 when one does, 1 otherwise. Arguments are ignored.
#include "platform/mouse/mousedrv.h"
#include "platform/runtime/runtime.h"

int main() {
    bool installed = mouseReset() != 0;
    stdoutWriteLine(installed ? "MOUSE.SYS is installed." : "MOUSE.SYS is not installed.");
    stdoutFlush();
    return installed ? 0 : 1;
}
