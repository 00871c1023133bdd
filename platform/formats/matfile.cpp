/*
 * Reads MATLAB files as series: openMatFile looks at the header first, hands version 7.3 to
 * openMatlabHdf5File, walks the elements of a version 5 file to find cuts and damage, and leaves
 * the rest to matio. MatFile::open then lists the variables, and take turns each into series, a
 * period, the times or a skipped entry. Reads go from a series' slot to its variable and offset,
 * straight through matio for uncompressed variables and through a kept window for compressed ones.
 * matioLog is one object for all open files, so a read clears it just before calling matio and
 * looks at it right after.
 */
#include "platform/formats/matfile.h"

#include <matio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/formats/hdf5file.h"

namespace {

// What matio said since the last look: its messages come here, never to
// standard error, and a warning during a read (a short read, a damaged
// compressed stream) fails it, as matio itself reports nothing then.
struct MatioLog {
    bool failed = false;
    std::string message;
};
MatioLog matioLog;

// Only the first message is kept; later ones leave it in place. A null message still sets failed
// with an empty text, so callers must test failed and not the text.
void takeMatioMessage(int level, char* message) {
    if ((level & (MATIO_LOG_LEVEL_ERROR | MATIO_LOG_LEVEL_CRITICAL | MATIO_LOG_LEVEL_WARNING)) == 0) return;
    if (!matioLog.failed) matioLog.message = message ? message : "";
    matioLog.failed = true;
}

// The static's initialiser runs once per process, so the callback is registered once, while the
// log is cleared on every call. It has to run before Mat_Open, or what matio says about a bad file
// would miss the log.
void startMatioLog() {
    static const bool done = [] {
        Mat_LogInitFunc("torvane", takeMatioMessage);
        return true;
    }();
    (void)done;
    matioLog = {};
}

// The MAT file's header (128 bytes): the version and the byte order its
// numbers are written in.
struct MatHeader {
    bool found = false;  // versions 5 to 7.3 have one; version 4 has none
    bool bigEndian = false;
    unsigned version = 0;  // 0x0100 (5 and 7) or 0x0200 (7.3)
};

// Also the offset of the first element, where checkElements starts.
constexpr std::size_t headerBytes = 128;
constexpr std::uint32_t miCompressed = 15;  // a zlib stream of one variable

// Four bytes as a number: 00 00 00 0F big-endian and 0F 00 00 00 little-endian both give 15. The
// bytes are widened to 32 unsigned bits first, as shifting a promoted int by 24 could reach its
// sign bit.
std::uint32_t word(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The last two bytes tell the order and have to be judged before the version, which is read in
// that order: 00 01 'I' 'M' and 01 00 'M' 'I' both give 0x0100. A file shorter than the header, or
// without the mark, returns found as false and is left for matio to judge.
MatHeader readHeader(std::FILE* f) {
    MatHeader h;
    std::array<unsigned char, headerBytes> b{};
    if (std::fread(b.data(), 1, b.size(), f) != b.size()) return h;
    if (b[126] == 'I' && b[127] == 'M') h.bigEndian = false;
    else if (b[126] == 'M' && b[127] == 'I') h.bigEndian = true;
    else return h;
    h.found = true;
    h.version = h.bigEndian ? (unsigned{b[124]} << 8 | b[125]) : (unsigned{b[125]} << 8 | b[124]);
    return h;
}

// Whether the compressed stream of bytes bytes at the file's position
// inflates whole with its check sum right: matio inflates only as far as it
// needs and never sees the check sum, so damage would read as values.
std::string checkCompressed(std::FILE* f, off_t bytes) {
    // Zeroed because inflateInit reads the allocator fields and the input pointer and count; null
    // allocators select zlib's own.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return "zlib cannot start";
    std::vector<unsigned char> in(1 << 16), out(1 << 16);
    int ret = Z_OK;
    // Z_STREAM_END comes only after zlib has compared the check sum, so it is the one good way
    // out. The other exits leave ret as it was, and the message below is chosen from it.
    while (ret != Z_STREAM_END) {
        if (z.avail_in == 0) {
            if (bytes == 0) break;
            // Never more than the element has left, so the next variable's bytes are not fed in:
            // 70000 bytes are read as 65536 and then 4464.
            const auto want = static_cast<std::size_t>(std::min<off_t>(bytes, static_cast<off_t>(in.size())));
            if (std::fread(in.data(), 1, want, f) != want) break;
            bytes -= static_cast<off_t>(want);
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(want);
        }
        // The inflated bytes are not wanted, so every turn overwrites the same buffer and memory
        // stays constant however large the variable is.
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        ret = inflate(&z, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END) break;
    }
    // Z_OK here means that the loop ran out of input before the stream's end, either because the
    // element was used up or because the file gave fewer bytes than asked.
    const std::string problem =
        ret == Z_STREAM_END ? "" : z.msg ? z.msg : ret == Z_OK || ret == Z_BUF_ERROR ? "its stream ends early" : "zlib failed";
    inflateEnd(&z);
    return problem;
}

// The variables of a version 5 file follow the header, each an element
// with a tag of its type and size: each must end within the file, so that
// a file cut short says so instead of losing its last variables, and a
// compressed one must inflate with its check sum right.
FormatStatus checkElements(std::FILE* f, const std::string& path, bool bigEndian) {
    if (fseeko(f, 0, SEEK_END) != 0) return formatFailure(FormatFailure::unreadable, path, std::strerror(errno));
    const off_t size = ftello(f);
    off_t at = headerBytes;
    // A file that holds just the header skips the loop and passes, with no variables.
    while (at < size) {
        unsigned char tag[8];
        if (size - at < 8 || fseeko(f, at, SEEK_SET) != 0 || std::fread(tag, 1, 8, f) != 8)
            return formatFailure(FormatFailure::truncated, path,
                                 "it ends within the variable at byte " + std::to_string(at));
        const std::uint32_t type = word(tag, bigEndian);
        // The upper 16 bits of a small element's first word hold its byte count, which are zero in
        // an ordinary tag: 0x00040001 is 4 bytes of type 1, and tag and data take 8 bytes
        // together.
        if (type >> 16 != 0) {  // a small element: its data within the tag
            at += 8;
            continue;
        }
        const off_t bytes = word(tag + 4, bigEndian);
        // The tag was read whole, so size - at - 8 cannot be negative. With size 1000 and at 900
        // there is room for 92 bytes; a tag asking for 93 is refused as needing 101 where 100 are
        // there.
        if (bytes > size - at - 8)
            return formatFailure(FormatFailure::truncated, path,
                                 "the variable at byte " + std::to_string(at) + " needs " +
                                     std::to_string(bytes + 8) + " bytes, " + std::to_string(size - at) +
                                     " are there");
        if (type == miCompressed) {
            // Reads on from where the tag's fread stopped, the first byte of the stream, so
            // nothing may move the file position in between.
            if (std::string problem = checkCompressed(f, bytes); !problem.empty())
                return formatFailure(FormatFailure::damaged, path,
                                     "the compressed variable at byte " + std::to_string(at) + ": " + problem);
        }
        at += 8 + bytes;
        // An element of 20 bytes at 128 ends at 156, and the next starts at 160. A compressed one
        // is followed directly by the next. The limit to size accepts a last element whose padding
        // was left out.
        if (type != miCompressed) at = std::min<off_t>(size, (at + 7) / 8 * 8);  // padded to 8 bytes
    }
    return {};
}

struct MatCloser {
    void operator()(mat_t* m) const { Mat_Close(m); }
};
struct VarFree {
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using Mat = std::unique_ptr<mat_t, MatCloser>;
using MatVar = std::unique_ptr<matvar_t, VarFree>;

// A compressed variable can only be read from its start (matio inflates it
// again for every read), so its series are read in windows this large
// together (in bytes, over all compressed series of a file).
constexpr std::size_t windowBudgetBytes = std::size_t{64} << 20;

// Leans on matio numbering its classes from double and single through int8 to uint64 without a
// gap; describeSamples leans on the same order.
bool numericClass(matio_classes c) { return c >= MAT_C_DOUBLE && c <= MAT_C_UINT64; }

// Why a variable is no series (empty for a numeric one).
std::string variableReason(const matvar_t& v) {
    switch (v.class_type) {
    case MAT_C_EMPTY: return "empty";
    case MAT_C_CELL: return "a cell array";
    case MAT_C_STRUCT: return "a structure";
    case MAT_C_OBJECT:
    case MAT_C_OPAQUE: return "an object";
    case MAT_C_CHAR: return "text";
    case MAT_C_SPARSE: return "a sparse matrix";
    case MAT_C_FUNCTION: return "a function handle";
    default: break;
    }
    if (!numericClass(v.class_type)) return "not numeric";
    if (v.isComplex) return "complex values";
    if (v.rank > 2) return "more than 2 dimensions";
    if (v.rank < 1 || !v.dims) return "empty";
    // take divides by the number of columns, so a zero dimension must not get past here.
    for (int i = 0; i < v.rank; ++i)
        if (v.dims[i] == 0) return "empty";
    return {};
}

// Expects a variable that variableReason accepted: whatever is not floating is taken for one of
// the eight integer classes.
void describeSamples(const matvar_t& v, SeriesInfo& s) {
    switch (v.class_type) {
    case MAT_C_DOUBLE:
    case MAT_C_SINGLE:
        s.kind = SampleKind::floating;
        s.bits = v.class_type == MAT_C_DOUBLE ? 64 : 32;
        s.highest = v.class_type == MAT_C_DOUBLE ? DBL_MAX : FLT_MAX;
        s.lowest = -s.highest;
        return;
    default: break;
    }
    s.kind = SampleKind::integer;
    // uint16 has index 3, so 8 << 1 gives 16 bits and the odd index means unsigned; int64 has
    // index 6, giving 64 bits, signed.
    const int index = v.class_type - MAT_C_INT8;  // int8, uint8, int16, ...
    s.bits = 8 << (index / 2);
    s.isSigned = index % 2 == 0;
    // A logical keeps the width of its class, only its range narrows to 0 and 1.
    if (v.isLogical) s.lowest = 0, s.highest = 1;
    else integerRange(s.bits, s.isSigned, s.lowest, s.highest);
}

// Must be opened once with success before it is read. take adds to sources_ and windows_ together,
// so a slot indexes both. Reading changes the windows and uses the one matio handle, even though
// it only fetches values.
class MatFile final : public FormatFile {
public:
    FormatStatus open(const std::string& path);
    // Takes integer series too; 64-bit values beyond 2^53 are rounded to the nearest double.
    FormatStatus readReals(const SeriesInfo& series, std::uint64_t first, std::span<double> out) override {
        return read(series, first, out);
    }
    FormatStatus readIntegers(const SeriesInfo& series, std::uint64_t first, std::span<std::int64_t> out) override {
        // Also keeps readStored from casting a floating value to an integer, which is undefined
        // when the value does not fit.
        if (series.kind != SampleKind::integer)
            return formatFailure(FormatFailure::library, path_, series.name + " holds no integers");
        return read(series, first, out);
    }

private:
    // Where a series lies: its variable and where it starts in the
    // variable's values (column after column).
    struct Source {
        std::size_t variable = 0;
        // Counted in values, not bytes.
        std::size_t offset = 0;
    };
    // The values of a compressed variable's series read last.
    struct Window {
        // Which of the two vectors first belongs to; the other may still hold values of an earlier
        // place.
        bool reals = false;
        std::uint64_t first = 0;
        std::vector<double> realValues;
        std::vector<std::int64_t> integerValues;
    };

    void list();
    void take(MatVar variable, std::vector<Candidate>& candidates, std::vector<SeriesInfo>& series,
              std::vector<std::uint64_t>& timesLengths);
    template <typename T>
    FormatStatus read(const SeriesInfo& series, std::uint64_t first, std::span<T> out);
    template <typename T>
    FormatStatus readLinear(matvar_t& v, std::size_t start, std::size_t count, T* out);
    template <typename Stored, typename T>
    FormatStatus readStored(matvar_t& v, std::size_t start, std::size_t count, T* out);

    // Declared before variables_, so it is destroyed after them and the file closes last.
    Mat mat_;
    std::vector<MatVar> variables_;
    std::vector<Source> sources_;
    std::vector<Window> windows_;  // by slot, for the compressed variables' series
    // Has two meanings: while list runs it counts the series of compressed variables, afterwards
    // it is the number of values a window reads ahead.
    std::size_t windowValues_ = 0;
};

FormatStatus MatFile::open(const std::string& path) {
    path_ = path;
    startMatioLog();
    mat_.reset(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat_) {
        const std::string said = matioLog.message;
        return formatFailure(FormatFailure::notFormat, path_,
                             "not a MATLAB file" + (said.empty() ? "" : " (" + said + ")"));
    }
    try {
        list();
    } catch (const std::bad_alloc&) {
        return formatFailure(FormatFailure::tooLarge, path_, "its list of variables does not fit the memory left");
    }
    // One warning while listing fails the whole file, so a partial list is never passed off as
    // complete.
    if (matioLog.failed) return formatFailure(FormatFailure::damaged, path_, matioLog.message);
    return {};
}

// Owns the variable: it is freed on return unless it moves into variables_. Whatever is no channel
// ends here as the period, the times or a skipped entry with its reason.
void MatFile::take(MatVar variable, std::vector<Candidate>& candidates, std::vector<SeriesInfo>& series,
                   std::vector<std::uint64_t>& timesLengths) {
    matvar_t& v = *variable;
    const std::string name = v.name ? v.name : "";
    auto skip = [&](const std::string& reason) { contents_.skipped.push_back({name, reason}); };
    if (std::string why = variableReason(v); !why.empty()) return skip(why);
    const std::size_t rows = v.dims[0], columns = v.rank > 1 ? v.dims[1] : 1;
    // Divided rather than multiplied, so the test itself cannot overflow: 3 columns allow
    // 715827882 rows. readStored casts start and count to int and relies on this limit.
    if (rows > INT_MAX / columns) return skip("more values than matio reads (2^31 - 1)");
    if (rows == 1 && columns == 1) {
        // The first usable value wins; once a period is set, further ones are skipped as single
        // values.
        if ((isPeriodName(name) || isRateName(name)) && contents_.period == 0) {
            double value = 0;
            if (readLinear(v, 0, 1, &value).ok()) {
                if (const double period = periodFrom(name, value); period > 0) {
                    contents_.period = period;
                    contents_.periodSource = "variable " + name;
                    return;
                }
            }
            // A failed read of this one value must not count against the file: list stops at a set
            // log, and open would then fail.
            matioLog = {};
            return skip("a period that is no positive number");
        }
        return skip("a single value");
    }
    // A vector is one series whichever way it stands; a matrix a series per
    // column.
    const bool vector = rows == 1 || columns == 1;
    // A 1 x 500 variable is one channel of 500 values; a 500 x 3 one is three channels of 500,
    // starting at values 0, 500 and 1000.
    const std::uint64_t length = vector ? rows * columns : rows;
    const std::size_t channels = vector ? 1 : columns;
    SeriesInfo info;
    info.name = name;
    describeSamples(v, info);
    const std::size_t index = variables_.size();
    const bool compressed = v.compression != MAT_COMPRESSION_NONE;
    // Moves only the pointer; v still refers to the same variable. The index was taken before, so
    // it names this entry.
    variables_.push_back(std::move(variable));
    // Only the first match becomes the times; a later one is a channel like any other. As it has a
    // single channel, the loop returns in its first turn and adds no candidate.
    const bool times = channels == 1 && isTimesName(name) && !contents_.times;
    for (std::size_t c = 0; c < channels; ++c) {
        SeriesInfo s = info;
        if (channels > 1) s.name = columnName(name, c);
        s.slot = static_cast<int>(sources_.size());
        sources_.push_back({index, c * rows});
        windows_.emplace_back();
        if (compressed) ++windowValues_;  // counted here, divided up below
        if (times) {
            contents_.times = s;
            timesLengths.push_back(length);
            return;
        }
        series.push_back(std::move(s));
    }
    candidates.push_back({name, length, channels, contents_.skipped.size()});
}

void MatFile::list() {
    std::vector<Candidate> candidates;
    std::vector<SeriesInfo> series;
    std::vector<std::uint64_t> timesLengths;
    // A null variable ends the loop both at the file's end and when matio gives up, so open looks
    // at the log afterwards.
    while (MatVar v{Mat_VarReadNextInfo(mat_.get())}) {
        take(std::move(v), candidates, series, timesLengths);
        if (matioLog.failed) return;
    }
    const std::optional<std::uint64_t> timesLength =
        timesLengths.empty() ? std::nullopt : std::optional<std::uint64_t>(timesLengths.front());
    keepChannelsOfOneLength(contents_, candidates, series, timesLength);
    // 64 MiB are 8388608 values of 8 bytes; three compressed series get 2796202 each. With very
    // many series the share could round down to zero, hence at least 1.
    if (windowValues_ > 0) windowValues_ = std::max<std::size_t>(1, windowBudgetBytes / 8 / windowValues_);
}

// Stored is the type of the variable's class. When it equals T, matio writes straight into out;
// otherwise the values pass through a buffer and are converted. After a failure out may be partly
// filled.
template <typename Stored, typename T>
FormatStatus MatFile::readStored(matvar_t& v, std::size_t start, std::size_t count, T* out) {
    std::vector<Stored> stored;
    Stored* into = nullptr;
    if constexpr (std::is_same_v<Stored, T>) into = out;
    else stored.resize(count), into = stored.data();
    matioLog = {};
    if (Mat_VarReadDataLinear(mat_.get(), &v, into, static_cast<int>(start), 1, static_cast<int>(count)) != 0 ||
        matioLog.failed)
        return formatFailure(FormatFailure::damaged, path_,
                             std::string(v.name ? v.name : "") + ": " +
                                 (matioLog.message.empty() ? "matio could not read it" : matioLog.message));
    if constexpr (!std::is_same_v<Stored, T>) {
        for (std::size_t i = 0; i < count; ++i) {
            // Of the integer classes only uint64 can exceed int64, so the others are cast without
            // a test.
            if constexpr (std::is_same_v<Stored, std::uint64_t> && std::is_same_v<T, std::int64_t>) {
                if (stored[i] > static_cast<std::uint64_t>(INT64_MAX))
                    return formatFailure(FormatFailure::tooLarge, path_,
                                         "a value above the largest 64-bit signed integer");
            }
            out[i] = static_cast<T>(stored[i]);
        }
    }
    return {};
}

template <typename T>
FormatStatus MatFile::readLinear(matvar_t& v, std::size_t start, std::size_t count, T* out) {
    // matio gives the values in the variable's class, whatever they were
    // stored as.
    switch (v.class_type) {
    case MAT_C_DOUBLE: return readStored<double>(v, start, count, out);
    case MAT_C_SINGLE: return readStored<float>(v, start, count, out);
    case MAT_C_INT8: return readStored<std::int8_t>(v, start, count, out);
    case MAT_C_UINT8: return readStored<std::uint8_t>(v, start, count, out);
    case MAT_C_INT16: return readStored<std::int16_t>(v, start, count, out);
    case MAT_C_UINT16: return readStored<std::uint16_t>(v, start, count, out);
    case MAT_C_INT32: return readStored<std::int32_t>(v, start, count, out);
    case MAT_C_UINT32: return readStored<std::uint32_t>(v, start, count, out);
    case MAT_C_INT64: return readStored<std::int64_t>(v, start, count, out);
    case MAT_C_UINT64: return readStored<std::uint64_t>(v, start, count, out);
    default: return formatFailure(FormatFailure::library, path_, "not a numeric variable");
    }
}

template <typename T>
FormatStatus MatFile::read(const SeriesInfo& series, std::uint64_t first, std::span<T> out) {
    if (series.slot < 0 || static_cast<std::size_t>(series.slot) >= sources_.size())
        return formatFailure(FormatFailure::library, path_, "no series " + series.name);
    // Has to come before the arithmetic below, where an offset past the end would reach into the
    // next column and contents_.length - first would wrap.
    if (FormatStatus s = checkReadRange(path_, first, out.size(), contents_.length); !s.ok()) return s;
    if (out.empty()) return {};
    const Source& source = sources_[static_cast<std::size_t>(series.slot)];
    matvar_t& v = *variables_[source.variable];
    try {
        if (v.compression == MAT_COMPRESSION_NONE) return readLinear(v, source.offset + first, out.size(), out.data());
        constexpr bool reals = std::is_same_v<T, double>;
        Window& w = windows_[static_cast<std::size_t>(series.slot)];
        // The explicit return type hands back the window's own vector; without it the lambda would
        // return a copy.
        std::vector<T>& values = [&]() -> std::vector<T>& {
            if constexpr (reals) return w.realValues;
            else return w.integerValues;
        }();
        // A window of 5000 values from 1000 serves 100 values at 5900 (4900 + 100), but 5901 reads
        // a new one. first < w.first is tested before the subtraction, which would wrap. A new
        // window is empty, so its first request always reads.
        if (w.reals != reals || first < w.first || first - w.first + out.size() > values.size()) {
            // A request larger than the window enlarges it, and the series' end limits it: with
            // 10000 values, a window of 4096 at 9000 reads 1000.
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(std::max(out.size(), windowValues_),
                                                                 contents_.length - first));
            // Cleared first, so that growing does not copy old values and a failed allocation
            // leaves an empty window instead of a stale one.
            values.clear();
            values.resize(count);
            if (FormatStatus s = readLinear(v, source.offset + first, count, values.data()); !s.ok()) {
                // Otherwise the next request could take the half-read values for a hit.
                values.clear();
                return s;
            }
            w.reals = reals;
            w.first = first;
        }
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first - w.first), out.size(), out.begin());
        return {};
    } catch (const std::bad_alloc&) {
        return formatFailure(FormatFailure::tooLarge, path_,
                             "a block of " + std::to_string(out.size()) + " values does not fit the memory left");
    }
}

}  // namespace

