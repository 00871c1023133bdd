// Block reading of channel values for the plot: one read brings many
// records, each taken apart exactly as readChannelValue does it.
//
// This file: a channel's column text and its value (numbertext.h); reading
// records in blocks; the ranges of the fields of a record together. Beside
// it: datablock_scalar.cpp (one field's range by its digits),
// datablock_avx2.cpp and datablock_avx512.cpp (the vector loops),
// datablock_kernels.h (what they share), kernels.cpp (which loops are taken).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "viewer/recording/datablock_kernels.h"
#include "viewer/state/state.h"

namespace {

constexpr std::size_t blockBytes = 64 * 1024;
// Records further apart than this are read one by one: a large read costs
// more than the seek it saves.
constexpr std::int64_t denseStride = 8 * 1024;
// Each thread its own: the plot reads files on several.
thread_local std::array<char, blockBytes> block;
thread_local std::array<char, blockBytes> chunk;

}  // namespace

std::string_view fieldOf(std::string_view record, const ChannelRecord& channel) {
    const std::size_t line = std::min<std::size_t>(record.size(), channel.dataWidth);
    if (channel.copyIndex < 1 || channel.count == 0 || channel.copyIndex > line) return {};
    const std::size_t from = channel.copyIndex - 1u;
    return {record.data() + from, std::min<std::size_t>(channel.count, line - from)};
}

Real channelValueOf(std::string_view record, const ChannelRecord& channel) {
    return fieldValue(fieldOf(record, channel));
}

bool channelNumberOf(std::string_view record, const ChannelRecord& channel, Real& value) {
    return fieldNumber(fieldOf(record, channel), value);
}

Real channelPointOf(std::string_view record, const ChannelRecord& channel) {
    Real value = 0;
    if (!fieldNumber(fieldOf(record, channel), value) && runOptions.nonNumberGaps) return gapValue;
    return value;
}

// ---- Reading records ----

namespace {

// Of the records first, first + step, ... (count of them), how many lie
// within the file as it is now.
std::int32_t recordsStillThere(ChannelData& data, std::int64_t first, std::int64_t step, std::int32_t count) {
    std::int64_t bytes = 0;
    if (!data.file || data.file->size(bytes) != 0) return 0;
    const std::int64_t records = bytes / data.recordSize;
    if (records <= first) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, (records - 1 - first) / step + 1));
}

// The records copied out of the file's view; false, and the view let go,
// where it has not all of them or the file was cut under it.
bool copyFromView(ChannelData& data, std::int64_t first, std::int64_t gap, std::int32_t count, char* bytes) {
    const std::int64_t size = data.recordSize;
    const std::int64_t end = (first + (count - 1) * gap) * size + size;
    if (end > data.view->bytes()) return false;
    const char* from = data.view->data() + first * size;
    if (gap == 1) {
        std::memcpy(bytes, from, static_cast<std::size_t>(count * size));
    } else {
        for (std::int32_t k = 0; k < count; ++k, from += gap * size)
            std::memcpy(bytes + static_cast<std::size_t>(k * size), from, static_cast<std::size_t>(size));
    }
    if (data.view->holds(end)) return true;
    data.view.reset();
    return false;
}

}  // namespace

const char* viewedRecords(const ChannelData& data, std::int32_t first, std::int32_t count) {
    if (!data.view || first < 0 || count <= 0) return nullptr;
    const std::int64_t end = (static_cast<std::int64_t>(first) + count) * data.recordSize;
    if (end > data.view->bytes()) return nullptr;
    return data.view->data() + static_cast<std::int64_t>(first) * data.recordSize;
}

bool viewStillHolds(ChannelData& data, std::int64_t end) {
    if (data.view && data.view->holds(end * data.recordSize)) return true;
    data.view.reset();
    return false;
}

