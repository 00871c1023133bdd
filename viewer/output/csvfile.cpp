/*
 * Picks the records to export, from the markers or else the window, and writes them for every
 * channel to the first free numbered CSV file. Numbers are tried in rising order, and messages go
 * to standard error.
 */
#include "viewer/output/csvfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/dos/dos.h"
#include "viewer/dataout/csv.h"
#include "viewer/recording/config.h"
#include "viewer/state/state.h"

RecordRange csvRange() {
    const MarkerBlock& m = markerBlock;
    if (m.markerState == 2 && m.markerType != MarkerType::horizontal)
        return recordsOfTimes(m.markers[1].time, m.markers[2].time);
    return recordsOfTimes(viewWindow.viewStart, viewWindow.viewStop);
}

namespace {

void say(const std::string& text) { std::fputs(("torvane: " + text + "\n").c_str(), stderr); }

bool taken(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as taken, and so does a name
    // whose status cannot be read.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::string saveCsvCommand() {
    std::vector<std::uint32_t> channels;
    for (std::uint32_t c = 1; c <= channelCount; ++c) channels.push_back(c);
    const RecordRange range = csvRange();
    for (int n = 1; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "torvane-%03d.csv", n);
        // Looked up in any case, as every name the program opens.
        const std::string path = hostPath(name);
        if (taken(path)) continue;
        const int err = writeCsvFile(path, channels, range, false);
        // The name can appear between the check and the write; the loop then goes on to the next
        // number, while other errors end the command.
        if (err == EEXIST) continue;  // taken meanwhile
        if (err != 0) {
            say(std::string("cannot write ") + name + ": " + std::strerror(err));
            return "";
        }
        say(std::string("data written to ") + name);
        return name;
    }
    say("torvane-001.csv to torvane-999.csv all exist: no CSV written");
    return "";
}
