#include "viewer/import/formatimport.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/stagedfile.h"
#include "viewer/import/csvimport.h"
#include "viewer/import/csvrecords.h"
#include "viewer/import/csvsurvey.h"
#include "viewer/import/csvtext.h"
#include "viewer/import/csvtime.h"
#include "viewer/import/importfiles.h"
#include "viewer/import/report.h"

namespace {

// Values read at a time from each channel: the memory of an import.
constexpr std::size_t blockRows = 1 << 15;

// The widest exponent the data files take.
constexpr int widestExponent = 63;

enum class ValueVerdict : std::uint8_t { number, gap, outOfRange };

// The text of one value, the shortest that reads back the same (a 32-bit
// float's as a float); a value that is no finite number, or whose exponent
// the data files cannot hold, has none.
ValueVerdict valueText(const SeriesInfo& series, double real, std::int64_t integer, char* out, std::size_t& size) {
    constexpr std::size_t room = 32;
    std::to_chars_result r{};
    if (series.kind == SampleKind::integer) {
        r = std::to_chars(out, out + room, integer);
    } else {
        if (!std::isfinite(real)) return ValueVerdict::gap;
        r = series.bits == 32 ? std::to_chars(out, out + room, static_cast<float>(real))
                              : std::to_chars(out, out + room, real);
    }
    size = static_cast<std::size_t>(r.ptr - out);
    // An exponent ends the text, with its sign and two or three digits
    // ("e+05", "e-100"); no NUL follows it.
    if (series.kind == SampleKind::floating && size >= 4) {
        const char* e = size >= 5 && out[size - 5] == 'e' ? out + size - 5 : out[size - 4] == 'e' ? out + size - 4 : nullptr;
        int exponent = 0;
        if (e != nullptr) std::from_chars(e + 2, out + size, exponent);
        if (exponent > widestExponent) return ValueVerdict::outOfRange;
    }
    return ValueVerdict::number;
}

// What the first reading found in a channel.
struct ChannelFinding {
    bool any = false;
    double minimum = 0, maximum = 0;
    std::size_t width = 1;
    std::int64_t gaps = 0, outOfRange = 0;
    std::uint64_t firstGap = 0;  // the record (from 1) of the first gap
};

// The values of one channel's block, read as its kind reads.
struct BlockValues {
    std::vector<double> reals;
    std::vector<std::int64_t> integers;
};

// Reads values first .. first + n - 1 of series into values.
FormatStatus readValues(FormatFile& file, const SeriesInfo& series, std::uint64_t first, std::size_t n,
                        BlockValues& values) {
    if (series.kind == SampleKind::integer) {
        values.integers.resize(n);
        return file.readIntegers(series, first, values.integers);
    }
    values.reals.resize(n);
    return file.readReals(series, first, values.reals);
}

// Gives values from .. to - 1 (as read) to take as (k, verdict, text, value).
template <class Take>
void eachText(const SeriesInfo& series, const BlockValues& values, std::size_t from, std::size_t to, Take&& take) {
    const bool isInteger = series.kind == SampleKind::integer;
    char text[32];
    for (std::size_t k = from; k < to; ++k) {
        const double real = isInteger ? static_cast<double>(values.integers[k]) : values.reals[k];
        std::size_t size = 0;
        const ValueVerdict verdict = valueText(series, real, isInteger ? values.integers[k] : 0, text, size);
        take(k, verdict, std::string_view(text, verdict == ValueVerdict::number ? size : 0), real);
    }
}

// A few threads beside the caller's that share out the parts of one job at
// a time; none in a build without threads, where the caller does them all.
class BlockWorkers {
public:
    BlockWorkers() {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
        const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
        for (unsigned h = 0; h < helpers; ++h) {
            try {
                threads_.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                break;  // as many as there are
            }
        }
#endif
    }
    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;
    ~BlockWorkers() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // Parts a job of n values is cut into: a few for each thread, so that
    // one thread kept waiting by others' work does not hold up the job.
    std::size_t partsFor(std::size_t n) const {
        return threads_.empty() ? 1 : std::clamp<std::size_t>(n / 1024, 1, 4 * (threads_.size() + 1));
    }

