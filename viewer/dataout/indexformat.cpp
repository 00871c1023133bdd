/*
 * Turns the header, nodes and sums of an index into bytes and back, and computes where each group
 * of nodes lies in its level. Header and sums go through Writer and Reader field by field, with a
 * check in their first 8 bytes; nodes have fixed places in groups whose check comes last. The
 * encoders and decoders share no field list, so a change to one needs the same change in its
 * partner. Group and sums checks are seeded from the header's generation and their place, so the
 * header must be known before either is read.
 */
#include "viewer/dataout/indexformat.h"

#include <bit>
#include <cstring>

namespace {

constexpr char headerMagic[8] = {'T', 'O', 'R', 'V', 'I', 'D', 'X', '1'};
// Tells a file of a machine of the other byte order.
constexpr std::uint32_t byteOrderMark = 0x01020304;
// The decoder takes this exact number only, so raise it whenever the layout of any encoded part
// changes.
constexpr std::uint32_t formatVersion = 1;

// Each step can be undone, so different inputs give different results; 0 stays 0.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Plain values appended to and taken from a byte string.
class Writer {
public:
    // Copies the value as it lies in memory, so the width of the field's type is part of the
    // format and T must be trivially copyable.
    template <class T> void put(const T& v) {
        const auto at = bytes.size();
        bytes.resize(at + sizeof v);
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }
    void putText(const std::string& s) {
        put(static_cast<std::uint32_t>(s.size()));
        bytes += s;
    }
    std::string bytes;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <class T> bool take(T& v) {
        // at_ never passes the size, so this subtraction cannot wrap; at_ + sizeof v is never
        // formed before the check.
        if (bytes_.size() - at_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + at_, sizeof v);
        at_ += sizeof v;
        return true;
    }
    // The length is held against both most and the bytes left before anything is copied, so a
    // wrong length cannot cause a large allocation.
    bool takeText(std::string& s, std::size_t most) {
        std::uint32_t n = 0;
        if (!take(n) || n > most || bytes_.size() - at_ < n) return false;
        s.assign(bytes_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool done() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

constexpr std::size_t checkBytes = sizeof(std::uint64_t);

// Seals the bytes: a check of everything after the first 8 bytes goes there.
void sealFront(std::string& bytes, std::uint64_t seed) {
    // Needs at least 8 bytes: the encoders put a zero there first and seal once all else is
    // written.
    const std::uint64_t check = indexChecksum(bytes.data() + checkBytes, bytes.size() - checkBytes, seed);
    std::memcpy(bytes.data(), &check, checkBytes);
}

bool frontChecks(std::string_view bytes, std::uint64_t seed) {
    // Without this, the size below would wrap for a shorter string.
    if (bytes.size() < checkBytes) return false;
    std::uint64_t check = 0;
    std::memcpy(&check, bytes.data(), checkBytes);
    return check == indexChecksum(bytes.data() + checkBytes, bytes.size() - checkBytes, seed);
}

constexpr std::uint64_t headerSeed = 0x5ee0d1dc0ffee001ULL;
constexpr std::uint64_t sumsSeed = 0x51a75ULL;

}  // namespace

std::uint64_t indexChecksum(const void* bytes, std::size_t size, std::uint64_t seed) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The size goes into the start value, so inputs differing only in zero bytes at the end start
    // differently.
    std::uint64_t a = mix(seed ^ 0x9e3779b97f4a7c15ULL ^ size);
    std::uint64_t b = mix(a + 0x632be59bd9b4e019ULL);
    // Two lanes of 8 bytes each, mixed with different odd multipliers.
    std::size_t i = 0;
    // Whole 16-byte steps only: of 40 bytes, two rounds take 32 and 8 are left for the tail.
    for (; i + 16 <= size; i += 16) {
        std::uint64_t x, y;
        std::memcpy(&x, p + i, 8);
        std::memcpy(&y, p + i + 8, 8);
        a = std::rotl((a ^ x) * 0x9fb21c651e98df25ULL, 29);
        b = std::rotl((b ^ y) * 0xc2b2ae3d27d4eb4fULL, 31);
    }
    std::uint64_t tail = 0;
    for (std::size_t k = 0; i + k < size; ++k) tail |= std::uint64_t{p[i + k]} << (8 * (k % 8));
    return mix(a ^ mix(b ^ tail));
}

// Counts up from level 0 to the first level without nodes; 0 when level 0 has none.
int IndexHeader::levels() const {
    int n = 0;
    while (nodes(n) > 0) ++n;
    return n;
}

std::string encodeIndexHeader(const IndexHeader& h) {
    Writer w;
    w.put(std::uint64_t{0});  // the check
    w.bytes.append(headerMagic, sizeof headerMagic);
    w.put(byteOrderMark);
    w.put(formatVersion);
    w.put(h.generation);
    w.putText(h.source);
    w.put(h.device);
    w.put(h.inode);
    w.put(h.size);
    w.put(h.modifiedNs);
    w.put(h.changedNs);
    w.put(h.dataWidth);
    w.put(h.lineEndBytes);
    w.put(h.blockShift);
    w.put(h.fanShift);
    w.put(static_cast<std::uint32_t>(h.columns.size()));
    for (const IndexColumn& c : h.columns) {
        w.put(c.copyIndex);
        w.put(c.count);
    }
    w.put(h.blocks);
    w.put(h.statsBytes);
    w.put(h.headCheck);
    w.put(h.tailCheck);
    sealFront(w.bytes, headerSeed);
    return w.bytes;
}

// Leaves h untouched unless every check passes, as the fields are gathered in out.
bool decodeIndexHeader(std::string_view bytes, IndexHeader& h) {
    if (!frontChecks(bytes, headerSeed)) return false;
    Reader r(bytes.substr(checkBytes));
    char magic[sizeof headerMagic];
    std::uint32_t order = 0, version = 0, columns = 0;
    if (!r.take(magic) || std::memcmp(magic, headerMagic, sizeof magic) != 0) return false;
    if (!r.take(order) || order != byteOrderMark || !r.take(version) || version != formatVersion) return false;
    IndexHeader out;
    if (!r.take(out.generation) || !r.takeText(out.source, 4096) || !r.take(out.device) || !r.take(out.inode) ||
        !r.take(out.size) || !r.take(out.modifiedNs) || !r.take(out.changedNs) || !r.take(out.dataWidth) ||
        !r.take(out.lineEndBytes) || !r.take(out.blockShift) || !r.take(out.fanShift) || !r.take(columns))
        return false;
    // Checked before the resize and before the shifts are used: fanShift 1 to 8 means 2 to 256
    // nodes in a group.
    if (columns > 256 || out.blockShift > 20 || out.fanShift < 1 || out.fanShift > 8 || out.lineEndBytes < 1 ||
        out.lineEndBytes > 2)
        return false;
    out.columns.resize(columns);
    for (IndexColumn& c : out.columns)
        if (!r.take(c.copyIndex) || !r.take(c.count)) return false;
    // Bytes left over are refused just as missing ones are.
    if (!r.take(out.blocks) || !r.take(out.statsBytes) || !r.take(out.headCheck) || !r.take(out.tailCheck) ||
        !r.done() || out.blocks < 0)
        return false;
    h = std::move(out);
    return true;
}

// The fields fill 28 bytes at level 0 and 44 above it; the rest is padding.
std::size_t indexNodeBytes(int level) { return level == 0 ? 32 : 48; }

// With a fan of 16, a group takes 16 * 32 + 8 = 520 bytes at level 0 and 776 above.
std::size_t indexGroupBytes(const IndexHeader& h, int level) {
    return static_cast<std::size_t>(h.fan()) * indexNodeBytes(level) + checkBytes;
}

// The columns of one group lie side by side. With 3 columns, group 2 of column 1 is slot 2 * 3 + 1
// = 7, at byte 3640 for groups of 520 bytes.
std::uint64_t indexGroupOffset(const IndexHeader& h, int level, std::int64_t g, std::size_t c) {
    return (static_cast<std::uint64_t>(g) * h.columns.size() + c) * indexGroupBytes(h, level);
}

void encodeIndexNode(const IndexNode& node, int level, char* out) {
    // The group's check covers the padding too, so it must not hold stray bytes.
    std::memset(out, 0, indexNodeBytes(level));
    std::memcpy(out, &node.values.low, 8);
    std::memcpy(out + 8, &node.values.high, 8);
    std::memcpy(out + 16, &node.values.last, 8);
    std::memcpy(out + 24, &node.notNumbers, 4);
    if (level == 0) return;
    std::memcpy(out + 32, &node.statsOffset, 8);
    std::memcpy(out + 40, &node.statsLength, 4);
}

IndexNode decodeIndexNode(const char* bytes, int level) {
    IndexNode node;
    std::memcpy(&node.values.low, bytes, 8);
    std::memcpy(&node.values.high, bytes + 8, 8);
    std::memcpy(&node.values.last, bytes + 16, 8);
    std::memcpy(&node.notNumbers, bytes + 24, 4);
    if (level == 0) return node;
    std::memcpy(&node.statsOffset, bytes + 32, 8);
    std::memcpy(&node.statsLength, bytes + 40, 4);
    return node;
}

// Binds a check to its place and generation, so an intact group read from the wrong place, or left
// by another generation, does not match. Columns stay below bit 12, where the group number starts.
std::uint64_t indexGroupSeed(const IndexHeader& h, int level, std::int64_t g, std::size_t c) {
    return mix(h.generation ^ mix(static_cast<std::uint64_t>(level) << 56 ^ static_cast<std::uint64_t>(g) << 12 ^ c));
}

// Call once the nodes are final: any later change to the group makes its check fail.
void sealIndexGroup(const IndexHeader& h, int level, std::int64_t g, std::size_t c, char* group) {
    const std::size_t body = indexGroupBytes(h, level) - checkBytes;
    const std::uint64_t check = indexChecksum(group, body, indexGroupSeed(h, level, g, c));
    std::memcpy(group + body, &check, checkBytes);
}

bool indexGroupChecks(const IndexHeader& h, int level, std::int64_t g, std::size_t c, const char* group) {
    const std::size_t body = indexGroupBytes(h, level) - checkBytes;
    std::uint64_t check = 0;
    std::memcpy(&check, group + body, checkBytes);
    return check == indexChecksum(group, body, indexGroupSeed(h, level, g, c));
}

// Here k is the number of a node, not of a group.
std::string encodeIndexSums(const IndexHeader& h, int level, std::int64_t k, std::size_t c, const IndexSums& s) {
    Writer w;
    w.put(std::uint64_t{0});
    w.put(s.notNumbers);
    std::uint8_t scales = 0;
    for (const DecimalSums& d : s.sums.scales) scales += d.count > 0 ? 1 : 0;
    w.put(scales);
    for (int scale = -exactPowers; scale <= exactPowers; ++scale) {
        const DecimalSums& d = s.sums.scales[static_cast<std::size_t>(scale + exactPowers)];
        // Empty scales are left out, which is why each one written carries its own number.
        if (d.count == 0) continue;
        w.put(static_cast<std::int8_t>(scale));
        w.put(d.count);
        w.put(d.sum);
        w.put(d.squares);
        w.put(d.low);
        w.put(d.high);
        w.put(d.lowRecord);
        w.put(d.highRecord);
    }
    const ChannelSums& o = s.sums;
    // The count is written even when 0, since the decoder reads it to know whether the six fields
    // follow.
    w.put(o.otherCount);
    if (o.otherCount > 0) {
        w.put(o.otherSum);
        w.put(o.otherSquares);
        w.put(o.otherLow);
        w.put(o.otherHigh);
        w.put(o.otherLowRecord);
        w.put(o.otherHighRecord);
    }
    // sumsSeed keeps the seed of node k's sums apart from that of group k in the same level and
    // column.
    sealFront(w.bytes, mix(indexGroupSeed(h, level, k, c) ^ sumsSeed));
    return w.bytes;
}

bool decodeIndexSums(const IndexHeader& h, int level, std::int64_t k, std::size_t c, std::string_view bytes,
                     IndexSums& s) {
    if (!frontChecks(bytes, mix(indexGroupSeed(h, level, k, c) ^ sumsSeed))) return false;
    Reader r(bytes.substr(checkBytes));
    IndexSums out;
    std::uint8_t scales = 0;
    if (!r.take(out.notNumbers) || !r.take(scales)) return false;
    for (std::uint8_t i = 0; i < scales; ++i) {
        std::int8_t scale = 0;
        // Checked before ofScale, which is given only scales in the encoder's range.
        if (!r.take(scale) || scale < -exactPowers || scale > exactPowers) return false;
        DecimalSums& d = out.sums.ofScale(scale);
        if (!r.take(d.count) || !r.take(d.sum) || !r.take(d.squares) || !r.take(d.low) || !r.take(d.high) ||
            !r.take(d.lowRecord) || !r.take(d.highRecord))
            return false;
    }
    ChannelSums& o = out.sums;
    if (!r.take(o.otherCount)) return false;
    if (o.otherCount > 0 && (!r.take(o.otherSum) || !r.take(o.otherSquares) || !r.take(o.otherLow) ||
                             !r.take(o.otherHigh) || !r.take(o.otherLowRecord) || !r.take(o.otherHighRecord)))
        return false;
    if (!r.done()) return false;
    // Reached only when all bytes were used up, so a failed decode leaves s as it was.
    s = out;
    return true;
}
