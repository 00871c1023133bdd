/*
 * Reads HDF5 files, and MATLAB files stored as HDF5, through the FormatFile interface. Opening
 * checks the path, opens the file and lists one group: examine sorts a dataset into a channel
 * candidate, the times, a period or a skipped item, and keepChannelsOfOneLength then settles the
 * channels. A series carries a slot, an index into sources_, which leads to an open dataset and a
 * row or column in it; read follows that way and fetches the values with readSlab. Failure texts
 * come from the library's error stack, so takeProblem has to run before another library call
 * changes it.
 */
#include "platform/formats/hdf5file.h"

#include <hdf5.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

// An identifier of the library, closed when it goes.
class Handle {
public:
    Handle() = default;
    // Takes over whatever an opening call returned, a failed call's negative value included;
    // callers test the handle before they use it.
    Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Handle() { reset(); }
    // The source is left with -1, so the identifier is closed once, by its new owner.
    Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, -1)), close_(other.close_) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            // What this handle held is closed first, else its identifier would stay open in the
            // library.
            reset();
            id_ = std::exchange(other.id_, -1);
            close_ = other.close_;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    hid_t get() const { return id_; }
    explicit operator bool() const { return id_ >= 0; }

private:
    void reset() {
        // A negative identifier comes from a failed call or a moved handle, and there is nothing
        // to close.
        if (id_ >= 0 && close_) close_(id_);
        id_ = -1;
    }
    hid_t id_ = -1;
    herr_t (*close_)(hid_t) = nullptr;
};

// Attributes larger than this are not read: no name or unit is that long,
// and a damaged file's sizes must not make us allocate.
constexpr std::size_t maxAttributeBytes = 1 << 20;
// The rows of a matrix read at once for its columns, in values; beyond it a
// column is read alone.
constexpr std::size_t maxRowBlockValues = std::size_t{1} << 23;

// No printing of the library's errors: they are taken from its stack. Set
// before every use, as matio sets a handler of its own whenever it opens a
// file (which empties the stack into matio's log).
void keepLibraryQuiet() { H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr); }

// What the library's error stack says, then cleared: the innermost entry.
struct LibraryProblem {
    std::string text;
    // Stands unless an entry of the stack tells something more exact.
    FormatFailure failure = FormatFailure::damaged;
};

// Called by H5Ewalk2 for one entry of the stack. A later entry overwrites the text, while a
// failure kind once recognised stays until another recognised entry changes it. Returning 0 lets
// the walk go on.
herr_t takeEntry(unsigned, const H5E_error2_t* entry, void* data) {
    auto& problem = *static_cast<LibraryProblem*>(data);
    char minor[160] = "";
    H5Eget_msg(entry->min_num, nullptr, minor, sizeof minor);
    const std::string desc = entry->desc ? entry->desc : "";
    if (std::strcmp(minor, "File has been truncated") == 0) {
        problem.failure = FormatFailure::truncated;
        // "truncated file: eof = 17124, sblock->base_addr = 0, stored_eof = 34248"
        unsigned long long eof = 0, base = 0, stored = 0;
        // The numbers are used when all three are found: the example above becomes "17124 of its
        // 34248 bytes are there". With other wording the library's own text is kept, and the
        // failure is still truncated.
        if (std::sscanf(desc.c_str(), "truncated file: eof = %llu, sblock->base_addr = %llu, stored_eof = %llu", &eof,
                        &base, &stored) == 3) {
            problem.text = std::to_string(eof) + " of its " + std::to_string(stored) + " bytes are there";
            return 0;
        }
    } else if (std::strcmp(minor, "Not an HDF5 file") == 0) {
        problem.failure = FormatFailure::notFormat;
    } else if (desc.find("unable to lock file") != std::string::npos) {
        problem.failure = FormatFailure::unreadable;
        problem.text = "a program that writes it holds it (" + desc + ")";
        return 0;
    }
    problem.text = desc.empty() ? minor : desc;
    return 0;
}

LibraryProblem takeProblem() {
    LibraryProblem problem;
    // Downward goes from the called function to the innermost one, so the text left at the end is
    // the most specific.
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, takeEntry, &problem);
    H5Eclear2(H5E_DEFAULT);
    if (problem.text.empty()) problem.text = "the HDF5 library failed";
    return problem;
}