    // Runs part(0) .. part(parts - 1) and returns when all are done.
    void run(std::size_t parts, const std::function<void(std::size_t)>& part) {
        {
            const std::lock_guard lock(mutex_);
            part_ = &part;
            parts_ = parts;
            next_ = done_ = 0;
            ++job_;
        }
        wake_.notify_all();
        work();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_ == parts_; });
        part_ = nullptr;
    }

private:
    void work() {
        for (;;) {
            const std::function<void(std::size_t)>* part = nullptr;
            std::size_t k = 0;
            {
                const std::lock_guard lock(mutex_);
                if (part_ == nullptr || next_ >= parts_) return;
                part = part_;
                k = next_++;
            }
            (*part)(k);
            const std::lock_guard lock(mutex_);
            if (++done_ == parts_) finished_.notify_all();
        }
    }
    void help() {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || job_ != seen; });
                if (stop_) return;
                seen = job_;
            }
            work();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;      // a job to share (the helpers wait)
    std::condition_variable finished_;  // its last part is done (the caller waits)
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t parts_ = 0, next_ = 0, done_ = 0;
    std::uint64_t job_ = 0;
    bool stop_ = false;
};

// Writes the blocks of the data files on a thread of its own while the next
// ones are made (the only thread that writes them); where there are no
// threads, as they are handed.
class BlockWriter {
public:
    explicit BlockWriter(std::vector<std::unique_ptr<StagedFile>>& staged) : staged_(staged) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
        try {
            thread_ = std::thread([this] { writeWhileWanted(); });
        } catch (const std::system_error&) {
        }
#endif
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    ~BlockWriter() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // Has blocks[f] written to data file f; blocks stays untouched until
    // finish() or the next write. Returns the errno of a write that failed.
    int write(const std::vector<std::vector<char>>& blocks) {
        if (const int err = finish()) return err;
        if (!thread_.joinable()) return writeAll(blocks);
        {
            const std::lock_guard lock(mutex_);
            blocks_ = &blocks;
        }
        changed_.notify_all();
        return 0;
    }
    // Waits for the blocks handed last: 0 or the errno of a write.
    int finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return blocks_ == nullptr; });
        return err_;
    }

private:
    int writeAll(const std::vector<std::vector<char>>& blocks) {
        for (std::size_t f = 0; f < blocks.size(); ++f)
            if (const int err = staged_[f + 1]->write(blocks[f].data(), blocks[f].size())) return err;
        return 0;
    }
    void writeWhileWanted() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || blocks_ != nullptr; });
            if (blocks_ == nullptr) return;  // stopped
            lock.unlock();
            const int err = writeAll(*blocks_);
            lock.lock();
            if (err_ == 0) err_ = err;
            blocks_ = nullptr;
            changed_.notify_all();
        }
    }

    std::vector<std::unique_ptr<StagedFile>>& staged_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;  // blocks handed, or written
    const std::vector<std::vector<char>>* blocks_ = nullptr;
    int err_ = 0;
    bool stop_ = false;
};

// The rows from .. to - 1 of a block of n cut into parts.
std::size_t partStart(std::size_t n, std::size_t parts, std::size_t part) { return n * part / parts; }

// Adds to f what values from .. to - 1 of a block read from record first on show.
void surveyValues(const SeriesInfo& series, const BlockValues& values, std::uint64_t first, std::size_t from,
                  std::size_t to, ChannelFinding& f) {
    if (series.kind == SampleKind::integer && from < to) {
        // No gaps, and the widest text is that of the least or the greatest.
        std::int64_t least = values.integers[from], greatest = least;
        for (std::size_t k = from; k < to; ++k) {
            const std::int64_t v = values.integers[k];
            const auto value = static_cast<double>(v);
            least = std::min(least, v);
            greatest = std::max(greatest, v);
            if (!f.any || value < f.minimum) f.minimum = value;
            if (!f.any || value > f.maximum) f.maximum = value;
            f.any = true;
        }
        char text[32];
        for (const std::int64_t v : {least, greatest})
            f.width = std::max(f.width, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, v).ptr - text));
        return;
    }
    eachText(series, values, from, to, [&](std::size_t k, ValueVerdict verdict, std::string_view text, double value) {
        if (verdict != ValueVerdict::number) {
            if (f.gaps++ == 0) f.firstGap = first + k + 1;
            f.outOfRange += verdict == ValueVerdict::outOfRange;
            return;
        }
        f.width = std::max(f.width, text.size());
        if (!f.any || value < f.minimum) f.minimum = value;
        if (!f.any || value > f.maximum) f.maximum = value;
        f.any = true;
    });
}

