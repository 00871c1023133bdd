#include "platform/keyboard/keyboard.h"

#include <time.h>

#include "platform/host/host.h"
#include "platform/machine/machine.h"

// Asking a window for its events costs microseconds, and programs look at
// the keyboard after every step of their work: the host is asked at most
// once a tick of the coarse clock (a few milliseconds, soon enough for a key
// typed by hand). A headless host answers from its script at once, so it
// is asked every time.
namespace {

// The host last asked: its tick of the clock, and whether it was headless.
struct HostAsked {
    bool headless = false;
    long long lastTick = -1;
};
HostAsked asked;
const MachineParts askedParts(asked);

bool hostPollDue() {
    bool& headless = asked.headless;
    long long& lastTick = asked.lastTick;
    if (headless) return true;
    // where the coarse clock is not served (the browser build), the fine one
    static const clockid_t clock = [] {
        timespec resolution{};
        return clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 ? CLOCK_MONOTONIC_COARSE : CLOCK_MONOTONIC;
    }();
    timespec now{};
    clock_gettime(clock, &now);
    const long long tick = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (tick == lastTick) return false;
    lastTick = tick;
    headless = hostHeadless();
    return true;
}
}  // namespace

bool keyboardSense() {
    if (!keyBuffer.empty()) return true;
    if (hostPollDue()) hostPoll(false);
    return !keyBuffer.empty();
}

std::uint8_t keyboardRead() {
    while (keyBuffer.empty()) hostPoll(true);
    std::uint8_t k = keyBuffer.front();
    keyBuffer.pop_front();
    return k;
}
