/*
 * Helpers shared by the format readers: they word failures, check a path and a read's range, tell
 * the names that give a period, a rate or times, and settle which series of a file become its
 * channels. They keep no state between calls. A reader gathers Candidate records and their series
 * while it lists a file, then hands both to keepChannelsOfOneLength, which gets the length from
 * chooseLength and fills the contents.
 */
#include "platform/formats/formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

FormatStatus formatFailure(FormatFailure failure, const std::string& path, const std::string& detail) {
    std::string cause;
    switch (failure) {
    case FormatFailure::none: return {};
    case FormatFailure::unreadable: cause = "cannot be read"; break;
    case FormatFailure::notFormat:
    case FormatFailure::notFound: break;
    case FormatFailure::damaged: cause = "damaged"; break;
    case FormatFailure::truncated: cause = "truncated"; break;
    case FormatFailure::tooLarge: cause = "too large"; break;
    case FormatFailure::library: cause = "library error"; break;
    }
    std::string message = path + ": " + cause;
    if (!detail.empty()) message += (cause.empty() ? "" : ": ") + detail;
    return {failure, message};
}

FormatStatus checkReadableFile(const std::string& path) {
    // Non-blocking, so that a pipe or a device without a writer does not hold
    // the open; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return formatFailure(FormatFailure::unreadable, path, std::strerror(errno));
    struct stat st {};
    // errno is saved here, as close may overwrite it before the message is built.
    const int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    ::close(fd);
    if (err != 0) return formatFailure(FormatFailure::unreadable, path, std::strerror(err));
    if (S_ISDIR(st.st_mode)) return formatFailure(FormatFailure::unreadable, path, "it is a folder");
    if (!S_ISREG(st.st_mode)) return formatFailure(FormatFailure::unreadable, path, "not a regular file");
    return {};
}

FormatStatus checkReadRange(const std::string& path, std::uint64_t first, std::size_t count, std::uint64_t length) {
    // Compared by subtraction, so that a huge first or count cannot wrap round: of length 10,
    // first 8 with count 2 passes and count 3 fails. An empty read at first = length passes too.
    if (first <= length && count <= length - first) return {};
    return formatFailure(FormatFailure::library, path,
                         "values " + std::to_string(first) + " to " + std::to_string(first + count) +
                             " asked of " + std::to_string(length));
}

namespace {

constexpr std::array periodNames{"period", "dt", "sampling_interval"};
constexpr std::array rateNames{"sample_rate", "fs"};

template <std::size_t N>
bool among(const std::array<const char*, N>& names, const std::string& name) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

}  // namespace

bool isPeriodName(const std::string& name) { return among(periodNames, name); }
bool isRateName(const std::string& name) { return among(rateNames, name); }
bool isTimesName(const std::string& name) { return name == "time" || name == "t"; }

double periodFrom(const std::string& name, double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    // A rate of 1000 gives 0.001; a rate so small that its inverse overflows to infinity gives 0
    // below.
    const double period = isRateName(name) ? 1 / value : value;
    return std::isfinite(period) && period > 0 ? period : 0;
}

std::uint64_t chooseLength(const std::vector<Candidate>& candidates, std::optional<std::uint64_t> timesLength) {
    if (timesLength) return *timesLength;
    std::map<std::uint64_t, std::uint64_t> channels;  // by length
    for (const Candidate& c : candidates) channels[c.length] += c.channels;
    std::uint64_t best = 0, most = 0;
    // File order and a strict > let the first of equals win: two vectors of 100 values tie with a
    // matrix of 50 rows and 2 columns, 2 channels to 2, and the length listed first is taken. No
    // candidates give 0.
    for (const Candidate& c : candidates) {
        const std::uint64_t n = channels[c.length];
        if (n > most) {
            most = n;
            best = c.length;
        }
    }
    return best;
}

void keepChannelsOfOneLength(FormatContents& contents, const std::vector<Candidate>& candidates,
                             std::vector<SeriesInfo>& series, std::optional<std::uint64_t> timesLength) {
    contents.length = chooseLength(candidates, timesLength);
    std::vector<SkippedItem> others;  // with where they go
    std::vector<std::size_t> places;
    std::size_t next = 0;
    for (const Candidate& c : candidates) {
        const bool keep = c.length == contents.length;
        if (!keep) {
            others.push_back({c.name, std::to_string(c.length) + " values, not " + std::to_string(contents.length) +
                                          (timesLength ? " as the times" : " as the other channels")});
            places.push_back(c.skippedBefore);
        }
        // next also moves past the series of a dropped candidate, so series must hold the channels
        // of every candidate.
        for (std::uint64_t k = 0; k < c.channels; ++k, ++next)
            if (keep) contents.channels.push_back(std::move(series[next]));
    }
    // The places were counted before any insertion; going from last to first keeps the earlier
    // ones valid, and items with the same place in their order.
    for (std::size_t i = others.size(); i-- > 0;)
        contents.skipped.insert(contents.skipped.begin() + static_cast<std::ptrdiff_t>(places[i]),
                                std::move(others[i]));
}

std::string columnName(const std::string& name, std::uint64_t column) {
    return name + "_" + std::to_string(column + 1);
}

void integerRange(int bits, bool isSigned, double& lowest, double& highest) {
    if (isSigned) {
        lowest = -std::ldexp(1.0, bits - 1);
        // 16 bits give -32768 to 32767. At 64 bits the 1 is lost in a double's rounding and
        // highest is 2^63.
        highest = std::ldexp(1.0, bits - 1) - 1;
    } else {
        lowest = 0;
        highest = std::ldexp(1.0, bits) - 1;
    }
}
