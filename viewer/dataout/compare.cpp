/*
 * Compares channels of a run with their partners in a loaded reference recording and writes the
 * statistics of both and of their difference. referencePairing() finds the partners,
 * compareStatistics() takes the reference's own statistics and then walks the run's records, and
 * writeStatisticsTable() puts the rows together. The lists in the pairing and in the compared
 * results run in parallel, one entry per pair, and pairing.of leads from a pair back to the
 * channel's place in the caller's list. A pairing's clock() tells which reference record belongs
 * to a run record.
 */
#include "viewer/dataout/compare.h"

#include <algorithm>

#include "viewer/dataout/sums.h"
#include "viewer/dataout/times.h"
#include "viewer/recording/reference.h"

namespace {

using Int128 = __int128;

// Within 128 bits.
constexpr Int128 anyBound = ~(Int128{1} << 127);

// Adds a - b of record k: exactly where both are decimals whose difference
// has few enough digits, else as the Reals' difference.
void addDifference(ChannelSums& sums, const FieldNumber& a, const FieldNumber& b, std::int32_t k) {
    if (a.decimal && b.decimal) {
        // The smaller scale is common to both, so neither number loses digits. For 12.5 and 3.25
        // it is -2: 125 becomes 1250, 325 stays, and the difference 925 stands for 9.25.
        const int scale = std::min(a.scale, b.scale);
        Int128 x = static_cast<Int128>(a.digits), y = static_cast<Int128>(b.digits);
        if (a.negative) x = -x;
        if (b.negative) y = -y;
        if (scaledUp(x, a.scale - scale, anyBound) && scaledUp(y, b.scale - scale, anyBound)) {
            const Int128 d = x - y;
            const Int128 size = d < 0 ? -d : d;
            // Tested before the narrowing below, so that the 64-bit sums get a difference that
            // fits, and a scale within the range of exact powers.
            if (size < static_cast<Int128>(exactDigitsBelow) && scale >= -exactPowers && scale <= exactPowers) {
                sums.ofScale(scale).add(static_cast<std::int64_t>(d), static_cast<std::uint64_t>(size), k);
                return;
            }
        }
    }
    sums.addOther(fieldValue(a) - fieldValue(b), k);
}

}  // namespace

ReferencePairing referencePairing(std::span<const std::uint32_t> channels) {
    ReferencePairing pairing;
    // Without a reference the lists stay empty, so comparing gives no results and the table shows
    // the run's rows alone.
    if (!reference.loaded) return pairing;
    pairing.period = reference.samplePeriod;
    pairing.records = reference.maxRecordCount;
    pairing.offset = reference.offset;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (const ChannelRecord* partner = referencePartner(channels[i])) {
            // Both lists grow together; a channel without a partner is left out of both. If the
            // second of three has none, of holds 0 and 2.
            pairing.of.push_back(i);
            pairing.channels.push_back(*partner);
        }
    }
    return pairing;
}

Real referenceOffset() { return reference.loaded ? reference.offset : 0; }

RecordInForce ReferencePairing::clock() const { return RecordInForce(samplePeriod, period, records, offset); }

// Returns false as soon as progress asks to stop; results may then be partly filled and must not
// be taken as complete. Otherwise there is one result per pair, in the pairing's order.
bool compareStatistics(const ReferencePairing& pairing, std::span<const std::uint32_t> channels, RecordRange range,
                       std::vector<ComparedStatistics>& results, const Progress& progress) {
    const std::size_t pairs = pairing.channels.size();
    results.assign(pairs, ComparedStatistics{});
    std::vector<std::uint32_t> run;
    for (std::size_t of : pairing.of) run.push_back(channels[of]);
    RecordCursor cursor(std::span<const std::uint32_t>(run), range);
    RecordInForce clock = pairing.clock();
    // The reference's own statistics cover the part of it that belongs to the run's range, so that
    // both rows speak of the same stretch.
    const RecordRange within = clock.within(cursor.range());

    // The reference's own records first, then the run's with the
    // reference's in force: progress told for each in turn.
    std::vector<ChannelStatistics> own;
    if (!channelStatistics(std::span<const ChannelRecord>(pairing.channels), within, own, progress)) return false;
    for (std::size_t i = 0; i < pairs; ++i) {
        results[i].reference = own[i];
        results[i].referenceRange = within;
        results[i].difference.channel = run[i];
    }

    // From here the local name hides the global reference; its fields are fetched by pair index
    // and reference record.
    ReferenceRecords reference(pairing.channels);
    std::vector<FieldReader> readers(pairs);
    std::vector<ChannelSums> sums(pairs);
    while (cursor.next()) {
        for (std::int32_t k = cursor.first(); k <= cursor.last(); ++k) {
            const std::int32_t j = clock.atRecord(k);
            for (std::size_t i = 0; i < pairs; ++i) {
                const std::string_view record = cursor.record(i, k);
                // Goes on with the next pair, since another channel's file may be longer. Records
                // the run does not have are not counted at all.
                if (record.empty()) continue;
                ChannelStatistics& d = results[i].difference;
                ++d.records;
                const FieldNumber a = readers[i].read(channelField(record, channelTable[run[i]]));
                // Below 0 there is no reference record in force at this time. Such a record still
                // counts in records, but as one without a number, and so does a field that cannot
                // be read on either side.
                if (!a.number || j < 0) {
                    ++d.notNumbers;
                    continue;
                }
                const FieldNumber b = reference.field(i, j);
                if (!b.number) {
                    ++d.notNumbers;
                    continue;
                }
                // Filed under the run's record number k, which is why the table gives the
                // difference's times with recordTime().
                addDifference(sums[i], a, b, k);
            }
        }
        if (!cursor.tell(progress)) return false;
    }
    // The sums turn into statistics after the last block, not while records are still being added.
    for (std::size_t i = 0; i < pairs; ++i) finishStatistics(sums[i], results[i].difference);
    return true;
}

// The results must be in the order of the channels given to referencePairing(), because r is
// looked up in pairing.of. A channel with a partner gets three rows, one without gets its own row.
Outcome writeStatisticsTable(const std::vector<ChannelStatistics>& results, const ReferencePairing& pairing,
                             const std::vector<ComparedStatistics>& compared, const TextOut& out) {
    const RecordInForce clock = pairing.clock();
    RowWriter rows(RowWriter::Form::table, out, 2);
    rows.header(statisticsHeader());
    for (std::size_t r = 0; r < results.size(); ++r) {
        const ChannelStatistics& s = results[r];
        const std::string number = std::to_string(s.channel);
        const std::string name = titleAndUnit(channelTable[s.channel]);
        rows.row(statisticsRow(number, name, s, recordTime(s.minimumRecord), recordTime(s.maximumRecord)));
        const auto pair = std::find(pairing.of.begin(), pairing.of.end(), r);
        if (pair == pairing.of.end()) continue;
        // The place in pairing.of is the pair's index: with of holding 0 and 2, result 2 belongs
        // to compared[1].
        const auto i = static_cast<std::size_t>(pair - pairing.of.begin());
        const ChannelStatistics& ref = compared[i].reference;
        // Record numbers of the reference count in its own period and offset, so its times come
        // from the clock and not from recordTime().
        rows.row(statisticsRow(number, titleAndUnit(pairing.channels[i]) + " (ref)", ref,
                               clock.timeOf(ref.minimumRecord), clock.timeOf(ref.maximumRecord)));
        const ChannelStatistics& d = compared[i].difference;
        rows.row(statisticsRow(number, name + " (run - ref)", d, recordTime(d.minimumRecord),
                               recordTime(d.maximumRecord)));
    }
    return rows.finish();
}