// The strings of an attribute (a single text, or an array of them); nothing
// when it is missing, no text, or too large.
std::vector<std::string> stringAttribute(hid_t object, const char* name) {
    std::vector<std::string> texts;
    // Negative means that the query itself failed; it is treated like a missing attribute.
    if (H5Aexists(object, name) <= 0) return texts;
    Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    if (!attribute) return texts;
    Handle type(H5Aget_type(attribute.get()), H5Tclose);
    Handle space(H5Aget_space(attribute.get()), H5Sclose);
    if (!type || !space || H5Tget_class(type.get()) != H5T_STRING) return texts;
    const hssize_t points = H5Sget_simple_extent_npoints(space.get());
    // At most 1048576 / 8 = 131072 strings, so the array of pointers below stays within 1 MiB
    // where a pointer takes 8 bytes.
    if (points <= 0 || static_cast<std::size_t>(points) > maxAttributeBytes / 8) return texts;
    const auto count = static_cast<std::size_t>(points);
    if (H5Tis_variable_str(type.get()) > 0) {
        Handle memory(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(memory.get(), H5T_VARIABLE);
        // The character set has to match the attribute's, as the library does not convert between
        // ASCII and UTF-8 strings.
        H5Tset_cset(memory.get(), H5Tget_cset(type.get()));
        std::vector<char*> data(count, nullptr);
        if (H5Aread(attribute.get(), memory.get(), data.data()) < 0) return texts;
        // The library allocated these strings, so they go back through its own H5free_memory. A
        // null one becomes an empty text, which keeps the texts in step with the attribute's
        // elements.
        for (char* s : data) {
            texts.emplace_back(s ? s : "");
            if (s) H5free_memory(s);
        }
        return texts;
    }
    const std::size_t size = H5Tget_size(type.get());
    // Dividing by count, which is at least 1 here, avoids the overflow that size * count could
    // have.
    if (size == 0 || size > maxAttributeBytes / count) return texts;
    // Read as stored: a conversion to a terminated text would cut the last
    // byte of a text that fills its size.
    Handle memory(H5Tcopy(type.get()), H5Tclose);
    std::vector<char> data(size * count);
    if (H5Aread(attribute.get(), memory.get(), data.data()) < 0) return texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string s(data.data() + i * size, size);
        // Without a NUL, find gives npos and the whole size is kept; "mV" padded with two NULs
        // becomes "mV".
        s.resize(std::min(s.find('\0'), s.size()));
        while (!s.empty() && s.back() == ' ') s.pop_back();  // space-padded
        texts.push_back(std::move(s));
    }
    return texts;
}

// A numeric attribute of one value.
std::optional<double> numberAttribute(hid_t object, const char* name) {
    if (H5Aexists(object, name) <= 0) return std::nullopt;
    Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    if (!attribute) return std::nullopt;
    Handle type(H5Aget_type(attribute.get()), H5Tclose);
    Handle space(H5Aget_space(attribute.get()), H5Sclose);
    if (!type || !space) return std::nullopt;
    const H5T_class_t cls = H5Tget_class(type.get());
    // An array of one element counts as a single value; longer arrays and texts are no number
    // here.
    if ((cls != H5T_INTEGER && cls != H5T_FLOAT) || H5Sget_simple_extent_npoints(space.get()) != 1)
        return std::nullopt;
    double value = 0;
    if (H5Aread(attribute.get(), H5T_NATIVE_DOUBLE, &value) < 0) return std::nullopt;
    return value;
}

// The first period an object's attributes give, and what gave it.
double periodAttribute(hid_t object, std::string& source) {
    // Periods are tried before rates, and an unusable value only passes the turn on: dt = 0 with
    // fs = 1000 gives 0.001 from "attribute fs". A rate name added here must also be known to
    // isRateName, or periodFrom would take its value for a period. source is changed only on
    // success.
    for (const char* name : {"period", "dt", "sampling_interval", "sample_rate", "fs"}) {
        const auto value = numberAttribute(object, name);
        if (!value) continue;
        if (const double period = periodFrom(name, *value); period > 0) {
            source = std::string("attribute ") + name;
            return period;
        }
    }
    return 0;
}

