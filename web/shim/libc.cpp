// What emscripten's C library lacks or gets wrong, for every program of the
// browser build (each links it: web_libc).
#include <sys/stat.h>
#include <unistd.h>  // size_t, which the declaration below needs first

#include <sys/random.h>

// It declares getrandom but has only getentropy (the browser's
// crypto.getRandomValues), which gives at most 256 bytes a call.
extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned) {
    if (size > 256) size = 256;
    return getentropy(buffer, size) == 0 ? static_cast<ssize_t>(size) : -1;
}

namespace {
// Its processes start with the file creation mask 0777, so that a file made
// with mode 0666 & ~mask could not even be read back: the usual 022.
const struct UsualMask {
    UsualMask() { ::umask(022); }
} usualMask;
}  // namespace
