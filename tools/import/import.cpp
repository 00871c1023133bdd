// torvane-import FILE [-o FOLDER] [--period P] [--time COLUMN]
// [--decimal-comma] [--group PATH] [--force]: writes the recording FILE (a CSV or TSV text, an HDF5, MATLAB,
// WAV or FLAC file, or any format a reader of the registry converts) as NAME.CFG and NAME.DAT, which torvane opens, and
// prints the configuration's name. What the reader decided and found goes to
// standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "viewer/import/reader.h"
#include "viewer/import/report.h"
#include "viewer/recording/numbers.h"
#include "viewer/state/version.h"

namespace {

const char* const usage =
    "usage: torvane-import FILE [-o FOLDER] [--period P] [--time COLUMN] [--decimal-comma]\n"
    "                      [--group PATH] [--force]\n"
    "  FILE         a delimited text recording (comma, semicolon or TAB) with a row of column names,\n"
    "               or an HDF5 (.h5, .hdf5), MATLAB (.mat), WAV or FLAC file\n"
    "  -o FOLDER    where NAME.CFG and NAME.DAT are written (default: the working folder)\n"
    "  --period P   the time between two rows (default: from the time column, else 1)\n"
    "  --time COL   the time column, by name or number (default: one named time, t, sec, s, ms,\n"
    "               Zeit, temps, tiempo, timestamp or datetime, or one named date or Datum that\n"
    "               holds dates); numbers, or ISO 8601 clock times: 2024-03-31 01:59:59.250,\n"
    "               with T between, with a zone (Z, +02:00) or in the local zone of TZ, or a date\n"
    "               (also YYYYMMDD) with the time of day in the next column\n"
    "  --decimal-comma  numbers have a decimal comma (found by itself with semicolons or TABs)\n"
    "  --group PATH the HDF5 group whose datasets are the channels (default: the root)\n"
    "  --force      replace NAME.CFG and NAME.DAT if they exist\n";

int badOption(const std::string& message) {
    std::fprintf(stderr, "torvane-import: %s\n%s", message.c_str(), usage);
    return conversionFailed;
}

// Writes text to standard output and gives code, or conversionFailed with a
// message when it cannot be written (a full disk, a closed pipe).
int printed(const std::string& text, int code) {
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return code;
    const int err = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "torvane-import: standard output: %s\n", std::strerror(err));
    return conversionFailed;
}

}  // namespace

int main(int argc, char** argv) {
    ConversionRequest options;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") return printed(usage, 0);
        if (arg == "--version") return printed("torvane-import " + std::string(versionText) + "\n", 0);
        if (arg == "-o") {
            if (!value(options.folder)) return badOption("-o needs a folder");
        } else if (arg == "--period") {
            if (!value(options.periodText)) return badOption("--period needs a number");
            if (!readNumber(options.periodText, options.period) || !(options.period > 0))
                return badOption("--period " + options.periodText + ": not a number above 0");
            options.hasPeriod = true;
        } else if (arg == "--time") {
            if (!value(options.timeColumn) || options.timeColumn.empty()) return badOption("--time needs a column");
        } else if (arg == "--decimal-comma") {
            options.decimalComma = true;
        } else if (arg == "--group") {
            if (!value(options.group) || options.group.empty()) return badOption("--group needs a group");
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badOption("unknown option " + std::string(arg));
        } else if (haveFile) {
            return badOption("one FILE only");
        } else {
            options.source = arg;
            haveFile = true;
        }
    }
    if (!haveFile) return badOption("no FILE given");

    // A name no reader takes is read as a delimited text.
    const RecordingReader& reader = converterFor(options.source);
    Conversion made;
    Report report(stderr);
    const int code = reader.convert(options, report, made);
    return code == conversionDone ? printed(made.configPath + "\n", code) : code;
}