struct LinkEntry {
    std::string name;
    H5L_type_t type;
};

herr_t takeLink(hid_t, const char* name, const H5L_info_t* info, void* data) {
    // The name is copied, as the library's pointer need not outlive the callback.
    static_cast<std::vector<LinkEntry>*>(data)->push_back({name, info->type});
    return 0;
}

// The names linked in a group, in the order they were made when the group
// keeps it, else by name.
std::vector<LinkEntry> groupLinks(hid_t group) {
    std::vector<LinkEntry> links;
    H5_index_t index = H5_INDEX_NAME;
    Handle plist(H5Gget_create_plist(group), H5Pclose);
    unsigned flags = 0;
    // Iterating by creation order needs the group to index it; merely tracking that order is not
    // enough.
    if (plist && H5Pget_link_creation_order(plist.get(), &flags) >= 0 && (flags & H5P_CRT_ORDER_INDEXED))
        index = H5_INDEX_CRT_ORDER;
    hsize_t at = 0;
    if (H5Literate(group, index, H5_ITER_INC, &at, takeLink, &links) < 0 && index != H5_INDEX_NAME) {
        H5Eclear2(H5E_DEFAULT);
        // The failed iteration may have added links and moved at, so both start afresh, or names
        // would appear twice.
        links.clear();
        at = 0;
        H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &at, takeLink, &links);
    }
    // Errors of these attempts are dropped so that a later takeProblem does not report them.
    H5Eclear2(H5E_DEFAULT);
    return links;
}

// Whether every filter of a dataset's chunks can be undone here; else the
// first one that cannot.
std::string missingFilter(hid_t dataset) {
    // Asked while listing, so that a dataset that could not be decoded is skipped with a reason
    // instead of failing at its first read. An empty result means that no such filter was found.
    Handle plist(H5Dget_create_plist(dataset), H5Pclose);
    if (!plist) return {};
    const int filters = H5Pget_nfilters(plist.get());
    for (int i = 0; i < filters; ++i) {
        unsigned flags = 0, config = 0;
        std::size_t values = 0;
        char name[64] = "";
        // With values at 0 and no array, the filter's parameters are not fetched; its number and
        // name are enough for the message.
        const H5Z_filter_t id = H5Pget_filter2(plist.get(), static_cast<unsigned>(i), &flags, &values, nullptr,
                                               sizeof name, name, &config);
        if (id >= 0 && H5Zfilter_avail(id) <= 0)
            return std::to_string(id) + (name[0] ? std::string(" (") + name + ")" : "");
    }
    return {};
}

bool isMatlabNumeric(const std::string& cls) {
    for (const char* n : {"double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64",
                          "logical"})
        if (cls == n) return true;
    return false;
}

// Why a MATLAB class is no series (empty for the numeric ones).
std::string matlabClassReason(const std::string& cls) {
    // A dataset without a class gets no reason here; its HDF5 type decides in examine.
    if (cls.empty() || isMatlabNumeric(cls)) return {};
    if (cls == "char") return "text";
    if (cls == "cell") return "a cell array";
    if (cls == "struct") return "a structure";
    if (cls == "function_handle") return "a function handle";
    return "an object of class " + cls;
}

// Whether every name of the path is a hard link: a soft or external one
// (to another file) on the way is not followed.
bool hardLinkPath(hid_t file, const std::string& path) {
    // Checks the path name by name: "/a//b/" tests "/a" and then "/a/b", and "/" has no name to
    // test, so it passes. The parents must come first, as H5Lexists fails when a name before the
    // last one is missing.
    std::string prefix;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at) {
            prefix += "/" + path.substr(at, end - at);
            H5L_info_t info{};
            if (H5Lexists(file, prefix.c_str(), H5P_DEFAULT) <= 0 ||
                H5Lget_info(file, prefix.c_str(), &info, H5P_DEFAULT) < 0 || info.type != H5L_TYPE_HARD)
                return false;
        }
        at = end + 1;
    }
    return true;
}

