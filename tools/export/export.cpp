// torvane-export CONFIG [options]: takes the data of a recording out as CSV,
// as a table of statistics, as pictures of a window (the screen torvane
// shows, a vector chart), or checks its data files. The configuration and
// the data files are read as the viewer reads them, a CSV or TSV text through
// the viewer's own import. Messages go to standard error; exit codes as the
// viewer's (2 no configuration, 3 no channel, 4 bad period, 5 no cache), 1
// for a bad option, an output that cannot be written, or a check that found
// something.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/dos.h"
#include "platform/dos/safefile.h"
#include "tools/export/chart.h"
#include "viewer/dataout/check.h"
#include "viewer/dataout/compare.h"
#include "viewer/dataout/csv.h"
#include "viewer/dataout/index.h"
#include "viewer/dataout/stats.h"
#include "viewer/draw/colors.h"
#include "viewer/draw/peaks.h"
#include "viewer/draw/strips.h"
#include "viewer/import/opening.h"
#include "viewer/import/report.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"
#include "viewer/recording/numbers.h"
#include "viewer/recording/reference.h"
#include "viewer/state/state.h"
#include "viewer/state/version.h"

namespace {

// A text that fails to open has no constant here: main then ends with the code that openRecording
// hands back in openCode.
constexpr int exitFailed = 1;
constexpr int exitNoConfiguration = 2;
constexpr int exitNoChannel = 3;
constexpr int exitBadPeriod = 4;

// Goes to standard error after a bad option and to standard output ahead of the help text. An
// option added to readOptions has to be added here and in the help by hand.
const char* const usage = "usage: torvane-export CONFIG [--from T] [--to T] [--channels LIST]\n"
                          "                      [--csv [FILE]] [--clock] [--stats] [--check]\n"
                          "                      [--png FILE] [--svg FILE] [--width N]\n"
                          "                      [--palette classic|safe|dark] [--strips]\n"
                          "                      [--peaks] [--index] [--ref FILE [--ref-match title]\n"
                          "                      [--ref-offset T]]\n";

// The limits and the default named here are written out a second time in the code: 200 to 20000 in
// readWidth, 960 in Options. A change to one needs the other.
const char* const help =
    "Takes the data of a TORVANE recording out: as CSV, as statistics, or as\n"
    "a check of its data files. CONFIG and the data files are read as torvane\n"
    "reads them; a CSV or TSV text (FILE.csv, FILE.tsv) is opened as torvane\n"
    "opens it, through its import in the user's cache.\n"
    "\n"
    "  --from T, --to T  the range, in the time unit of the configuration\n"
    "                    (default: the whole recording); T above --to's is\n"
    "                    swapped\n"
    "  --channels LIST   the channels, numbered as torvane shows them, in the\n"
    "                    order given: 1,3-5 (default: all)\n"
    "  --csv [FILE]      CSV (RFC 4180, UTF-8) to FILE or standard output;\n"
    "                    what is done when no other action is given\n"
    "  --clock           the CSV with a column \"clock\" after the time: each\n"
    "                    record's date and time in ISO 8601, from the start\n"
    "                    of a text's clock times, in the zone the text gave\n"
    "                    (UTC, \"Z\", for local times without a zone)\n"
    "  --stats           for each channel: records, fields that are not\n"
    "                    numbers, minimum and maximum with their times, mean,\n"
    "                    RMS, standard deviation and peak to peak\n"
    "  --png FILE        the screen torvane shows at start-up for the window\n"
    "                    of --from and --to, typed as its start and stop\n"
    "                    values (the whole recording without them)\n"
    "  --svg FILE        a chart of that window for reports: each channel's\n"
    "                    trace, the scales, titles and units, a legend\n"
    "  --width N         the chart's width in dots, 200 to 20000 (960)\n"
    "  --palette NAME    the colours of --png and --svg: classic (torvane's\n"
    "                    colours), safe (eight trace colours told apart also\n"
    "                    with a colour-vision deficiency) or dark (light traces\n"
    "                    on a dark plot area)\n"
    "  --strips          --png and --svg in stacked strips, as torvane's key V\n"
    "                    shows them: one strip a channel, under one another\n"
    "  --peaks           --png and --svg in torvane's peaks view (key P): every\n"
    "                    record drawn, each column of the SVG's lines holding\n"
    "                    its smallest and largest value, from the index of\n"
    "                    each data file (made where missing); a text or a\n"
    "                    recording of another format is drawn so anyway,\n"
    "                    as torvane starts it\n"
    "  --index           makes or refreshes the index of each data file in the\n"
    "                    user's cache ($XDG_CACHE_HOME/torvane/index), as\n"
    "                    torvane makes it for the peaks view, the statistics\n"
    "                    and the fit, so that they need not wait for it;\n"
    "                    --stats reads an index that is there\n"
    "  --ref FILE        a reference recording beside the run (any file that\n"
    "                    CONFIG may be), its channels paired with the run's by\n"
    "                    number: --csv adds for each paired channel the\n"
    "                    reference's value in force at each record's time (of\n"
    "                    its last record at or before it), headed \"TITLE\n"
    "                    [unit] (ref)\"; --stats adds under each paired channel\n"
    "                    the reference's figures over the same times and those\n"
    "                    of the difference run - ref at each of the run's\n"
    "                    records. A reference that does not load is said and\n"
    "                    the run is exported alone\n"
    "  --ref-match title pairs the channels by title instead (the reference's\n"
    "                    first channel of the title); --ref-match number as\n"
    "                    without\n"
    "  --ref-offset T    the reference moved by T in the time unit (its record\n"
    "                    at time t then lies at t + T), as torvane's keys move\n"
    "                    it; 0 without\n"
    "  --check           for each data file its size, records and an\n"
    "                    unfinished last line; for each channel the fields that\n"
    "                    are not numbers and the values outside its lower and\n"
    "                    upper values; exit code 1 when anything was found\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: 0 done, 1 a bad option, an output that cannot be written or a\n"
    "check that found something, 2 configuration not found (or a text that\n"
    "cannot be read), 3 no channel data file usable (or CONFIG is no\n"
    "configuration), 4 sampling period not greater than 0, 5 the cache cannot\n"
    "be made or written.\n";

// The line is put together first and handed over in one call. Callers pass the text without the
// program's name and without a line end, as both are added here.
void say(std::string_view text) {
    std::string line = "torvane-export: ";
    line += text;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

// Writes all of text to a descriptor; 0 or an errno value.
int writeAll(int fd, std::string_view text) {
    // A write may take less than it was given, as pipes often do: of 100 bytes it may take 60, and
    // the next turn offers the remaining 40. An empty text writes nothing and gives 0.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // A signal came before any byte was written, so the same piece is offered again.
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno and would keep the loop turning for ever, so it counts as an
        // input/output error.
        if (n <= 0) return n < 0 ? errno : EIO;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// What readOptions gathers for main. The palette, the strips and the peaks view are not kept here,
// as readOptions hands them straight to the viewer's own state.
struct Options {
    std::string config;
    // Whether a time was given needs its own flag, since 0 is a time like any other.
    bool haveFrom = false, haveTo = false;
    Real from = 0, to = 0;
    std::string fromText, toText;  // as given, for the window typed
    std::string channels;
    bool csv = false, stats = false, check = false, index = false, clock = false;
    std::string csvFile;  // empty: standard output
    std::string reference;  // --ref
    bool referenceByTitle = false;
    Real referenceOffset = 0;
    // An empty name means that picture was not asked for, which is why namedFile refuses an empty
    // name on the command line.
    std::string pngFile, svgFile;
    int width = 960;
};

// An option with a value, "--name VALUE" or "--name=VALUE": false when a is
// not that option; a missing value is said and ends the reading.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name, std::string& value,
                 bool& missing) {
    // Bound to the argument at the place i has on entry; moving i on below does not change what it
    // refers to.
    const std::string& a = args[i];
    if (a == name) {
        // The next argument is taken whatever it begins with, so that "--from -5" reads a negative
        // time. Only the end of the arguments counts as a missing value.
        if (i + 1 >= args.size()) {
            say(std::string(name) + " needs a value");
            missing = true;
        } else {
            value = args[++i];
        }
        // True also when the value is missing: the option was recognised, and the caller's chain
        // of tests must stop here instead of going on to call it unknown.
        return true;
    }
    // The length test comes first so that the character after the name exists. Asking for "="
    // there keeps "--ref" from matching "--ref-offset=3", where that character is "-". With
    // "--from=" the value is empty, and judging it is left to the caller.
    if (a.size() > name.size() && a.starts_with(name) && a[name.size()] == '=') {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Gives the number through value; on false the message has been said already, so the caller only
// has to stop.
bool readTime(std::string_view option, const std::string& text, Real& value) {
    if (readNumber(text, value)) return true;
    say(std::string(option) + " " + text + ": not a number");
    return false;
}

bool namedFile(std::string_view option, const std::string& file) {
    if (!file.empty()) return true;
    say(std::string(option) + " needs a file name");
    return false;
}

bool readWidth(const std::string& text, int& width) {
    // At most five digits reach stoi, which therefore cannot throw: "99999" is converted and then
    // refused by the range below, while "-300", "12.5" and an empty text never get that far.
    if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos) {
        width = std::stoi(text);
        if (width >= 200 && width <= 20000) return true;
    }
    say("--width " + text + ": a number of dots from 200 to 20000");
    return false;
}

// Writes text to standard output for --help and --version: the exit code
// -1 (a clean end), or exitFailed when it cannot be written (with a message
// unless the reader has gone).
int printAndEnd(const std::string& text) {
    // Flushing here brings out a failed write while it can still be reported and turned into an
    // exit code; without it the text could sit in the buffer until the program ends.
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return -1;
    const int err = errno != 0 ? errno : EIO;
    if (err != EPIPE) say(std::string("standard output: ") + std::strerror(err));
    return exitFailed;
}

// Gives 0 and the options, or the exit code to end with (-1 for a clean end).
int readOptions(const std::vector<std::string>& args, Options& o) {
    // Set by the first mistake, which also ends the loop, so one run tells of one mistake. The
    // checks after the loop look at it so as not to add a second message.
    bool bad = false;
    for (std::size_t i = 0; i < args.size() && !bad; ++i) {
        const std::string& a = args[i];
        std::string value;
        // Acts as soon as it is reached, with no configuration needed. A mistake in an earlier
        // argument ends the loop first, and a "--help" taken as the value of the option before it
        // is not seen here.
        if (a == "--help" || a == "-h") return printAndEnd(std::string(usage) + "\n" + help);
        if (a == "--version") return printAndEnd("torvane-export " + std::string(versionText) + "\n");
        if (optionValue(args, i, "--from", value, bad)) {
            // When the value is missing, bad is already true and readTime is not called, so there
            // is no second message about an empty number. The options below follow the same
            // pattern.
            bad = bad || !readTime("--from", value, o.from);
            o.haveFrom = true;
            // The time is kept twice: the number picks the records for the CSV, the statistics and
            // the check, while the text is what typeWindow enters for the pictures.
            o.fromText = value;
        } else if (optionValue(args, i, "--to", value, bad)) {
            bad = bad || !readTime("--to", value, o.to);
            o.haveTo = true;
            o.toText = value;
        } else if (optionValue(args, i, "--channels", o.channels, bad)) {
        } else if (optionValue(args, i, "--ref", o.reference, bad)) {
            bad = bad || !namedFile("--ref", o.reference);
        } else if (optionValue(args, i, "--ref-offset", value, bad)) {
            bad = bad || !readTime("--ref-offset", value, o.referenceOffset);
        } else if (optionValue(args, i, "--ref-match", value, bad)) {
            // The last one given counts: "--ref-match title --ref-match number" ends with pairing
            // by number.
            o.referenceByTitle = value == "title";
            if (!bad && value != "title" && value != "number") {
                say("--ref-match " + value + ": pairs by number or title");
                bad = true;
            }
        } else if (optionValue(args, i, "--png", o.pngFile, bad)) {
            bad = bad || !namedFile("--png", o.pngFile);
        } else if (optionValue(args, i, "--svg", o.svgFile, bad)) {
            bad = bad || !namedFile("--svg", o.svgFile);
        } else if (optionValue(args, i, "--width", value, bad)) {
            bad = bad || !readWidth(value, o.width);
        } else if (optionValue(args, i, "--palette", value, bad)) {
            const std::optional<Palette> palette = paletteNamed(value);
            // Takes effect at once in the drawing code's state, as --strips and --peaks do, so
            // that screenPng and chartSvg need no argument for it.
            if (palette) choosePalette(*palette);
            else if (!bad) say("--palette " + value + ": the palettes are classic, safe and dark");
            bad = bad || !palette;
        } else if (a == "--csv") {
            // A bare argument right after --csv is always its file. In "--csv run.cfg" that leaves
            // no configuration, so CONFIG has to come before --csv or after another argument.
            // "--csv -" names standard output outright.
            o.csv = true;
            // The file is optional: the next argument unless it is an option.
            if (i + 1 < args.size() && (args[i + 1] == "-" || !args[i + 1].starts_with("-"))) o.csvFile = args[++i];
        } else if (a.starts_with("--csv=")) {
            o.csv = true;
            // 6 is the length of "--csv=". Nothing after the sign leaves the name empty, which
            // means standard output.
            o.csvFile = a.substr(6);
        } else if (a == "--clock") {
            o.clock = true;
        } else if (a == "--strips") {
            showStrips(true);
        } else if (a == "--peaks") {
            startPeaksView();
        } else if (a == "--index") {
            o.index = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--check") {
            o.check = true;
        } else if (a.starts_with("-") && a != "-") {
            // Flags written with a value, such as "--stats=1", end up here too, since flags are
            // compared whole. A lone "-" is let past as an ordinary argument.
            say("unknown option " + a);
            bad = true;
        } else if (o.config.empty()) {
            o.config = a;
        } else {
            say("one configuration only: " + a);
            bad = true;
        }
    }
    if (!bad && o.config.empty()) {
        say("no configuration file given");
        bad = true;
    }
    // From here on an empty name is the one sign for standard output, so no later code has to know
    // "-".
    if (o.csvFile == "-") o.csvFile.clear();
    // CSV is the default action only when no other was asked for: with --index or a picture alone,
    // nothing goes to standard output.
    if (!o.csv && !o.stats && !o.check && !o.index && o.pngFile.empty() && o.svgFile.empty()) o.csv = true;
    // Counts the outputs that would mix in one stream. "--csv --stats" gives 1 + 1 = 2 and is
    // refused; "--csv out.csv --stats" gives 0 + 1 = 1 and passes. --index is not counted because
    // its lines go to standard error.
    if (!bad && int{o.csv && o.csvFile.empty()} + int{o.stats} + int{o.check} > 1) {
        say("--csv without a FILE, --stats and --check all write to standard output: give one of them");
        bad = true;
    }
    if (!bad) return 0;
    std::fputs(usage, stderr);
    return exitFailed;
}

// "1,3-5" as channel numbers 1 .. channelCount in the order given.
bool readChannels(const std::string& list, std::vector<std::uint32_t>& channels) {
    // Reads one number of the list. Nine digits at most keep stoul from throwing and the result
    // within 32 bits (999999999 is below 4294967295).
    auto number = [](std::string_view text, std::uint32_t& n) {
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        n = static_cast<std::uint32_t>(std::stoul(std::string(text)));
        return n >= 1 && n <= channelCount;
    };
    std::string_view rest = list;
    // Takes one item a turn. For "1,3-5" the first item has no dash, so low and high are both 1;
    // the second gives 3 and 5, and the channels become 1, 3, 4, 5.
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dash = item.find('-');
        std::uint32_t low = 0, high = 0;
        // Splits at the first dash only, so "1-2-3" fails on its second half, "2-3". Empty items,
        // as in "1,,3" or "1,", fail as empty numbers, and "5-3" fails because high is below low.
        if (!number(item.substr(0, dash), low) || !number(dash == std::string_view::npos ? item : item.substr(dash + 1), high) ||
            high < low) {
            say("--channels " + list + ": channels are numbered 1 to " + std::to_string(channelCount) +
                ", as in 1,3-5");
            return false;
        }
        // Repeated channels are kept: "2,1-2" gives 2, 1, 2.
        for (std::uint32_t c = low; c <= high; ++c) channels.push_back(c);
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
    }
}

// The channel lines the model left out, each said once; gives their number
// (empty lines are no channel lines).
int reportDroppedLines() {
    // Counts the lines said, which main takes as a finding of --check.
    int dropped = 0;
    for (const ChannelLine& line : channelLines) {
        if (line.channel != 0 || line.fileName.empty()) continue;
        ++dropped;
        // The converted name is for messages only; the file itself is looked up by the name as the
        // configuration holds it.
        const std::string name = sjisToUtf8(line.fileName);
        // With the file there, the cause told is the column; otherwise it is the file.
        if (fileExists(line.fileName))
            say(name + ": the column after \"/\" is not a number; its channel line is left out");
        else
            say(name + ": data file not found or not readable; its channel line is left out");
    }
    return dropped;
}

// Whether a name holds the wild cards of DOS, which no file name may hold.
bool hasWildCard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// What opening a text said (the cache's lines name torvane), each line under
// this program's name.
void sayReport(const std::string& report) {
    std::string_view rest = report;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without a line end, end + 1 would wrap round to 0, nothing would be removed and the loop
        // would never finish; so the last line takes all that is left.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // 9 is the length of "torvane: ". It is dropped because say puts this program's own name
        // in front, and the line would otherwise bear two.
        if (line.starts_with("torvane: ")) line.remove_prefix(9);
        say(line);
    }
}

// The first error of a write to standard output through stdio (the tables),
// 0 while there is none.
int standardOutputError = 0;

// Hands text to standard output; false when it cannot be written.
bool toStandardOutput(std::string_view text) {
    // The text may only reach stdio's buffer here, so success is not final until main flushes at
    // its end.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
    // Only the first error is kept, as later failures could put another cause in its place.
    // Nothing is said here; main says it once after all actions.
    if (standardOutputError == 0) standardOutputError = errno != 0 ? errno : EIO;
    return false;
}

// Makes or refreshes the index of the channels' data files in the cache:
// false when one cannot be kept there.
bool indexFiles(const std::vector<std::uint32_t>& channels) {
    // One file that cannot be indexed does not stop the others; it only makes the result false.
    bool ok = true;
    std::vector<std::string> done;
    for (std::uint32_t i : channels) {
        const std::string& file = channelTable[i].fileName;
        // Several channels may be columns of one data file, which is then indexed and reported
        // once.
        if (std::find(done.begin(), done.end(), file) != done.end()) continue;
        done.push_back(file);
        const std::string name = sjisToUtf8(file);
        if (indexDataFile(file) != IndexOutcome::ready || !readyIndex(file)) {
            // Too few records for an index is told but is no failure, so ok stays as it was. This
            // is looked at only after no index could be had.
            if (dataRecordCount(channelTable[i]) < indexWorthRecords) {
                say(name + ": fewer than " + std::to_string(indexWorthRecords) + " records: read whole, no index");
                continue;
            }
            say(name + ": cannot be indexed");
            ok = false;
            continue;
        }
        const std::string where = readyIndex(file)->store().where();
        // An index held in memory would be gone when this program ends, so it counts as a failure
        // even though it was made.
        if (where == "memory") {
            say(name + ": the index cannot be kept in the cache (" + indexCacheRoot() + ")");
            ok = false;
        } else {
            say(name + ": indexed in " + where);
        }
    }
    return ok;
}

// ---- the CSV ----

bool writeCsvTo(const std::string& file, const std::vector<std::uint32_t>& channels, RecordRange range, bool clock) {
    if (file.empty()) {
        // Set by the function below at each piece, so that the cause is still known after writeCsv
        // has returned only an Outcome.
        int err = 0;
        const Outcome outcome = writeCsv(channels, range, [&](std::string_view piece) {
            // Goes straight to the descriptor, past stdio and its buffer. That keeps its order
            // only because readOptions lets no table share standard output with the CSV.
            err = writeAll(STDOUT_FILENO, piece);
            return err == 0;
        }, {}, clock);
        if (outcome == Outcome::done) return true;
        // A reader that has gone wants nothing more: no message for it.
        if (err != EPIPE) say(std::string("standard output: ") + std::strerror(err));
        return false;
    }
    // Gives an errno value, 0 for success, unlike the branch above, which has to keep its own.
    const int err = writeCsvFile(hostPath(file), channels, range, true, clock);
    if (err == 0) return true;
    say(file + ": cannot be written (" + std::strerror(err) + "); nothing was written");
    return false;
}

// The file replaced whole or not at all.
bool writeWhole(const std::string& file, const std::string& bytes) {
    // Empty bytes are how screenPng says that no picture could be made. They are turned into an
    // error before the file is touched, so an earlier picture is not replaced by an empty file.
    const int err = bytes.empty() ? ENOMEM : replaceFileContent(hostPath(file), bytes);
    if (err == 0) return true;
    say(file + ": cannot be written (" + std::strerror(err) + "); nothing was written");
    return false;
}

}  // namespace

