// torvane-export has no text screen: what the model would write on the
// console goes to standard error.
#include <unistd.h>

#include "platform/chargen/chargen.h"
#include "platform/console/console.h"

namespace {
void toStandardError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}
}  // namespace

void writeText(std::string_view text) { toStandardError(sjisToUtf8(text)); }
void writeLineEnd() { toStandardError("\n"); }