// What a group is to MATLAB: a structure unless its class says otherwise.
std::string matlabGroupReason(hid_t group) {
    // Asked before the class, since a sparse matrix can carry a numeric one such as double, and
    // would then be called a structure.
    if (H5Aexists(group, "MATLAB_sparse") > 0) return "a sparse matrix";
    const auto cls = stringAttribute(group, "MATLAB_class");
    const std::string why = matlabClassReason(cls.empty() ? "struct" : cls.front());
    return why.empty() ? "a structure" : why;
}

// How a group is read: plain takes a matrix's columns as series, with units and period from
// attributes; matlab takes the reversed axes, MATLAB's class attributes, and the period from a
// variable.
enum class Layout : std::uint8_t { plain, matlab };

// One open file with its datasets, which stay open for later reads. open is called once, before
// any read, and fills contents_, datasets_ and sources_; reads then change nothing but block_.
class Hdf5File final : public FormatFile {
public:
    FormatStatus open(const std::string& path, const std::string& group, Layout layout);
    FormatStatus readReals(const SeriesInfo& series, std::uint64_t first, std::span<double> out) override {
        return read(series, first, out);
    }
    FormatStatus readIntegers(const SeriesInfo& series, std::uint64_t first, std::span<std::int64_t> out) override {
        // Refused because the library would otherwise convert, and quietly drop the fractions.
        if (series.kind != SampleKind::integer)
            return formatFailure(FormatFailure::library, path_, series.name + " holds no integers");
        return read(series, first, out);
    }

private:
    // A dataset of series, along axis `along` of its (at most 2) dimensions.
    struct Dataset {
        Handle id;
        int rank = 1;
        // A vector is kept as n by 1, so that reading can use the second dimension without asking
        // for the rank.
        hsize_t dims[2] = {0, 1};
        int along = 0;
        // Read as integers, such values need an unsigned memory type and a check against the
        // signed range.
        bool unsigned64 = false;
    };
    // Where a series lies: its dataset, and its row or column there.
    struct Source {
        std::size_t dataset = 0;
        hsize_t at = 0;
    };
    // The rows of a matrix read last, for the other columns of the block.
    struct RowBlock {
        // SIZE_MAX means that no block is held.
        std::size_t dataset = SIZE_MAX;
        // Tells which of the two vectors below the block is in.
        bool reals = false;
        hsize_t first = 0, count = 0;
        std::vector<double> realValues;
        std::vector<std::int64_t> integerValues;
    };

    FormatStatus openFile();
    void list(hid_t group, Layout layout);
    void examine(const std::string& name, Handle dataset, Layout layout, std::vector<Candidate>& candidates,
                 std::vector<SeriesInfo>& series, std::vector<std::uint64_t>& timesLengths);
    template <typename T>
    FormatStatus read(const SeriesInfo& series, std::uint64_t first, std::span<T> out);
    template <typename T>
    FormatStatus readSlab(const Dataset& d, const std::string& name, const hsize_t start[2], const hsize_t count[2],
                         T* out);
    FormatStatus readFailure(const std::string& name);

    // Declared first and so destroyed last: the datasets are closed before their file.
    Handle file_;
    std::vector<Dataset> datasets_;
    // Indexed by SeriesInfo::slot; entries are added while listing and not removed, so a slot
    // stays valid.
    std::vector<Source> sources_;
    // Reads of matrix columns change it, so two threads must not read from one object at the same
    // time.
    RowBlock block_;
    std::string periodDataset_;  // the first dataset whose attributes give a period
    double datasetPeriod_ = 0;
};

FormatStatus Hdf5File::openFile() {
    keepLibraryQuiet();
    // Comes before the library's own opening, so that a missing file gets the host's reason and a
    // pipe or a folder is refused by name.
    if (FormatStatus s = checkReadableFile(path_); !s.ok()) return s;
    Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
#if H5_VERSION_GE(1, 10, 7)
    // Where the file system has no locks, read all the same.
    if (fapl) H5Pset_file_locking(fapl.get(), true, true);
#endif
    file_ = Handle(H5Fopen(path_.c_str(), H5F_ACC_RDONLY, fapl ? fapl.get() : H5P_DEFAULT), H5Fclose);
    if (file_) return {};
    LibraryProblem problem = takeProblem();
    if (problem.failure == FormatFailure::notFormat) return formatFailure(problem.failure, path_, "not an HDF5 file");
    return formatFailure(problem.failure, path_, problem.text);
}

