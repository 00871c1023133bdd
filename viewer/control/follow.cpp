#include "viewer/control/follow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/console/console.h"
#include "viewer/draw/screen.h"
#include "viewer/import/cache.h"
#include "viewer/import/opening.h"
#include "viewer/import/report.h"
#include "viewer/navigate/window.h"
#include "viewer/recording/config.h"
#include "viewer/recording/datafile.h"
#include "viewer/state/state.h"

namespace {

// The record count of each channel's file at the last look (indexed as the
// channel table).
std::vector<std::int32_t> knownRecordCounts;
std::vector<std::int32_t> countsNow;  // of the look going on

unsigned long long lastLookMs = 0;

const ViewerParts followParts(knownRecordCounts, countsNow, lastLookMs);

// Whether records lo .. hi - 1 lie in the records the window plots.
bool inWindow(std::int32_t lo, std::int32_t hi) {
    const Real first = std::round(viewWindow.viewStart / samplePeriod);
    const Real last = std::round(viewWindow.viewStop / samplePeriod);
    return last > first && static_cast<Real>(lo) <= last && static_cast<Real>(hi - 1) >= first;
}

}  // namespace

void startFollowing() {
    dataRecordCounts(knownRecordCounts);
    lastLookMs = clockMs();
}

void followRecording() {
    if (runOptions.followMode == 0) return;
    const unsigned long long now = clockMs();
    if (now - lastLookMs < followIntervalMs) return;
    lastLookMs = now;
    Report report(stderr);
    if (convertedRecording.open && followConverted(report) == CacheFollowResult::reimported) {
        reloadImportedChart();
        return;
    }
    checkRecordCounts();
}

void reloadImportedChart() {
    // The fields and limits may all have moved: the table is loaded anew,
    // and the window follows the end as with new records.
    const std::int32_t shown = maxRecordCount;
    releaseChannelTable();
    const ConfigurationStatus status = loadConfiguration(openedRecording.configFileName, ConfigurationSummary::none);
    if (status != ConfigurationStatus::loaded) return;
    setMaxRecordCount(shown);
    startFollowing();
    if (!checkRecordCounts()) replotChart();
}

bool checkRecordCounts() {
    if (knownRecordCounts.size() != static_cast<std::size_t>(channelCount) + 1) startFollowing();
    bool shows = false;
    std::int32_t longest = 0;
    dataRecordCounts(countsNow);
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        const std::int32_t count = countsNow[i];
        std::int32_t& known = knownRecordCounts[i];
        if (count != known && inWindow(std::min(count, known), std::max(count, known))) shows = true;
        known = count;
        longest = std::max(longest, count);
    }
    if (longest != maxRecordCount) {
        setMaxRecordCount(longest);
        if (followRecordingEnd(static_cast<Real>(longest) * samplePeriod)) shows = true;
    }
    if (shows) replotChart();
    return shows;
}