// Adds the finding of later records to f: as if they had been surveyed in turn.
void addFinding(ChannelFinding& f, const ChannelFinding& later) {
    if (later.gaps > 0 && f.gaps == 0) f.firstGap = later.firstGap;
    f.gaps += later.gaps;
    f.outOfRange += later.outOfRange;
    f.width = std::max(f.width, later.width);
    if (!later.any) return;
    if (!f.any || later.minimum < f.minimum) f.minimum = later.minimum;
    if (!f.any || later.maximum > f.maximum) f.maximum = later.maximum;
    f.any = true;
}

// The first reading: each channel's range, widest text and gaps.
FormatStatus surveyChannels(FormatFile& file, BlockWorkers& workers, std::vector<ChannelFinding>& found) {
    const FormatContents& c = file.contents();
    const std::size_t count = c.channels.size();
    found.assign(count, {});
    std::vector<BlockValues> values(count);
    std::vector<ChannelFinding> partFound;
    for (std::uint64_t first = 0; first < c.length; first += blockRows) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blockRows, c.length - first));
        for (std::size_t ch = 0; ch < count; ++ch)
            if (const FormatStatus status = readValues(file, c.channels[ch], first, n, values[ch]); !status.ok())
                return status;
        const std::size_t parts = workers.partsFor(n);
        partFound.assign(parts * count, {});
        workers.run(parts, [&](std::size_t part) {
            for (std::size_t ch = 0; ch < count; ++ch)
                surveyValues(c.channels[ch], values[ch], first, partStart(n, parts, part),
                             partStart(n, parts, part + 1), partFound[part * count + ch]);
        });
        for (std::size_t part = 0; part < parts; ++part)
            for (std::size_t ch = 0; ch < count; ++ch) addFinding(found[ch], partFound[part * count + ch]);
    }
    return {};
}

// The time axis: the period asked for, the file's own, that of its times,
// else 1.
FormatStatus timeAxis(FormatFile& file, const ConversionRequest& request, CsvTimeAxis& axis,
                      std::vector<std::string>& notes) {
    const FormatContents& c = file.contents();
    CsvImportOptions options;
    options.hasPeriod = request.hasPeriod;
    options.period = request.period;
    options.periodText = request.periodText;
    CsvTimeSurvey survey;
    TitleAndUnit times;
    const bool useTimes = c.times.has_value() && !request.hasPeriod && !(c.period > 0);
    if (useTimes) {
        times = {shiftJisText(c.times->name, true, 8), shiftJisText(c.times->unit, true, 8)};
        BlockValues values;
        for (std::uint64_t first = 0; first < c.length; first += blockRows) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blockRows, c.length - first));
            if (const FormatStatus status = readValues(file, *c.times, first, n, values); !status.ok())
                return status;
            eachText(*c.times, values, 0, n, [&](std::size_t k, ValueVerdict verdict, std::string_view, double v) {
                const auto row = static_cast<std::int64_t>(first + k);
                if (verdict == ValueVerdict::number) survey.add(v, row, row + 1);
            });
        }
    } else if (!request.hasPeriod && c.period > 0) {
        options.hasPeriod = true;
        options.period = c.period;
        options.periodText = csvRealText(c.period);
    }
    axis = csvTimeAxis(useTimes ? &times : nullptr, survey, options, notes);
    if (useTimes) {
        axis.periodNote = c.times->name + ", " + axis.periodNote;
    } else if (!request.hasPeriod && c.period > 0) {
        axis.periodNote = "period " + options.periodText + " (" + c.periodSource + ")";
        if (!c.timeUnit.empty()) axis.unit = shiftJisText(c.timeUnit, true, 8);
    } else if (!request.hasPeriod) {
        axis.periodNote = "period 1 (--period sets it)";
    }
    return {};
}