FormatStatus Hdf5File::open(const std::string& path, const std::string& group, Layout layout) {
    path_ = path;
    if (FormatStatus s = openFile(); !s.ok()) return s;
    const std::string where = group.empty() ? "/" : group;
    Handle object;
    if (hardLinkPath(file_.get(), where)) object = Handle(H5Oopen(file_.get(), where.c_str(), H5P_DEFAULT), H5Oclose);
    // The path of a dataset, or one that leads through a soft link, ends here as well.
    if (!object || H5Iget_type(object.get()) != H5I_GROUP) {
        H5Eclear2(H5E_DEFAULT);
        return formatFailure(FormatFailure::notFound, path_, "no group " + where + " in it");
    }
    try {
        list(object.get(), layout);
    } catch (const std::bad_alloc&) {
        return formatFailure(FormatFailure::tooLarge, path_, "its list of datasets does not fit the memory left");
    }
    return {};
}

void Hdf5File::examine(const std::string& name, Handle dataset, Layout layout, std::vector<Candidate>& candidates,
                       std::vector<SeriesInfo>& series, std::vector<std::uint64_t>& timesLengths) {
    // Returns nothing, so that "return skip(...)" both records the reason and leaves examine.
    auto skip = [&](const std::string& reason) { contents_.skipped.push_back({name, reason}); };
    std::string cls;
    if (layout == Layout::matlab) {
        const auto c = stringAttribute(dataset.get(), "MATLAB_class");
        if (!c.empty()) cls = c.front();
        if (std::string why = matlabClassReason(cls); !why.empty()) return skip(why);
        // MATLAB stores an empty array as a dataset holding its dimensions; without this test
        // those numbers would be taken for a series.
        if (const auto empty = numberAttribute(dataset.get(), "MATLAB_empty"); empty && *empty != 0)
            return skip("empty");
    }
    Handle type(H5Dget_type(dataset.get()), H5Tclose);
    Handle space(H5Dget_space(dataset.get()), H5Sclose);
    if (!type || !space) return skip("unreadable: " + takeProblem().text);
    const H5T_class_t typeClass = H5Tget_class(type.get());
    switch (typeClass) {
    case H5T_INTEGER:
    case H5T_FLOAT: break;
    case H5T_STRING: return skip("text");
    // MATLAB stores complex numbers as a compound of a real and an imaginary part.
    case H5T_COMPOUND: return skip(layout == Layout::matlab ? "complex values" : "a compound type");
    case H5T_ENUM: return skip("an enumeration");
    default: return skip("not numeric");
    }
    const H5S_class_t spaceClass = H5Sget_simple_extent_type(space.get());
    if (spaceClass == H5S_NULL) return skip("empty");
    Dataset d;
    d.rank = spaceClass == H5S_SCALAR ? 0 : H5Sget_simple_extent_ndims(space.get());
    // Must come before the dimensions are fetched, as dims has room for two.
    if (d.rank > 2) return skip("more than 2 dimensions");
    if (d.rank > 0) H5Sget_simple_extent_dims(space.get(), d.dims, nullptr);
    if (d.rank == 1) d.dims[1] = 1;
    // A scalar keeps the initial dims {0, 1}, hence the test of the rank; otherwise it would count
    // as empty.
    if (d.rank > 0 && (d.dims[0] == 0 || d.dims[1] == 0)) return skip("empty");
    if (d.rank == 0 || (d.dims[0] == 1 && d.dims[1] == 1)) {
        // A single value: the period, where MATLAB's variables give it.
        if (layout == Layout::matlab && (isPeriodName(name) || isRateName(name)) && contents_.period == 0) {
            double value = 0;
            // The library converts from the stored type, so an integer fs = 1000 also gives the
            // period 0.001, with the source "variable fs". The variable is then used up and not
            // listed as skipped. Once a period is set, later ones are skipped as single values.
            if (H5Dread(dataset.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value) >= 0) {
                if (const double period = periodFrom(name, value); period > 0) {
                    contents_.period = period;
                    contents_.periodSource = "variable " + name;
                    return;
                }
            }
            H5Eclear2(H5E_DEFAULT);
            return skip("a period that is no positive number");
        }
        return skip("a single value");
    }
    if (std::string filter = missingFilter(dataset.get()); !filter.empty())
        return skip("compressed with filter " + filter + ", which this HDF5 library cannot undo");

    // The axis the series run along: a matrix's columns (MATLAB's, reversed
    // in the file, are its rows); a vector's one axis.
    hsize_t channels = 1;
    // A plain matrix of dims {1000, 3} gives 3 series of 1000 values along axis 0. MATLAB's 1000
    // by 3 matrix lies in the file as {3, 1000} and gives the same along axis 1. Dims {1, 500} are
    // one series of 500 in both layouts.
    if (d.dims[1] == 1) d.along = 0;
    else if (d.dims[0] == 1) d.along = 1;
    else if (layout == Layout::matlab) d.along = 1, channels = d.dims[0];
    else d.along = 0, channels = d.dims[1];
    const std::uint64_t length = d.dims[d.along];

    SeriesInfo info;
    info.name = name;
    const std::size_t bytes = H5Tget_size(type.get());
    // Capped at 64: a 2-byte type gives 16 bits, a 16-byte floating type 64.
    info.bits = static_cast<int>(std::min<std::size_t>(bytes, 8) * 8);
    if (typeClass == H5T_INTEGER) {
        info.kind = SampleKind::integer;
        info.isSigned = H5Tget_sign(type.get()) != H5T_SGN_NONE;
        // A logical is stored as an integer, but its values are false and true, so the range is
        // not that of the stored type.
        if (cls == "logical") {
            info.lowest = 0, info.highest = 1;
        } else {
            integerRange(info.bits, info.isSigned, info.lowest, info.highest);
        }
        d.unsigned64 = !info.isSigned && info.bits == 64;
    } else {
        info.kind = SampleKind::floating;
        info.highest = bytes <= 4 ? FLT_MAX : DBL_MAX;
        info.lowest = -info.highest;
    }
    std::vector<std::string> units;
    if (layout == Layout::plain) {
        units = stringAttribute(dataset.get(), "units");
        if (units.empty()) units = stringAttribute(dataset.get(), "unit");
        // One unit serves every column, or there is one for each; 2 units for 3 columns cannot be
        // assigned and are dropped.
        if (units.size() != 1 && units.size() != channels) units.clear();
        if (datasetPeriod_ == 0) {
            // Fills periodDataset_ with the attribute's name, and the dataset's is added below, as
            // in "attribute dt of pressure". list uses it when the group itself gives no period.
            datasetPeriod_ = periodAttribute(dataset.get(), periodDataset_);
            if (datasetPeriod_ > 0) periodDataset_ += " of " + name;
        }
    }

    const std::size_t index = datasets_.size();
    // From here on the dataset belongs to datasets_; the checks that could skip it are done.
    d.id = std::move(dataset);
    datasets_.push_back(std::move(d));
    // The first vector with such a name becomes the times; a second one goes on as an ordinary
    // channel.
    const bool times = channels == 1 && isTimesName(name) && !contents_.times;
    for (hsize_t c = 0; c < channels; ++c) {
        SeriesInfo s = info;
        if (channels > 1) s.name = columnName(name, c);
        if (!units.empty()) s.unit = units[units.size() == 1 ? 0 : c];
        s.slot = static_cast<int>(sources_.size());
        sources_.push_back({index, c});
        if (times) {
            contents_.times = s;
            contents_.timeUnit = s.unit;
            timesLengths.push_back(length);
            // Leaves before the candidate is added, so the times do not count as a channel. With
            // one channel this is the loop's first pass.
            return;
        }
        series.push_back(std::move(s));
    }
    // The number of items skipped so far lets keepChannelsOfOneLength put this one in its place
    // among them, should its length not fit.
    candidates.push_back({name, length, channels, contents_.skipped.size()});
}

