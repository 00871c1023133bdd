#include "viewer/import/formatimport.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/chargen/chargen.h"
#include "platform/dos/stagedfile.h"
#include "viewer/import/blockwork.h"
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

// The rows from .. to - 1 of a block of n cut into parts.
std::size_t partStart(std::size_t n, std::size_t parts, std::size_t part) { return n * part / parts; }

// The most characters a finite value's shortest text can have, told without
// making it: the length of its exact decimal form where that is short and
// within the exponents the data files hold (a value of few binary fractional
// digits, such as counts scaled by a power of 2); 0 where it cannot be told.
// No shorter text reads back the same, and the shortest has no more
// decimals than the exact form.
std::size_t textBound(double value) {
    constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>(bits >> 52 & 0x7FF);
    if (biased == 0 || biased == 0x7FF) return 0;  // zero, subnormal, no finite number
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int scale = biased - 1075 + std::countr_zero(mantissa);  // value = odd * 2^scale
    const std::size_t sign = bits >> 63;
    const double magnitude = std::abs(value);
    // Below 1: "0." and as many decimals as the binary fraction has digits.
    if (magnitude < 1) return scale >= -40 ? sign + 2 + static_cast<std::size_t>(-scale) : 0;
    if (magnitude >= powers[16]) return 0;
    int exponent = (biased - 1023) * 1233 >> 12;  // the power of 10 at or one below the value's
    if (magnitude >= powers[exponent + 1]) ++exponent;
    return sign + static_cast<std::size_t>(exponent) + 1 + (scale < 0 ? 1 + static_cast<std::size_t>(-scale) : 0);
}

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
    char text[32];
    for (std::size_t k = from; k < to; ++k) {
        const double value = values.reals[k];
        // The text is made only where it may be wider than those so far.
        if (const std::size_t bound = textBound(value); bound == 0 || bound > f.width) {
            std::size_t size = 0;
            const ValueVerdict verdict = valueText(series, value, 0, text, size);
            if (verdict != ValueVerdict::number) {
                if (f.gaps++ == 0) f.firstGap = first + k + 1;
                f.outOfRange += verdict == ValueVerdict::outOfRange;
                continue;
            }
            f.width = std::max(f.width, size);
        }
        if (!f.any || value < f.minimum) f.minimum = value;
        if (!f.any || value > f.maximum) f.maximum = value;
        f.any = true;
    }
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