// What one conversion found and decided.
struct FormatRun {
    FormatRun(FormatFile& f, const ConversionRequest& r) : file(f), request(r) {}
    FormatFile& file;
    const ConversionRequest& request;
    std::vector<ChannelFinding> found;
    CsvTimeAxis axis;
    std::vector<std::string> notes;
    CsvImportState layout;
    ImportFiles files;
};

// The limits of a channel: its type's full range where that is its scale,
// else its values' range rounded as a delimited text's.
void channelLimits(const SeriesInfo& s, const ChannelFinding& f, std::string& lower, std::string& upper) {
    if (s.fullScale) {
        char text[32];
        std::size_t size = 0;
        valueText(s, s.lowest, static_cast<std::int64_t>(s.lowest), text, size);
        lower.assign(text, size);
        valueText(s, s.highest, static_cast<std::int64_t>(s.highest), text, size);
        upper.assign(text, size);
        return;
    }
    const RoundedLimits limits = roundedLimits(f.minimum, f.maximum);
    lower = limits.lowerText;
    upper = limits.upperText;
}

// The configuration, and the report's lines on the channels beside it.
std::string configurationText(const FormatRun& run, std::string& channelLines) {
    const FormatContents& c = run.file.contents();
    std::string config = shiftJisText(run.files.base, true, 22) + "\r\n";
    config += run.axis.title + "\t" + run.axis.unit + "\t" + csvRealText(run.axis.period) + "\r\n";
    for (std::size_t ch = 0; ch < c.channels.size(); ++ch) {
        const SeriesInfo& s = c.channels[ch];
        const CsvImportState::Field& field = run.layout.fields[ch];
        std::size_t order = 1;
        for (std::size_t other = 0; other < ch; ++other) order += run.layout.fields[other].file == field.file;
        std::string title = shiftJisText(s.name, true, 8), unit = shiftJisText(s.unit, true, 8);
        if (title.empty()) title = " ";
        if (unit.empty()) unit = " ";
        std::string lower, upper;
        channelLimits(s, run.found[ch], lower, upper);
        config += run.files.dosNames[field.file] + "/" + std::to_string(order) + "\t" + title + "\t" + unit + "\t" +
                  lower + "\t" + upper + "\r\n";
        channelLines += "  channel " + std::to_string(ch + 1) + ": " + s.name + ", " + sjisToUtf8(title) +
                        (s.unit.empty() ? "" : " [" + sjisToUtf8(unit) + "]") + ", " + lower + " to " + upper + "\n";
    }
    return config;
}

// What the conversion decided and found.
std::string reportText(const FormatRun& run, const std::string& channelLines) {
    const FormatContents& c = run.file.contents();
    const auto rows = static_cast<std::int64_t>(c.length);
    std::string text;
    Report r(text);
    r << run.request.source << ": " << csvPlural(rows, "record", "records") << " of "
      << csvPlural(static_cast<std::int64_t>(c.channels.size()), "channel", "channels") << "\n";
    r << "  time: " << run.axis.periodNote << "\n";
    for (const std::string& n : run.notes) r << n << "\n";
    r << channelLines;
    for (const SkippedItem& s : c.skipped) r << "  skipped: " << s.name << ", " << s.reason << "\n";
    for (std::size_t ch = 0; ch < c.channels.size(); ++ch) {
        const ChannelFinding& f = run.found[ch];
        if (f.gaps == 0) continue;
        r << "  gaps in " << c.channels[ch].name << ": " << f.gaps << " of " << rows << " (";
        if (f.gaps > f.outOfRange) r << f.gaps - f.outOfRange << " not numbers";
        if (f.gaps > f.outOfRange && f.outOfRange > 0) r << ", ";
        if (f.outOfRange > 0) r << f.outOfRange << " beyond the exponents the data files hold";
        r << "), first in record " << f.firstGap << "\n";
    }
    return text;
}

