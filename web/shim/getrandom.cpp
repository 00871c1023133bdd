// emscripten's C library declares getrandom but has only getentropy (the
// browser's crypto.getRandomValues), which gives at most 256 bytes a call.
#include <unistd.h>  // size_t, which the declaration below needs first

#include <sys/random.h>

extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned) {
    if (size > 256) size = 256;
    return getentropy(buffer, size) == 0 ? static_cast<ssize_t>(size) : -1;
}
