// torvane-export over 8 channels of one file of 8 columns (82-byte records):
// the CSV at 10^3 .. N records, its speed in MB/s of data read (at least 300)
// and its peak memory (flat from 10^5 on, where it is made in parts side by
// side); then at N records, rows measured in turn,
// whole processes: the CSV to /dev/null against cat of the file's bytes (at
// most 3 times), the SVG chart against the MANU step 1 plot of the same
// channels (in this process; at most 1.5 times); --stats of all 8 and of 1
// channel over the N records against a plain read of the file's bytes (at
// most 1.5 times). With --pandas, also what a user would write instead,
// pandas read_fwf then to_csv, on the same file (torvane-export at least 20
// times faster); bench/export_pandas.sh installs pandas and runs this.
// With the recording as its own reference (every channel paired), --csv
// --ref and --stats --ref beside --csv and --stats (figures, no limit: the
// reference's fields are read one by one on one thread).
// Usage: bench_export [records, default 10000000] [--pandas] [--rounds N, default 5]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/plot_common.h"
#include "bench/rows.h"
#include "viewer/draw/screen.h"

// The exporter is measured as a child process: runProgram starts and times it, best keeps the
// fastest of several runs, and main turns the figures into speeds and ratios held against limits.
// main writes the configuration once and rewrites COLUMNS.DAT for each size, so the statistics,
// the plain read and the pandas comparison after the loop all work on the file the last size left
// behind. Each limit missed clears one flag, which decides the exit code.
extern char** environ;

namespace {

struct Run {
    double ms = 0;
    long peakKb = 0;
    int exitCode = -1;
};

// Runs a program with standard output to out, and its time and peak memory.
Run runProgram(const std::vector<std::string>& args, const std::string& out) {
    // The pointers borrow the strings of args, which outlive the spawn; the list must end in a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected, so error messages of the child still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run run;
    const double start = plotbench::nowMs();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a path to the program.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, so an earlier, larger run cannot raise the peak
    // reported here.
    if (wait4(pid, &status, 0, &usage) != pid) std::abort();
    run.ms = plotbench::nowMs() - start;
    run.peakKb = usage.ru_maxrss;
    // A run ended by a signal gives 128 plus its number, 137 for signal 9, so it never passes for
    // success.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Returns the whole record of the fastest run, so the peak memory is that run's and not the
// highest of them all. The first failed run ends the benchmark, since a time from it would mean
// nothing. repeats must be at least 1.
Run best(int repeats, const std::vector<std::string>& args, const std::string& out) {
    Run least;
    for (int k = 0; k < repeats; ++k) {
        const Run r = runProgram(args, out);
        if (r.exitCode != 0) {
            std::fprintf(stderr, "%s ended with %d\n", args[0].c_str(), r.exitCode);
            std::exit(1);
        }
        if (k == 0 || r.ms < least.ms) least = r;
    }
    return least;
}

// One pass over the file's bytes in 1 MiB reads.
double plainReadMs(const std::string& file) {
    std::vector<char> buffer(1 << 20);
    double least = 1e30;
    // The fastest of five passes is kept, with opening and closing counted in each.
    for (int k = 0; k < 5; ++k) {
        const double start = plotbench::nowMs();
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) std::abort();
        long total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
        ::close(fd);
        least = std::min(least, plotbench::nowMs() - start);
        // An empty file would leave nothing to compare with, and the result is a divisor in main.
        if (total == 0) std::abort();
    }
    return least;
}

// Channel c takes column c: the third line is COLUMNS.DAT/3, titled CH3, with limits 0 and 100.
void writeConfiguration(const std::string& path) {
    std::string text = "bench\r\nTIME\tsec\t0.001\r\n";
    for (int c = 1; c <= 8; ++c) text += "COLUMNS.DAT/" + std::to_string(c) + "\tCH" + std::to_string(c) + "\tV\t0\t100\r\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    long records = 10000000;
    bool pandas = false;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pandas") == 0) pandas = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else records = std::max(1000L, std::atol(argv[i]));
    }
    plotbench::Scratch scratch;
    const std::string program = std::string(TORVANE_BIN_DIR) + "/torvane-export";
    const std::string config = scratch.dir + "/BENCH.CFG";
    const std::string data = scratch.dir + "/COLUMNS.DAT";
    const std::string csv = scratch.dir + "/out.csv";
    writeConfiguration(config);
    if (chdir(scratch.dir.c_str()) != 0) std::abort();