FormatStatus openMatFile(const std::string& path, std::unique_ptr<FormatFile>& file) {
    if (FormatStatus s = checkReadableFile(path); !s.ok()) return s;
    MatHeader header;
    {
        File f(std::fopen(path.c_str(), "rb"));
        if (!f) return formatFailure(FormatFailure::unreadable, path, std::strerror(errno));
        header = readHeader(f.get());
        if (header.found && header.version == 0x0200) {
            // Given the path and not the open handle, as the HDF5 side opens the file itself.
            FormatStatus s = openMatlabHdf5File(path, file);
            // The header has already said that this is a MATLAB file, so missing HDF5 data means
            // damage and not another format.
            if (s.failure == FormatFailure::notFormat)
                return formatFailure(FormatFailure::damaged, path, "no HDF5 data behind its MATLAB 7.3 header");
            return s;
        }
        // Files without this header, version 4 among them, go to matio without the element check.
        if (header.found && header.version == 0x0100) {
            if (FormatStatus s = checkElements(f.get(), path, header.bigEndian); !s.ok()) return s;
        }
    }
    auto opened = std::make_unique<MatFile>();
    FormatStatus status = opened->open(path);
    // The caller's pointer is replaced only on success; otherwise the half-opened object is
    // dropped here.
    if (status.ok()) file = std::move(opened);
    return status;
}