void Hdf5File::list(hid_t group, Layout layout) {
    std::vector<Candidate> candidates;
    std::vector<SeriesInfo> series;  // in the order of candidates, a candidate's columns together
    std::vector<std::uint64_t> timesLengths;
    for (const LinkEntry& link : groupLinks(group)) {
        auto skip = [&](const std::string& reason) { contents_.skipped.push_back({link.name, reason}); };
        // MATLAB's own: the cells' contents and the objects' subsystem.
        if (layout == Layout::matlab && link.name.starts_with('#')) continue;
        if (link.type == H5L_TYPE_SOFT) {
            skip("a soft link");
            continue;
        }
        if (link.type == H5L_TYPE_EXTERNAL) {
            skip("a link to another file");
            continue;
        }
        if (link.type != H5L_TYPE_HARD) {
            skip("a link of another kind");
            continue;
        }
        // Opened as a plain object first to learn its type, since H5Dopen2 would fail on a group.
        Handle object(H5Oopen(group, link.name.c_str(), H5P_DEFAULT), H5Oclose);
        if (!object) {
            skip("unreadable: " + takeProblem().text);
            continue;
        }
        switch (H5Iget_type(object.get())) {
        case H5I_DATASET: {
            Handle dataset(H5Dopen2(group, link.name.c_str(), H5P_DEFAULT), H5Dclose);
            if (!dataset) skip("unreadable: " + takeProblem().text);
            else examine(link.name, std::move(dataset), layout, candidates, series, timesLengths);
            break;
        }
        case H5I_GROUP: skip(layout == Layout::plain ? "a group" : matlabGroupReason(object.get())); break;
        default: skip("no dataset"); break;
        }
        // Keeps an error met at this object from being reported for a later one.
        H5Eclear2(H5E_DEFAULT);
    }

    const std::optional<std::uint64_t> timesLength =
        timesLengths.empty() ? std::nullopt : std::optional<std::uint64_t>(timesLengths.front());
    // Dropped series leave their entries in sources_ unused, so the slots of the kept ones still
    // hold.
    keepChannelsOfOneLength(contents_, candidates, series, timesLength);

    if (layout == Layout::plain && contents_.period == 0) {
        // The group's own attributes go before those of a dataset in it, as they describe the
        // whole.
        contents_.period = periodAttribute(group, contents_.periodSource);
        if (contents_.period == 0 && datasetPeriod_ > 0) {
            contents_.period = datasetPeriod_;
            contents_.periodSource = periodDataset_;
        }
    }
    H5Eclear2(H5E_DEFAULT);
}