std::int32_t readChannelRecords(ChannelData& data, std::int32_t first, std::int32_t step, std::int32_t count,
                                char* bytes) {
    const std::size_t size = data.recordSize;
    const std::int64_t gap = std::max<std::int32_t>(step, 1);
    const std::int64_t stride = gap * static_cast<std::int64_t>(size);
    std::int64_t offset = static_cast<std::int64_t>(first) * static_cast<std::int64_t>(size);
    // A failed read: the file was cut since it was opened. What is still
    // there is read once more, a record at a time; nothing past it.
    std::int32_t done = 0;
    if (!data.file) {
        data.shortened = count > 0;
        return 0;
    }
    if (count > 0 && data.view && copyFromView(data, first, gap, count, bytes)) return count;
    auto cut = [&]() {
        data.shortened = true;
        const std::int64_t from = first + done * gap;
        const std::int32_t left = recordsStillThere(data, from, gap, count - done);
        for (std::int32_t k = 0; k < left; ++k, ++done)
            if (data.file->readAt((from + k * gap) * static_cast<std::int64_t>(size),
                                 bytes + static_cast<std::size_t>(done) * size, size) != 0)
                break;
        return done;
    };
    if (stride > denseStride || size > blockBytes) {
        for (; done < count; ++done, offset += stride)
            if (data.file->readAt(offset, bytes + static_cast<std::size_t>(done) * size, size) != 0) return cut();
        return done;
    }
    if (stride == static_cast<std::int64_t>(size)) {  // one after another: straight in
        if (data.file->readAt(offset, bytes, static_cast<std::size_t>(count) * size) != 0) return cut();
        return count;
    }
    // Records per read: the stride apart, the last one whole.
    const auto perBlock = static_cast<std::int32_t>(1 + (blockBytes - size) / static_cast<std::size_t>(stride));
    while (done < count) {
        std::int32_t take = std::min(perBlock, count - done);
        if (data.file->readAt(offset, block.data(), static_cast<std::size_t>((take - 1) * stride) + size) != 0)
            return cut();
        for (std::int32_t k = 0; k < take; ++k)
            std::memcpy(bytes + static_cast<std::size_t>(done + k) * size, block.data() + k * stride, size);
        offset += take * stride;
        done += take;
    }
    return done;
}

std::int32_t readChannelValues(ChannelData& data, const ChannelRecord& channel, std::int32_t first,
                               std::int32_t step, std::int32_t count, Real* values) {
    const std::size_t size = data.recordSize;
    const auto perChunk = static_cast<std::int32_t>(std::max<std::size_t>(1, chunk.size() / size));
    std::int64_t record = first;
    std::int32_t done = 0;
    while (done < count) {
        std::int32_t take = std::min(perChunk, count - done);
        const std::int32_t got = readChannelRecords(data, static_cast<std::int32_t>(record), step, take, chunk.data());
        for (std::int32_t k = 0; k < got; ++k)
            *values++ = channelValueOf(std::string_view(chunk.data() + k * size, size), channel);
        done += got;
        if (got < take) break;
        record += static_cast<std::int64_t>(take) * std::max<std::int32_t>(step, 1);
    }
    return done;
}

void channelRunsBetweenGaps(const char* bytes, std::size_t count, std::size_t recordSize,
                            const ChannelRecord& channel, std::vector<ValueRange>& runs) {
    // Blocks of records whose values lie on one side of 0 have no field of
    // no number (which reads 0) and are taken whole, the others record by
    // record; after a block with a gap, the next is taken record by record
    // at once, as gaps come close together or far apart.
    constexpr std::size_t blockRecords = 64;
    runs.clear();
    std::array<FieldValues, 1> block{FieldValues{&channel, {}}};
    bool inRun = false;
    auto add = [&](const ValueRange& v) {
        if (!inRun) {
            runs.push_back(v);
            inRun = true;
            return;
        }
        ValueRange& run = runs.back();
        run = {std::min(run.low, v.low), std::max(run.high, v.high), v.last};
    };
    bool gapSeen = false;  // in the block before
    for (std::size_t from = 0; from < count; from += blockRecords) {
        const std::size_t n = std::min(blockRecords, count - from);
        if (!gapSeen) {
            channelValueRanges(bytes + from * recordSize, n, recordSize, block);
            if (block[0].values.low > 0 || block[0].values.high < 0) {
                add(block[0].values);
                continue;
            }
        }
        gapSeen = false;
        for (std::size_t r = from; r < from + n; ++r) {
            Real v = 0;
            if (channelNumberOf(std::string_view(bytes + r * recordSize, recordSize), channel, v)) {
                add(ValueRange{v, v, v});
                continue;
            }
            runs.push_back(ValueRange{gapValue, gapValue, gapValue});
            inRun = false;
            gapSeen = true;
        }
    }
}

// ---- The fields of a record together ----

