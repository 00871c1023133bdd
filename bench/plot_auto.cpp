// AUTO step, full span (about 481 points a channel whatever the length).
// First 8 channels of one file of 8 columns (34-byte records) from 10^3 to
// 10^7 records, against a floor measured in the same run: the same reads
// at the same offsets without parsing (one pass over the file, as the
// plot's channels of one file share it), plus the drawing of as many
// points (the plot of a file of 481 records, one small read). Then the cost
// of channels: 1, 8 and 512 channels of one file, and 8 channels over 8
// files. Limits: each plot at most 1.3 times its floor; at most 15 us more
// a channel of one file; 8 channels over 8 files at most 1.5 times 8
// channels of one file.
// Usage: bench_plot_auto [largest power of ten, default 7] [rounds, default 11]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/plot_common.h"
#include "bench/rows.h"
#include "viewer/draw/screen.h"
#include "viewer/recording/datablock.h"

namespace {

using benchrows::nowMs;

// The records the plot reads of a file of n records in AUTO over the full
// span, read as it reads them (pieces of at most 1 MB), from each file.
double readsMs(const std::vector<std::string>& files, long n) {
    static std::vector<char> buffer(1024 * 1024 + 258);
    const std::int64_t step = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::llround(n / 480.0)));
    const std::int64_t points = (n - 1) / step + 1;
    const double start = nowMs();
    for (const std::string& file : files) {
        ChannelData data;
        ChannelRecord channel = channelTable[1];
        channel.fileName = file;
        if (openChannelData(channel, data) != n) std::abort();
        const std::int64_t perChunk = std::max<std::int64_t>(1, static_cast<std::int64_t>(buffer.size() - 258) /
                                                                    data.recordSize);
        for (std::int64_t done = 0; done < points;) {
            const std::int64_t take = std::min(perChunk, points - done);
            if (readChannelRecords(data, static_cast<std::int32_t>(done * step), static_cast<std::int32_t>(step),
                                   static_cast<std::int32_t>(take), buffer.data()) != take)
                std::abort();
            done += take;
        }
        closeChannelData(data);
    }
    return nowMs() - start;
}

double plotMs() {
    const double start = nowMs();
    plotChannels();
    return nowMs() - start;
}

long powerOfTen(int p) {
    long n = 1;
    for (int k = 0; k < p; ++k) n *= 10;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plotbench;
    const int largest = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    Scratch scratch;
    openHeadlessScreen(scratch);
    benchrows::Limits limits;

    // ---- The length of the recording ----
    const std::string small = scratch.dir + "/AUTO481.DAT";
    writeDataFile(small, 481, 8, 4, 0);
    std::vector<std::string> files;
    for (int p = 3; p <= largest; ++p) {
        files.push_back(scratch.dir + "/AUTO" + std::to_string(p) + ".DAT");
        writeDataFile(files.back(), powerOfTen(p), 8, 4, 0);
    }
    benchrows::Table lengths("AUTO full-span plot, 8 channels of one file of 8 columns (34-byte records)", "ms");
    const std::size_t drawing = lengths.add("plot of 481 records (the drawing)", [&] {
        setChannels(small, 8);
        return plotMs();
    });
    struct LengthRows {
        long records;
        std::size_t reads, plot;
    };
    std::vector<LengthRows> rows;
    for (int p = 3; p <= largest; ++p) {
        const std::string file = files[static_cast<std::size_t>(p - 3)];
        const long n = powerOfTen(p);
        const std::string tag = "10^" + std::to_string(p) + " records";
        const std::size_t reads = lengths.add("reads of the plot, " + tag, [file, n] {
            setChannels(file, 8);
            return readsMs({file}, n);
        });
        const std::size_t plot = lengths.add("plot, " + tag, [file] {
            setChannels(file, 8);
            return plotMs();
        });
        rows.push_back({n, reads, plot});
    }
    lengths.run(rounds);
    lengths.print(drawing);
    for (const LengthRows& r : rows) {
        const double floor = lengths.median(r.reads) + lengths.median(drawing);
        limits.check("plot / (its reads + the drawing), " + std::to_string(r.records) + " records",
                     lengths.median(r.plot) / floor, 1.3);
    }
    for (int p = 3; p <= largest; ++p)
        if (p != 6) std::remove(files[static_cast<std::size_t>(p - 3)].c_str());

    // ---- Channels and files, 10^6 records ----
    const long n = 1000000;
    const std::string one = files[3];
    std::vector<std::string> eight;
    for (int i = 1; i <= 8; ++i) {
        eight.push_back(scratch.dir + "/FILE" + std::to_string(i) + ".DAT");
        if (::link(one.c_str(), eight.back().c_str()) != 0) std::abort();
    }
    auto overEightFiles = [&] {
        setChannels(one, 8);
        for (std::size_t i = 1; i <= 8; ++i) channelTable[i].fileName = eight[i - 1];
    };
    benchrows::Table channels("AUTO full-span plot, channels and files, 10^6 records of 8 columns", "ms");
    const std::size_t oneChannel = channels.add("1 channel", [&] {
        setChannels(one, 1, 8);
        return plotMs();
    });
    const std::size_t eightOfOne = channels.add("8 channels of one file", [&] {
        setChannels(one, 8, 8);
        return plotMs();
    });
    const std::size_t many = channels.add("512 channels of one file", [&] {
        setChannels(one, 512, 8);
        return plotMs();
    });
    const std::size_t eightFiles = channels.add("8 channels over 8 files", [&] {
        overEightFiles();
        return plotMs();
    });
    const std::size_t readsOne = channels.add("reads of the plot, one file", [&] {
        setChannels(one, 8, 8);
        return readsMs({one}, n);
    });
    const std::size_t readsEight = channels.add("reads of the plot, 8 files", [&] {
        setChannels(one, 8, 8);
        return readsMs(eight, n);
    });
    channels.run(rounds);
    channels.print(oneChannel);
    limits.check("us more a channel of one file (512 against 1)",
                 1000 * (channels.median(many) - channels.median(oneChannel)) / 511, 15);
    limits.check("8 channels over 8 files / 8 channels of one file",
                 channels.median(eightFiles) / channels.median(eightOfOne), 1.5);
    std::printf("  (the reads alone: 8 files / one file %.2f; the 8-file plot / its reads + the drawing %.2f)\n",
                channels.median(readsEight) / channels.median(readsOne),
                channels.median(eightFiles) / (channels.median(readsEight) + lengths.median(drawing)));
    limits.summary();
    return limits.held ? 0 : 1;
}