// The second reading: the records, block by block, into the data files.
FormatStatus writeRecords(FormatRun& run, BlockWorkers& workers, std::vector<std::unique_ptr<StagedFile>>& staged,
                          int& writeErr) {
    const FormatContents& c = run.file.contents();
    const CsvImportState& layout = run.layout;
    // Two sets of blocks: one made while the other is written.
    std::vector<std::vector<char>> sets[2];
    sets[0].resize(layout.recordWidths.size());
    sets[1].resize(layout.recordWidths.size());
    std::vector<BlockValues> values(c.channels.size());
    BlockWriter writer(staged);
    for (std::uint64_t first = 0; first < c.length; first += blockRows) {
        std::vector<std::vector<char>>& blocks = sets[first / blockRows % 2];
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blockRows, c.length - first));
        for (std::size_t ch = 0; ch < c.channels.size(); ++ch)
            if (const FormatStatus status = readValues(run.file, c.channels[ch], first, n, values[ch]); !status.ok())
                return status;
        for (std::size_t file = 0; file < blocks.size(); ++file) blocks[file].resize(n * (layout.recordWidths[file] + 2));
        const std::size_t parts = workers.partsFor(n);
        workers.run(parts, [&](std::size_t part) {
            const std::size_t from = partStart(n, parts, part), to = partStart(n, parts, part + 1);
            for (std::size_t file = 0; file < blocks.size(); ++file) {
                const std::size_t width = layout.recordWidths[file];
                char* row = blocks[file].data() + from * (width + 2);
                for (std::size_t k = from; k < to; ++k, row += width + 2) {
                    std::memset(row, ' ', width);
                    row[width] = '\r';
                    row[width + 1] = '\n';
                }
            }
            for (std::size_t ch = 0; ch < c.channels.size(); ++ch) {
                const CsvImportState::Field& place = layout.fields[ch];
                char* block = blocks[place.file].data();
                const std::size_t record = layout.recordWidths[place.file] + 2;
                eachText(c.channels[ch], values[ch], from, to,
                         [&](std::size_t k, ValueVerdict, std::string_view text, double) {
                             char* end = block + k * record + place.offset + place.width;
                             // The first record shows the viewer its columns: a gap
                             // there holds a "-" (not a number).
                             if (text.empty() && first + k == 0) *(end - 1) = '-';
                             else std::memcpy(end - text.size(), text.data(), text.size());
                         });
            }
        });
        if ((writeErr = writer.write(blocks)) != 0) return {};
    }
    writeErr = writer.finish();
    return {};
}

// The files written as staged files, then given their names; all or nothing.
int writeFiles(FormatRun& run, BlockWorkers& workers, Report& report) {
    std::vector<std::string> targets{run.files.configFile};
    targets.insert(targets.end(), run.files.dataFiles.begin(), run.files.dataFiles.end());
    std::vector<std::unique_ptr<StagedFile>> staged;
    for (const std::string& target : targets) {
        staged.push_back(std::make_unique<StagedFile>());
        if (const int err = staged.back()->create(target)) {
            report << target << ": cannot be written (" << std::strerror(err) << ")\n";
            return conversionFailed;
        }
    }
    int writeErr = 0;
    if (const FormatStatus status = writeRecords(run, workers, staged, writeErr); !status.ok()) {
        report << status.message << "\n";
        return formatFailureCode(status);
    }
    std::string channelLines;
    const std::string config = configurationText(run, channelLines);
    if (writeErr == 0) writeErr = staged[0]->write(config.data(), config.size());
    std::string r = reportText(run, channelLines);
    std::vector<StagedFile*> order;
    for (std::size_t f = 1; f < staged.size(); ++f) order.push_back(staged[f].get());
    order.push_back(staged[0].get());
    if (writeErr == 0) writeErr = publishStagedFiles(order, run.request.force);
    if (writeErr != 0) {
        report << r << run.files.configFile << ": cannot be written (" << std::strerror(writeErr)
               << "): nothing written\n";
        return conversionFailed;
    }
    r += "  wrote " + run.files.configFile;
    for (std::size_t f = 0; f < run.files.dataFiles.size(); ++f)
        r += (f + 1 == run.files.dataFiles.size() ? " and " : ", ") + run.files.dataFiles[f];
    report << r << " (" << csvPlural(static_cast<std::int64_t>(run.file.contents().length), "record", "records")
           << ")\n";
    return conversionDone;
}