namespace {

void placeField(GroupShape& g, std::size_t slot, const VectorShape& shape, std::size_t offset) {
    const std::size_t q = slot / 2;
    const std::size_t lane = 16 * (slot % 2);
    const std::size_t half = 8 * (q % 2);
    for (std::size_t b = 0; b < 16; ++b) {
        g.pattern[q][lane + b] = shape.pattern[b];
        g.limit[q][lane + b] = shape.text[b] != 0 ? shape.limit[b] : 0xFF;
        g.order[q][lane + b] = b >= half && b < half + 8 ? shape.order[b - half] : 0x80;
    }
    g.offset[slot] = offset;
}

// The record shape of n fields of the given shapes; false when they span
// more than 128 bytes or overlap in different shapes.
bool placeRecord(RecordShape& r, const std::array<VectorShape, 8>& shapes, const std::array<std::size_t, 8>& offset,
                 const std::array<std::size_t, 8>& width, std::size_t n) {
    r.base = *std::min_element(offset.begin(), offset.begin() + n);
    std::fill(std::begin(r.pattern), std::end(r.pattern), 0);
    std::fill(std::begin(r.limit), std::end(r.limit), 0xFF);
    std::array<bool, 128> taken{};
    std::size_t span = 0;
    r.keep = 0;
    for (std::size_t s = 0; s < n; ++s) {
        const std::size_t at = offset[s] - r.base;
        if (at + width[s] > 128) return false;
        span = std::max(span, at + width[s]);
        for (std::size_t t = 0; t < width[s]; ++t) {
            const std::uint8_t pattern = shapes[s].pattern[t], limit = shapes[s].limit[t];
            if (taken[at + t] && (r.pattern[at + t] != pattern || r.limit[at + t] != limit)) return false;
            taken[at + t] = true;
            r.pattern[at + t] = pattern;
            r.limit[at + t] = limit;
        }
        for (std::size_t f = 0; f < 8; ++f) {
            const std::uint8_t from = shapes[s].order[f];
            r.index[8 * s + f] = from == 0x80 ? 0 : static_cast<std::uint8_t>(at + from);
            if (from != 0x80) r.keep |= std::uint64_t{1} << (8 * s + f);
        }
    }
    for (std::size_t s = n; s < 8; ++s)
        for (std::size_t f = 0; f < 8; ++f) r.index[8 * s + f] = 0;
    auto bytes = [](std::size_t k) { return k >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << k) - 1; };
    r.load[0] = bytes(span);
    r.load[1] = span > 64 ? bytes(span - 64) : 0;
    return true;
}

struct GroupCache {
    std::size_t n = 0;
    std::array<std::size_t, 8> offset{}, width{};
    bool placed = false;  // group holds the shapes
    bool wide = false;    // and record too
    std::array<VectorShape, 8> shapes;
    GroupShape group;
    RecordShape record;
};
// Each thread its own (the index is built on several): the shapes of one
// thread's last run say nothing of another's.
thread_local GroupCache groupCache;
const ViewerParts groupParts(groupCache);

// The ranges of 2 .. 8 fields (each of 1 .. 16 characters) of count records
// together: runs of records with every field in its shape go through the
// kernel set's group or record loop, a record at a time. Where a field
// leaves its shape, that field takes the shape of the record and the run
// goes on; a record with a field of no shape is read on its own. After runs
// too short to pay, each field takes the rest alone.
class GroupRanges {
public:
    GroupRanges(const char* bytes, std::size_t count, std::size_t size, FieldValues* const* fields, std::size_t n)
        : bytes_(bytes), count_(count), size_(size), fields_(fields), n_(n), inPlace_(count) {
        const std::size_t total = count * size;
        for (std::size_t s = 0; s < n; ++s) {
            const std::string_view text = fieldOf(std::string_view(bytes, size), *fields[s]->channel);
            offset_[s] = static_cast<std::size_t>(text.data() - bytes);
            width_[s] = text.size();
            // Records with 16 bytes readable at every field.
            inPlace_ = offset_[s] + 16 <= total ? std::min(inPlace_, (total - offset_[s] - 16) / size + 1) : 0;
        }
        // The shapes of the last run are likely those of the next (the next
        // records, or the same records' next piece).
        if (last_.n != n || last_.offset != offset_ || last_.width != width_) {
            last_.n = n;
            last_.offset = offset_;
            last_.width = width_;
            last_.placed = false;
        }
        lowOrder_.fill(~std::uint32_t{0});
        highOrder_.fill(0);
    }

    void read() {
        constexpr std::size_t shortRun = 32;
        std::size_t i = 0;
        std::size_t lastRun = shortRun;
        while (i < inPlace_) {
            const char* record = bytes_ + i * size_;
            std::uint32_t low[8], high[8];
            std::size_t run = last_.placed ? runFrom(record, i, low, high) : 0;
            if (run == 0 && reshape(record)) run = runFrom(record, i, low, high);
            if (run == 0) {  // a record the vector loop cannot take
                if (lastRun < shortRun) break;
                for (std::size_t s = 0; s < n_; ++s) range_[s].add(channelValueOf(std::string_view(record, size_), channel(s)));
                ++i;
                lastRun = 0;
                continue;
            }
            addRun(record, run, low, high);
            i += run;
            if (run < shortRun && lastRun < shortRun) break;  // runs too short to pay
            lastRun = run;
        }
        finish(i);
    }

private:
    const ChannelRecord& channel(std::size_t s) const { return *fields_[s]->channel; }