    std::printf("torvane-export, 8 channels of one file of 8 columns of %%10.3f (82-byte records)\n");
    std::printf("%10s %10s %12s %10s %10s %12s %10s\n", "records", "MB", "CSV ms", "MB/s", "peak KB", "to file ms",
                "MB/s");
    bool within = true;
    long peakLeast = 0, peakMost = 0;
    double speed = 0;
    for (long n = 1000; n <= records; n *= 10) {
        plotbench::writeDataFile(data, n, 8, 10, 3);
        const double mb = static_cast<double>(n) * 82 / 1e6;
        const int repeats = n >= 10000000 ? 2 : 3;
        const Run toNull = best(repeats, {program, config}, "/dev/null");
        const Run toFile = best(repeats, {program, config, "--csv", csv}, "/dev/null");
        std::printf("%10ld %10.1f %12.1f %10.0f %10ld %12.1f %10.0f\n", n, mb, toNull.ms, mb / toNull.ms * 1000,
                    toNull.peakKb, toFile.ms, mb / toFile.ms * 1000);
        // From 10^5 records on the CSV is made in parts side by side, whose
        // buffers are the same whatever the length: flat from there.
        if (n >= 100000) {
            peakLeast = peakLeast == 0 ? toNull.peakKb : std::min(peakLeast, toNull.peakKb);
            peakMost = std::max(peakMost, std::max(toNull.peakKb, toFile.peakKb));
        }
        speed = mb / toNull.ms * 1000;
        if (n * 10 > records) break;
    }
    const bool fast = speed >= 300;
    const bool flat = peakMost <= peakLeast + 4096;
    std::printf("CSV at %.0f MB/s (at least 300: %s); peak memory %ld .. %ld KB (flat: %s)\n", speed,
                fast ? "yes" : "NO", peakLeast, peakMost, flat ? "yes" : "NO");
    within = fast && flat;

    // The floors: cat of the bytes for the CSV, the plot of every record
    // (MANU step 1) for the chart.
    benchrows::Table floors("8 channels, " + std::to_string(records) + " records (" +
                                std::to_string(records * 82 / 1000000) + " MB)",
                            "ms");
    const std::size_t cat = floors.add("cat of the file (whole process)", [&] {
        return runProgram({"/bin/cat", data}, "/dev/null").ms;
    });
    const std::size_t toCsv = floors.add("torvane-export --csv to /dev/null", [&] {
        return best(1, {program, config, "--csv"}, "/dev/null").ms;
    });
    const std::string svgFile = scratch.dir + "/out.svg";
    const std::size_t toSvg = floors.add("torvane-export --svg", [&] {
        return best(1, {program, config, "--svg", svgFile}, "/dev/null").ms;
    });
    plotbench::openHeadlessScreen(scratch);
    plotState.autoStep = 0;  // MANU, step 1
    const std::size_t manu = floors.add("MANU step 1 plot of the 8 channels (in this process)", [&] {
        plotbench::setChannels(data, 8, 8);
        const double start = plotbench::nowMs();
        plotChannels();
        return plotbench::nowMs() - start;
    });
    // The recording as its own reference: a column more a channel, the value
    // in force at each record's time; the reference's and the difference's
    // statistics beside the run's.
    const std::size_t toCsvRef = floors.add("torvane-export --csv --ref, the recording its own reference", [&] {
        return best(1, {program, config, "--ref", config, "--csv"}, "/dev/null").ms;
    });
    const std::size_t statsAlone = floors.add("torvane-export --stats", [&] {
        return best(1, {program, config, "--stats"}, "/dev/null").ms;
    });
    const std::size_t statsRef = floors.add("torvane-export --stats --ref, the same", [&] {
        return best(1, {program, config, "--ref", config, "--stats"}, "/dev/null").ms;
    });
    floors.run(rounds);
    floors.print(cat);
    benchrows::Limits limits;
    limits.check("--csv / cat of the file", floors.median(toCsv) / floors.median(cat), 3);
    limits.check("--svg / MANU step 1 plot", floors.median(toSvg) / floors.median(manu), 1.5);
    std::printf("  --csv --ref / --csv %.2f, --stats --ref / --stats %.2f\n",
                floors.median(toCsvRef) / floors.median(toCsv), floors.median(statsRef) / floors.median(statsAlone));
    within = within && limits.held;

    const double read = plainReadMs(data);
    const Run stats = best(3, {program, config, "--stats"}, "/dev/null");
    const double ratio = stats.ms / read;
    std::printf("\n--stats of 8 channels, %ld records: %.1f ms; a plain read of the bytes %.1f ms; ratio %.2f "
                "(at most 1.5: %s); peak %ld KB\n",
                records, stats.ms, read, ratio, ratio <= 1.5 ? "yes" : "NO", stats.peakKb);
    within = within && ratio <= 1.5;
    // One channel over the same records, as the viewer's statistics take it.
    const Run one = best(3, {program, config, "--stats", "--channels", "1"}, "/dev/null");
    std::printf("--stats of 1 channel of the file: %.1f ms; ratio %.2f (at most 1.5: %s)\n", one.ms, one.ms / read,
                one.ms / read <= 1.5 ? "yes" : "NO");
    within = within && one.ms / read <= 1.5;

    if (pandas) {
        const std::string script =
            "import pandas, sys\n"
            "frame = pandas.read_fwf(sys.argv[1], widths=[10] * 8, header=None)\n"
            "frame.to_csv(sys.argv[2], index=False)\n";
        const Run user = best(1, {"/usr/bin/python3", "-c", script, data, scratch.dir + "/pandas.csv"}, "/dev/null");
        const Run ours = best(2, {program, config, "--csv", csv}, "/dev/null");
        const double times = user.ms / ours.ms;
        std::printf("\npandas read_fwf + to_csv %.0f ms; torvane-export --csv %.0f ms: %.1f times faster (at least "
                    "20: %s)\n",
                    user.ms, ours.ms, times, times >= 20 ? "yes" : "NO");
        within = within && times >= 20;
    }
    std::printf("within the limits: %s\n", within ? "yes" : "NO");
    return within ? 0 : 1;
}