// The source's size and time of change, as the conversion's own lines keep them.
bool sourceState(const std::string& source, std::uint64_t& size, std::int64_t& changed) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    changed = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

std::string stateText(std::uint64_t size, std::int64_t changed) {
    return "size " + std::to_string(size) + "\nchanged " + std::to_string(changed) + "\n";
}

}  // namespace

int formatFailureCode(const FormatStatus& status) {
    switch (status.failure) {
        case FormatFailure::none: return conversionDone;
        case FormatFailure::notFound: return conversionFailed;
        default: return sourceUnreadable;
    }
}

int importFormatFile(FormatFile& file, const ConversionRequest& request, Report& report, Conversion& made) {
    FormatRun run(file, request);
    const FormatContents& c = file.contents();
    made.source = request.source;
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    if (!sourceState(request.source, size, changed)) {
        report << request.source << ": cannot be read\n";
        return sourceUnreadable;
    }
    if (c.channels.empty() || c.length == 0) {
        report << request.source << ": " << (c.channels.empty() ? "no numeric series" : "no values")
               << ": nothing to plot\n";
        for (const SkippedItem& s : c.skipped) report << "  skipped: " << s.name << ", " << s.reason << "\n";
        return importNoNumbers;
    }
    BlockWorkers workers;
    FormatStatus status = surveyChannels(file, workers, run.found);
    if (status.ok()) status = timeAxis(file, request, run.axis, run.notes);
    if (!status.ok()) {
        report << status.message << "\n";
        return formatFailureCode(status);
    }
    std::vector<CsvColumnSurvey> widths(c.channels.size());
    std::vector<std::size_t> channels;
    for (std::size_t ch = 0; ch < c.channels.size(); ++ch) {
        widths[ch].width = run.found[ch].width;
        channels.push_back(ch);
    }
    layOutCsvFields(channels, widths, run.layout);
    struct stat st {};
    ::stat(request.source.c_str(), &st);
    if (!chooseImportFiles(request.folder, request.name, {request.source, st.st_dev, st.st_ino, "file"},
                           run.layout.recordWidths.size(), request.force, run.files, report))
        return conversionFailed;
    if (const int code = writeFiles(run, workers, report); code != conversionDone) return code;
    made.configFile = run.files.configFile;
    made.configPath = shownConfigPath(request.folder, run.files);
    made.dataFiles = run.files.dataFiles;
    made.dataSizes.clear();
    for (std::size_t w : run.layout.recordWidths) made.dataSizes.push_back(c.length * (w + 2));
    made.read = size;
    made.state = stateText(size, changed);
    return conversionDone;
}

int convertFormatFile(FormatStatus (*open)(const ConversionRequest& request, std::unique_ptr<FormatFile>& file),
                      const ConversionRequest& request, Report& report, Conversion& made) {
    std::unique_ptr<FormatFile> file;
    const FormatStatus status = open(request, file);
    if (!status.ok()) {
        report << status.message << "\n";
        return formatFailureCode(status);
    }
    return importFormatFile(*file, request, report, made);
}

bool formatStateFits(const Conversion& made) {
    WordReader in(made.state);
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    return in.keyed("size", size) && in.keyed("changed", changed) && size == made.read;
}

AppendResult formatChanged(Conversion& made, Report& report, std::int64_t& added) {
    added = 0;
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    if (!sourceState(made.source, size, changed)) {
        report << made.source << ": cannot be read\n";
        return AppendResult::failed;
    }
    return stateText(size, changed) == made.state ? AppendResult::done : AppendResult::reimport;
}