    std::size_t runFrom(const char* record, std::size_t i, std::uint32_t (&low)[8], std::uint32_t (&high)[8]) {
        if (loops_.recordRun != nullptr && last_.wide)
            return loops_.recordRun(record, inPlace_ - i, size_, last_.record, low, high);
        return loops_.groupRun(record, inPlace_ - i, size_, last_.group, low, high);
    }

    // The smallest and largest order of a run, field by field, kept for the
    // field's present shape.
    void addRun(const char* record, std::size_t run, const std::uint32_t (&low)[8], const std::uint32_t (&high)[8]) {
        for (std::size_t s = 0; s < n_; ++s) {
            if (high[s] <= last_.shapes[s].highest) {
                lowOrder_[s] = std::min(lowOrder_[s], low[s]);
                highOrder_[s] = std::max(highOrder_[s], high[s]);
                continue;
            }
            // A ':' .. '?' for a digit: this field of the run read alone.
            const ValueRange odd = channelValueRange(record, run, size_, channel(s));
            range_[s].add(odd.low);
            range_[s].add(odd.high);
        }
    }

    // The orders of field s in its present shape read as values, as the
    // shape changes or the records end.
    void takeOrders(std::size_t s) {
        if (lowOrder_[s] > highOrder_[s]) return;
        // The order runs against the value in a negative shape: both count.
        range_[s].add(valueOfOrder(lowOrder_[s], last_.shapes[s], width_[s]));
        range_[s].add(valueOfOrder(highOrder_[s], last_.shapes[s], width_[s]));
        lowOrder_[s] = ~std::uint32_t{0};
        highOrder_[s] = 0;
    }

    // The record's shape for each field that has left its own; false, and
    // nothing changed, when a field has no shape or none left its own.
    bool reshape(const char* record) {
        std::array<VectorShape, 8> fresh;
        std::array<bool, 8> changed{};
        bool any = false;
        for (std::size_t s = 0; s < n_; ++s) {
            const char* text = record + offset_[s];
            if (last_.placed && hasShape(text, width_[s], last_.shapes[s])) continue;
            if (!vectorShapeOfText(std::string_view(text, width_[s]), fresh[s])) return false;
            changed[s] = any = true;
        }
        if (!any) return false;
        for (std::size_t s = 0; s < n_; ++s) {
            if (!changed[s]) continue;
            takeOrders(s);
            last_.shapes[s] = fresh[s];
        }
        last_.placed = true;
        for (std::size_t s = 0; s < 8; ++s)
            placeField(last_.group, s, last_.shapes[s < n_ ? s : 0], offset_[s < n_ ? s : 0]);
        last_.wide = placeRecord(last_.record, last_.shapes, offset_, width_, n_);
        return true;
    }

    // Each field's range: its runs', and the records from i on alone.
    void finish(std::size_t i) {
        for (std::size_t s = 0; s < n_; ++s) {
            takeOrders(s);
            ValueRange& out = fields_[s]->values;
            if (i < count_) {
                const ValueRange rest = channelValueRange(bytes_ + i * size_, count_ - i, size_, channel(s));
                range_[s].add(rest.low);
                range_[s].add(rest.high);
                out.last = rest.last;
            } else {
                out.last = channelValueOf(std::string_view(bytes_ + (count_ - 1) * size_, size_), channel(s));
            }
            out.low = range_[s].low;
            out.high = range_[s].high;
        }
    }

    const char* bytes_;
    std::size_t count_, size_;
    FieldValues* const* fields_;
    std::size_t n_;
    std::size_t inPlace_;
    std::array<std::size_t, 8> offset_{}, width_{};
    GroupCache& last_ = groupCache;
    const Kernels& loops_ = kernels();
    std::array<DoubleRange, 8> range_;
    // The smallest and largest order of each field in its present shape.
    std::array<std::uint32_t, 8> lowOrder_, highOrder_;
};

}  // namespace

void channelValueRanges(const char* bytes, std::size_t count, std::size_t recordSize, std::span<FieldValues> fields) {
    const bool together = count >= 8 && fields.size() >= 2 && kernels().groupRun != nullptr &&
                          std::endian::native == std::endian::little;
    std::array<FieldValues*, 8> group{};
    std::size_t n = 0;
    auto flush = [&]() {
        if (n == 1) group[0]->values = channelValueRange(bytes, count, recordSize, *group[0]->channel);
        if (n > 1) GroupRanges(bytes, count, recordSize, group.data(), n).read();
        n = 0;
    };
    for (FieldValues& f : fields) {
        const std::size_t width = fieldOf(std::string_view(bytes, recordSize), *f.channel).size();
        if (!together || width == 0 || width > 16) {
            f.values = channelValueRange(bytes, count, recordSize, *f.channel);
            continue;
        }
        group[n++] = &f;
        if (n == group.size()) flush();
    }
    flush();
}
