/*
 * Turns computed statistics into rows of text without drawing them. statisticsBoxRows builds the
 * run's part and, when a reference is paired, the reference's and the difference's through the
 * same helper, so each part has a head and three rows below it. The result is 4 or 12 rows.
 */
#include "viewer/draw/statsrows.h"

#include "viewer/dataout/times.h"
#include "viewer/draw/scales.h"
#include "viewer/draw/text.h"

namespace {

std::string number(Real value, FormatKind kind) { return formatValueText(value, kind); }

// The figures' rows: minimum and mean, maximum and RMS, peak to peak and
// standard deviation, the extremes at the times given.
void figureRows(const ChannelStatistics& st, FormatKind kind, Real minimumTime, Real maximumTime,
                std::vector<std::string>& rows) {
    // Means of whole numbers are seldom whole: at least two decimals.
    const FormatKind meanKind = kind == kindInteger ? kindFixed : kind;
    const FormatKind timeKind = viewWindow.timeFormatKind;
    rows.push_back("MINIMUM  " + number(st.minimum, kind) + " AT " + number(minimumTime, timeKind) +
                   "   MEAN    " + number(st.mean, meanKind));
    rows.push_back("MAXIMUM  " + number(st.maximum, kind) + " AT " + number(maximumTime, timeKind) +
                   "   RMS     " + number(st.rms, meanKind));
    // The blanks stand for the 4 characters of AT with its spaces and a time of valueWidth, so STD
    // DEV lines up under MEAN and RMS.
    rows.push_back("P-P      " + number(st.peakToPeak, kind) + std::string(4 + valueWidth, ' ') + "   STD DEV " +
                   number(st.standardDeviation, meanKind));
}

// A part of the box: its first row, then the figures (or that there are
// none), four rows in all.
void statisticsPart(std::string first, const ChannelStatistics& st, FormatKind kind, Real minimumTime,
                    Real maximumTime, const std::string& without, std::vector<std::string>& rows) {
    if (st.notNumbers > 0) first += "   " + without + " " + std::to_string(st.notNumbers);
    rows.push_back(first);
    // Three more rows in either case: without numbers the message is followed by two empty rows,
    // so the next part keeps its place.
    const std::size_t end = rows.size() + 3;
    if (st.numbers() == 0) rows.push_back("NO NUMBER TO COUNT");
    else figureRows(st, kind, minimumTime, maximumTime, rows);
    rows.resize(end);
}

}  // namespace

std::vector<std::string> statisticsBoxRows(const ChannelStatistics& st, FormatKind kind, const ReferencePairing* pairing,
                                        const ComparedStatistics* compared) {
    std::vector<std::string> rows;
    statisticsPart("RECORDS  " + rightAligned(std::to_string(st.records), valueWidth), st, kind,
                   recordTime(st.minimumRecord), recordTime(st.maximumRecord), "NOT A NUMBER", rows);
    if (pairing == nullptr || pairing->empty()) return rows;
    const ChannelRecord& partner = pairing->channels[0];
    const RecordInForce clock = pairing->clock();
    // From here on compared is read, so it must be given whenever the pairing is not empty; it may
    // be null otherwise.
    const ChannelStatistics& ref = compared->reference;
    statisticsPart("REFERENCE " + padded(partner.verticalTitle, 8) + " RECORDS " +
                       rightAligned(std::to_string(ref.records), valueWidth),
                   ref, partner.formatKind, clock.timeOf(ref.minimumRecord), clock.timeOf(ref.maximumRecord),
                   "NOT A NUMBER", rows);
    const ChannelStatistics& d = compared->difference;
    // Padding to 18 columns matches REFERENCE, its blank and the 8 columns of the title, which
    // puts RECORDS at the same place in both heads.
    statisticsPart(padded("RUN - REF", 18) + " RECORDS " + rightAligned(std::to_string(d.records), valueWidth), d,
                   kind, recordTime(d.minimumRecord), recordTime(d.maximumRecord), "NO DIFFERENCE", rows);
    return rows;
}