FormatStatus Hdf5File::readFailure(const std::string& name) {
    LibraryProblem problem = takeProblem();
    // Once the file is open, a failed read is the file's damage unless the stack says that it is
    // truncated.
    const FormatFailure failure =
        problem.failure == FormatFailure::truncated ? FormatFailure::truncated : FormatFailure::damaged;
    return formatFailure(failure, path_, name + ": " + problem.text);
}

template <typename T>
FormatStatus Hdf5File::readSlab(const Dataset& d, const std::string& name, const hsize_t start[2],
                               const hsize_t count[2], T* out) {
    Handle fileSpace(H5Dget_space(d.id.get()), H5Sclose);
    // The values arrive in one flat run, row after row, so out needs room for count[0] * count[1]
    // of them.
    const hsize_t values = count[0] * count[1];
    Handle memorySpace(H5Screate_simple(1, &values, nullptr), H5Sclose);
    if (!fileSpace || !memorySpace ||
        H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0)
        return readFailure(name);
    hid_t memoryType = H5T_NATIVE_DOUBLE;
    // Read as signed, larger unsigned values would be clipped to 2^63 - 1 by the library without
    // an error. Read as unsigned, their bits show up as negative numbers, which the loop below
    // finds: 2^63 appears as -2^63.
    if constexpr (std::is_same_v<T, std::int64_t>) memoryType = d.unsigned64 ? H5T_NATIVE_UINT64 : H5T_NATIVE_INT64;
    if (H5Dread(d.id.get(), memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, out) < 0)
        return readFailure(name);
    if constexpr (std::is_same_v<T, std::int64_t>) {
        if (d.unsigned64) {
            for (hsize_t i = 0; i < values; ++i)
                if (out[i] < 0)  // above 2^63 - 1 as read unsigned
                    return formatFailure(FormatFailure::tooLarge, path_,
                                         "a value above the largest 64-bit signed integer");
        }
    }
    return {};
}

