#include "viewer/dataout/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/dos/dos.h"
#include "viewer/recording/datablock.h"
#include "viewer/recording/numbers.h"

namespace {

// A block of all files together holds about this many bytes.
constexpr std::size_t blockBytes = 1 << 20;
// More files than this are opened for each block and closed again, so that
// a configuration of many files never runs out of handles.
constexpr std::size_t filesKeptOpen = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RecordRange recordsOfTimes(Real start, Real stop) {
    if (start > stop) std::swap(start, stop);
    return {roundClamped(start / samplePeriod), roundClamped(stop / samplePeriod)};
}

RecordRange wholeRecording() { return {0, std::numeric_limits<std::int32_t>::max()}; }

std::string_view channelField(std::string_view record, const ChannelRecord& channel) {
    const std::string_view line = record.substr(0, std::min<std::size_t>(channel.dataWidth, record.size()));
    if (channel.copyIndex < 1 || channel.copyIndex > line.size()) return {};
    return line.substr(channel.copyIndex - 1u, channel.count);
}

char* realText(char* out, Real value) { return std::to_chars(out, out + realTextBytes, value).ptr; }

std::string realText(Real value) {
    char buffer[realTextBytes];
    return std::string(buffer, realText(buffer, value));
}

Real recordTime(std::int32_t k) { return static_cast<Real>(k) * samplePeriod; }

RecordTimes::RecordTimes() {
    if (!(samplePeriod > 0) || !std::isfinite(samplePeriod)) return;
    char text[realTextBytes];
    const auto res = std::to_chars(text, text + sizeof text, samplePeriod, std::chars_format::scientific);
    const std::string_view t(text, static_cast<std::size_t>(res.ptr - text));
    const std::size_t e = t.find('e');
    int digitCount = 0;
    for (char c : t.substr(0, e))
        if (isDigit(c)) {
            digits_ = digits_ * 10 + static_cast<unsigned>(c - '0');
            ++digitCount;
        }
    exponent_ = std::atoi(std::string(t.substr(e + 1)).c_str()) - (digitCount - 1);
    // The products stay below 2^53 (exact as doubles) and their scale within
    // the exactly held powers of ten.
    if (digitCount <= 15 && exponent_ >= -exactPowers && exponent_ <= exactPowers)
        fastBelow_ = static_cast<std::int64_t>(((std::uint64_t{1} << 53) - 1) / digits_);
}

char* RecordTimes::write(char* out, std::int32_t k) const {
    const Real time = recordTime(k);
    if (k < 0 || k >= fastBelow_) return realText(out, time);
    if (k == 0) {
        *out = '0';
        return out + 1;
    }
    // The exact decimal k x the period as written: 3 x 0.1 is 0.3, not the
    // 0.30000000000000004 of the binary product.
    std::uint64_t n = static_cast<std::uint64_t>(k) * digits_;
    int exponent = exponent_;
    while (n % 10 == 0) {
        n /= 10;
        ++exponent;
    }
    char digits[20];
    int count = 0;
    for (std::uint64_t v = n; v != 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
    // More than 15 digits: a shorter text may read back as well.
    if (count > 15) return realText(out, time);
    std::reverse(digits, digits + count);
    // value = 0.digits x 10^point; the fixed form or the exponent form,
    // whichever is shorter (the fixed one on a tie), as to_chars writes.
    const int point = count + exponent;
    const int scientificExponent = point - 1;
    const int exponentDigits = std::abs(scientificExponent) >= 100 ? 3 : 2;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
    const int fixedLength = point >= count ? point : point > 0 ? count + 1 : 2 - point + count;
    char* p = out;
    if (fixedLength <= scientificLength) {
        if (point >= count) {
            p = std::copy(digits, digits + count, p);
            p = std::fill_n(p, point - count, '0');
        } else if (point > 0) {
            p = std::copy(digits, digits + point, p);
            *p++ = '.';
            p = std::copy(digits + point, digits + count, p);
        } else {
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, -point, '0');
            p = std::copy(digits, digits + count, p);
        }
        return p;
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = '.';
        p = std::copy(digits + 1, digits + count, p);
    }
    *p++ = 'e';
    *p++ = scientificExponent < 0 ? '-' : '+';
    const int magnitude = std::abs(scientificExponent);
    if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
}

void ChannelBlocks::open(std::span<const std::uint32_t> channels) {
    close();
    files.clear();
    fileOf.clear();
    // Names of one file in other cases or through a drive are one file.
    std::unordered_map<std::string, std::size_t> known;
    for (std::uint32_t c : channels) {
        const ChannelRecord& channel = channelTable[c];
        auto [at, added] = known.try_emplace(hostPath(channel.fileName), files.size());
        if (added) files.emplace_back().channel = &channel;
        fileOf.push_back(at->second);
    }
    std::size_t recordBytes = 0;
    for (const File& f : files) recordBytes += static_cast<std::size_t>(f.channel->dataWidth) + f.channel->lineEndBytes;
    blockRecords = static_cast<std::int32_t>(std::max<std::size_t>(1, blockBytes / std::max<std::size_t>(recordBytes, 1)));
    reopen = files.size() > filesKeptOpen;
    for (File& f : files) {
        f.records = openChannelData(*f.channel, f.data);
        // Room behind the last record for a column layout's 16-byte reads.
        f.bytes.assign(static_cast<std::size_t>(blockRecords) * f.data.recordSize + layoutBytes, '\0');
        if (reopen) closeChannelData(f.data);
    }
}

std::int32_t ChannelBlocks::recordCount() const {
    std::int32_t most = 0;
    for (const File& f : files) most = std::max(most, f.records);
    return most;
}

void ChannelBlocks::read(std::int32_t first) {
    blockFirst = first;
    for (File& f : files) {
        if (reopen) f.records = openChannelData(*f.channel, f.data);
        const std::int64_t left = std::int64_t{f.records} - first;
        const auto want = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, blockRecords));
        f.got = want > 0 ? readChannelRecords(f.data, first, 1, want, f.bytes.data()) : 0;
        if (reopen) closeChannelData(f.data);
    }
}

std::string_view ChannelBlocks::record(std::size_t i, std::int32_t k) const {
    const File& f = files[fileOf[i]];
    const std::int64_t at = std::int64_t{k} - blockFirst;
    if (at < 0 || at >= f.got) return {};
    return std::string_view(f.bytes.data() + static_cast<std::size_t>(at) * f.data.recordSize, f.data.recordSize);
}

void ChannelBlocks::close() {
    for (File& f : files) closeChannelData(f.data);
}

RecordRange heldRange(const ChannelBlocks& blocks, RecordRange range) {
    range.first = std::max(range.first, 0);
    range.last = std::min(range.last, blocks.recordCount() - 1);
    return range;
}