// Everything that can refuse the run as a whole comes first: options, opening, loading, channels,
// file names and range. The actions follow, and there a failure only sets the exit code, so the
// ones after it still run.
int main(int argc, char** argv) {
    // A reader that has gone is a failed write: exit code 1.
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    // A clean end comes back as -1, to tell it from the 0 that means go on, and becomes exit code
    // 0 here.
    if (const int rc = readOptions(std::vector<std::string>(argv + 1, argv + argc), o); rc != 0)
        return rc < 0 ? 0 : rc;
    // Tested before the recording is opened, so a bad name costs no import. Names not given are
    // empty and pass.
    for (const std::string* file : {&o.csvFile, &o.pngFile, &o.svgFile}) {
        if (hasWildCard(*file)) {
            say(*file + ": a name with * or ? names no file; nothing is written");
            return exitFailed;
        }
    }
    // A CSV or TSV text is opened as torvane opens it, through its import.
    std::string reported;
    Report report(reported);
    // A reference that does not load is said, and the run exported alone.
    constexpr std::string_view alone = "the run is exported alone";
    if (!o.reference.empty()) openReference(o.reference, report, "torvane", alone);
    // Read only when the result is textFailed.
    int openCode = 0;
    const RecordingStatus opened = openRecording(o.config, false, report, openCode);
    sayReport(reported);
    switch (opened) {
        case RecordingStatus::notFound: say(o.config + ": configuration file not found"); return exitNoConfiguration;
        case RecordingStatus::notConfiguration: say(notConfigurationMessage(o.config)); return exitNoChannel;
        case RecordingStatus::textFailed: return openCode;
        case RecordingStatus::opened: break;
    }
    // The configuration that was really opened, which for a text need not be the name on the
    // command line. Messages go on using o.config, the name the user typed.
    const std::string& config = openedRecording.configFileName;
    // A text's import wrote its missing values as fields of no number: gaps
    // in the pictures, as on torvane's screen.
    runOptions.nonNumberGaps = !openedRecording.textName.empty();
    // and the pictures start in the peaks view, as torvane's screen does
    if (!openedRecording.textName.empty()) startPeaksView();
    const ConfigurationStatus status = loadConfiguration(config, ConfigurationSummary::none);
    if (status == ConfigurationStatus::periodNotPositive) {
        say(o.config + ": the sampling period must be greater than 0");
        return exitBadPeriod;
    }
    // Comes before the test for no channel, so that the reason each line was left out is told
    // before the run ends for want of channels.
    const int dropped = reportDroppedLines();
    if (status == ConfigurationStatus::noChannel) {
        say("no channel data file usable");
        return exitNoChannel;
    }
    // The lines gathered so far have been said already; without clearing they would be said a
    // second time below.
    reported.clear();
    // The offset is handed on only when pairReference gives something other than 0.
    if (pairReference(o.referenceByTitle, report, "torvane", alone) != 0) setReferenceOffset(o.referenceOffset);
    sayReport(reported);
    std::vector<std::uint32_t> channels;
    // The list was kept as text until now because its numbers can be checked against channelCount
    // only once the recording is loaded.
    if (o.channels.empty()) {
        for (std::uint32_t c = 1; c <= channelCount; ++c) channels.push_back(c);
    } else if (!readChannels(o.channels, channels)) {
        return exitFailed;
    }
    // Comes ahead of all writing, so that an output cannot replace a file the recording is read
    // from.
    for (const std::string* file : {&o.csvFile, &o.pngFile, &o.svgFile}) {
        if (!file->empty() && isRecordingInput(*file)) {
            say(*file + " is an input file; nothing is written");
            return exitFailed;
        }
    }
    if (o.clock && !recordingLabels->hasStart) {
        say("--clock: " + o.config + " has no clock times (a CSV or TSV text with dates and times gives them)");
        return exitFailed;
    }
    // Starts as the whole recording, and each end given replaces its own side. With --from alone,
    // the records of that single time are looked up and only their first is used, so the range
    // still runs to the end.
    RecordRange range = wholeRecording();
    if (o.haveFrom && o.haveTo)
        range = recordsOfTimes(o.from, o.to);
    else if (o.haveFrom)
        range.first = recordsOfTimes(o.from, o.from).first;
    else if (o.haveTo)
        range.last = recordsOfTimes(o.to, o.to).last;

    const bool pictures = !o.pngFile.empty() || !o.svgFile.empty();
    if (pictures) {
        // The window as torvane starts with it, then the start and stop typed.
        startWindow();
        // An end not given is passed as an empty text and stays as startWindow set it. This is
        // done before the actions, so a window that cannot be drawn ends the run before any output
        // is written.
        if ((o.haveFrom || o.haveTo) && !typeWindow(o.fromText, o.toText)) {
            say("--from and --to give no window to draw: the start is the stop");
            return exitFailed;
        }
    }

    int rc = 0;
    // Runs ahead of the statistics, so that --stats in the same run finds the index in place.
    if (o.index && !indexFiles(channels)) rc = exitFailed;
    if (o.check) {
        const RecordingCheck check = checkRecording(channels, range);
        const Outcome written = writeCheckReport(check, toStandardOutput);
        // Channel lines left out count as something found even when the data files that were
        // loaded show nothing.
        if (check.foundAnything() || dropped != 0 || written != Outcome::done) rc = exitFailed;
    }
    if (o.stats) {
        std::vector<ChannelStatistics> results;
        channelStatistics(channels, range, results);
        // Empty when there is nothing to compare, in which case the plain table is written below.
        const ReferencePairing pairing = referencePairing(channels);
        std::vector<ComparedStatistics> compared;
        if (!pairing.empty()) compareStatistics(pairing, channels, range, compared);
        const Outcome written = pairing.empty() ? writeStatisticsTable(results, toStandardOutput)
                                                : writeStatisticsTable(results, pairing, compared, toStandardOutput);
        if (written != Outcome::done) rc = exitFailed;
    }
    if (o.csv && !writeCsvTo(o.csvFile, channels, range, o.clock)) rc = exitFailed;
    if (!o.pngFile.empty()) {
        if (!writeWhole(o.pngFile, screenPng())) rc = exitFailed;
    }
    if (!o.svgFile.empty() && !writeWhole(o.svgFile, chartSvg(channels, o.width))) rc = exitFailed;
    // The last buffered text may fail only now, on a full disk for example. An error met earlier
    // is kept, as it is the first cause.
    if (std::fflush(stdout) != 0 && standardOutputError == 0) standardOutputError = errno != 0 ? errno : EIO;
    if (standardOutputError != 0) {
        // A reader that has gone gets no message, but the exit code still becomes 1.
        if (standardOutputError != EPIPE) say(std::string("standard output: ") + std::strerror(standardOutputError));
        rc = exitFailed;
    }
    return rc;
}
