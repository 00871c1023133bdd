// devpath NAME: prints "DEVICE=" and the full path of NAME, found under its
// own name or along PATH, for the start-up configuration; exit code 0 when
// found, 1 otherwise.
#include "platform/runtime/runtime.h"
#include "tools/devpath/devpath.h"

namespace {
constexpr std::size_t maxFoundLength = 79;
}

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    std::string argument = boundedText(argv[1], maxLineLength);
    std::string found = boundedText(searchPath(argument, getEnvironmentValue("PATH")), maxFoundLength);
    int code = 0;
    if (!found.empty()) {
        stdoutWriteLine("DEVICE=" + expandPath(found));
    } else {
        stdoutWriteLine(": " + argument + " is not found.");
        code = 1;
    }
    stdoutFlush();
    return code;
}