template <typename T>
FormatStatus Hdf5File::read(const SeriesInfo& series, std::uint64_t first, std::span<T> out) {
    // Guards against a SeriesInfo that did not come from this file's contents, such as a default
    // one with slot -1.
    if (series.slot < 0 || static_cast<std::size_t>(series.slot) >= sources_.size())
        return formatFailure(FormatFailure::library, path_, "no series " + series.name);
    if (FormatStatus s = checkReadRange(path_, first, out.size(), contents_.length); !s.ok()) return s;
    // After the range check, so that an empty read beyond the end still fails.
    if (out.empty()) return {};
    keepLibraryQuiet();
    const Source& source = sources_[static_cast<std::size_t>(series.slot)];
    const Dataset& d = datasets_[source.dataset];
    const hsize_t columns = d.dims[1];
    try {
        // The block may hold 8388608 values, 64 MiB at 8 bytes each: with 8 columns that is up to
        // 1048576 rows. columns > 1 is tested before the division, which avoids overflow in the
        // product. Series along axis 1 lie together in a row and need no block.
        if (d.rank == 2 && d.along == 0 && columns > 1 && out.size() <= maxRowBlockValues / columns) {
            // A column of a matrix: its rows are read once for all columns.
            constexpr bool reals = std::is_same_v<T, double>;
            std::vector<T>& values = [&]() -> std::vector<T>& {
                if constexpr (reals) return block_.realValues;
                else return block_.integerValues;
            }();
            // The block serves a read of the same dataset, value type, start and length; a caller
            // gains from it by reading the columns one after another over the same rows.
            if (block_.dataset != source.dataset || block_.reals != reals || block_.first != first ||
                block_.count != out.size()) {
                // Marked as empty before it is overwritten: if the resize or the read fails, a
                // later call must not take half-filled values for a valid block.
                block_.dataset = SIZE_MAX;
                values.resize(out.size() * columns);
                const hsize_t start[2] = {first, 0}, count[2] = {out.size(), columns};
                if (FormatStatus s = readSlab(d, series.name, start, count, values.data()); !s.ok()) return s;
                block_.dataset = source.dataset;
                block_.reals = reals;
                block_.first = first;
                block_.count = out.size();
            }
            // Rows follow one another in the block: with 3 columns, row 1 of column 2 is values[1
            // * 3 + 2], the sixth value.
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = values[i * columns + source.at];
            return {};
        }
        // A vector, or one column read alone (a 1-D dataset takes the first
        // of each pair).
        hsize_t start[2] = {first, source.at}, count[2] = {out.size(), 1};
        // Along axis 1 the two pairs change places: the row is fixed at source.at and first counts
        // within it.
        if (d.along == 1) start[0] = source.at, start[1] = first, count[0] = 1, count[1] = out.size();
        return readSlab(d, series.name, start, count, out.data());
    } catch (const std::bad_alloc&) {
        return formatFailure(FormatFailure::tooLarge, path_,
                             "a block of " + std::to_string(out.size()) + " rows does not fit the memory left");
    }
}

}  // namespace

// Lists the named group, or the root when group is empty. file is set only on success, so after a
// failure the caller's pointer is what it was.
FormatStatus openHdf5File(const std::string& path, const std::string& group, std::unique_ptr<FormatFile>& file) {
    auto opened = std::make_unique<Hdf5File>();
    FormatStatus status = opened->open(path, group, Layout::plain);
    if (status.ok()) file = std::move(opened);
    return status;
}

FormatStatus openMatlabHdf5File(const std::string& path, std::unique_ptr<FormatFile>& file) {
    auto opened = std::make_unique<Hdf5File>();
    // MATLAB's variables are linked in the root group, so no other group is offered.
    FormatStatus status = opened->open(path, "/", Layout::matlab);
    if (status.ok()) file = std::move(opened);
    return status;
}
