// torvane-import of large CSV recordings (made in /tmp at run time, removed
// at the end): a whole run (both readings, the writes, the disk flush)
// beside cat of the same bytes, and its peak memory, at two sizes to show
// the memory flat (limits: the large one within 5 times cat); then
// the whole headless run of torvane to the first chart of a 10^7-row import
// beside a native recording of the same records written by another program,
// and of torvane given the CSV itself: its first opening imports it into the
// cache, every later one reuses the cache (its files are not written again).
// Between them the peak memory of an 83 MB text of 1,024 wide columns, a
// data file for each, read by several threads: about that of 8 columns.
// Usage: bench_csv_import [megabytes of the large CSV, default 1100]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/rows.h"

namespace {

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Run {
    int code = -1;
    double seconds = 0;
    long peakKb = 0;
};

// Runs a program of the build with its output to /dev/null.
Run runProgram(const std::vector<std::string>& args, const std::string& workDir, const std::string& script = "") {
    Run r;
    std::fflush(stdout);
    const double start = nowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(126);
        if (!script.empty()) setenv("PC98_SCRIPT", script.c_str(), 1);
        setenv("PC98_PRINTER", "none", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = nowSeconds() - start;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakKb = usage.ru_maxrss;
    return r;
}

// Appends v / 10^decimals as text.
char* putFixed(char* p, long v, int decimals) {
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 || n <= decimals);
    while (n > decimals) *p++ = digits[--n];
    if (decimals > 0) *p++ = '.';
    while (n > 0) *p++ = digits[--n];
    return p;
}

// A CSV of rows rows, or of as many as fit in maxBytes: a time in ms steps
// and 7 channels (waves and noise) with three decimals. Also, when native
// is given, the same values as a fixed-width data file in fields of 10
// characters. Gives the rows written.
long writeRecording(const std::string& csv, long rows, long maxBytes, const std::string& native = "") {
    FILE* out = std::fopen(csv.c_str(), "wb");
    FILE* dat = native.empty() ? nullptr : std::fopen(native.c_str(), "wb");
    if (!out || (!native.empty() && !dat)) std::abort();
    std::fputs("time [s],T1 [degC],T2 [degC],T3 [degC],P [kPa],F [l/min],O2 [%],V [V]\n", out);
    std::vector<char> line(256), record(256);
    unsigned seed = 12345;
    long bytes = 0;
    long i = 0;
    for (; i < rows && bytes < maxBytes; ++i) {
        char* p = putFixed(line.data(), i, 3);
        char* q = record.data();
        for (int c = 0; c < 7; ++c) {
            seed = seed * 1103515245u + 12345u;
            const long wave = static_cast<long>(((i / 1000 + c * 37) % 400) * 250);
            const long value = wave + static_cast<long>((seed >> 8) % 2000) - 1000 - 50000;
            *p++ = ',';
            p = putFixed(p, value, 3);
            if (dat) {
                char field[24];
                const int len = static_cast<int>(putFixed(field, value, 3) - field);
                q += std::snprintf(q, 12, "%*.*s", 10, len, field);
            }
        }
        *p++ = '\n';
        std::fwrite(line.data(), 1, static_cast<std::size_t>(p - line.data()), out);
        bytes += p - line.data();
        if (dat) {
            *q++ = '\r';
            *q++ = '\n';
            std::fwrite(record.data(), 1, static_cast<std::size_t>(q - record.data()), dat);
        }
    }
    std::fclose(out);
    if (dat) std::fclose(dat);
    return i;
}

// An 83 MB text of 1,024 columns of 130-digit numbers (a data file for each
// column).
void writeWideText(const std::string& csv) {
    FILE* out = std::fopen(csv.c_str(), "wb");
    if (!out) std::abort();
    std::string line;
    for (int c = 0; c < 1024; ++c) line += (c ? ",c" : "c") + std::to_string(c);
    line += '\n';
    std::fputs(line.c_str(), out);
    unsigned seed = 99;
    for (long bytes = 0; bytes < 83000000;) {
        line.clear();
        for (int c = 0; c < 1024; ++c) {
            if (c) line += ',';
            for (int k = 0; k < 130; ++k) {
                seed = seed * 1103515245u + 12345u;
                line += static_cast<char>('0' + (seed >> 16) % 10);
                if (k == 0) line += '.';
            }
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
        bytes += static_cast<long>(line.size());
    }
    std::fclose(out);
}

long fileBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// A file's inode and modification time: the same after a run that did not
// write it.
std::string fileStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_ino) + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1100;
    char pattern[] = "/tmp/csvbench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 1;
    const std::string dir = made;
    const std::string import = std::string(TORVANE_BIN_DIR) + "/torvane-import";
    const std::string torvane = std::string(TORVANE_BIN_DIR) + "/torvane";
    bool ok = true;

    // Each size: cat of the CSV's bytes, the floor, and the whole import
    // run in turn; the large one within 5 times cat, its peak memory that of
    // the small one.
    long smallPeak = 0, largePeak = 0;
    benchrows::Limits limits;
    for (const long mb : {megabytes / 10, megabytes}) {
        const std::string name = "rec" + std::to_string(mb);
        const std::string csv = dir + "/" + name + ".csv";
        const long rows = writeRecording(csv, 1L << 40, mb * 1000000);
        const double bytes = static_cast<double>(fileBytes(csv));
        long peak = 0;
        bool failed = false;
        benchrows::Table table("torvane-import of a CSV of 8 columns (a time, 7 channels): " +
                                   std::to_string(std::lround(bytes / 1e6)) + " MB, " + std::to_string(rows) +
                                   " rows, whole runs",
                               "s");
        const std::size_t floor = table.add("cat of its bytes", [&] { return runProgram({"/bin/cat", csv}, dir).seconds; });
        const std::size_t imported = table.add("torvane-import", [&] {
            std::error_code ec;
            std::filesystem::remove(dir + "/" + name + ".CFG", ec);
            std::filesystem::remove(dir + "/" + name + ".DAT", ec);
            const Run r = runProgram({import, csv}, dir);
            failed = failed || r.code != 0;
            peak = std::max(peak, r.peakKb);
            return r.seconds;
        });
        table.run(3);
        if (failed) {
            std::printf("torvane-import failed\n");
            return 1;
        }
        table.print(floor);
        std::printf("  torvane-import %.1f MB/s, peak %ld KB\n", bytes / 1e6 / table.median(imported), peak);
        if (mb == megabytes) {
            largePeak = peak;
            limits.check("torvane-import / cat of the CSV", table.median(imported) / table.median(floor), 5);
        } else {
            smallPeak = peak;
        }
        std::system(("rm -f '" + dir + "'/rec*").c_str());
    }
    const bool flat = largePeak <= smallPeak * 1.5 + 4096;
    std::printf("  peak memory %ld KB at %ld MB, %ld KB at %ld MB (limit 1.5 times + 4 MB, flat): %s\n", largePeak,
                megabytes, smallPeak, megabytes / 10, flat ? "yes" : "NO, IT GROWS");
    ok = ok && limits.held && flat;

    {
        const std::string wide = dir + "/wide.csv";
        writeWideText(wide);
        const Run r = runProgram({import, wide}, dir);
        if (r.code != 0) {
            std::printf("torvane-import of the wide text failed: exit code %d\n", r.code);
            return 1;
        }
        const bool bounded = r.peakKb <= largePeak * 1.5 + 16384;
        std::printf("\n1,024 columns of 130-digit numbers, 1,024 data files: %.0f MB in %.2f s, peak %ld KB "
                    "(limit %.0f KB, as 8 columns): %s\n",
                    static_cast<double>(fileBytes(wide)) / 1e6, r.seconds, r.peakKb, largePeak * 1.5 + 16384,
                    bounded ? "ok" : "GROWS WITH THE FILES");
        ok = ok && bounded;
        std::system(("rm -f '" + dir + "'/wide*").c_str());
    }

    // The first chart: a headless run that shows the chart and quits.
    const long rows = 10000000;
    const std::string csv = dir + "/big.csv";
    writeRecording(csv, rows, 1L << 40, dir + "/NATIVE.DAT");
    const Run imported = runProgram({import, csv}, dir);
    if (imported.code != 0) return 1;
    // The native configuration takes the imported one's titles and limits,
    // so that both charts draw the same dots.
    std::string native = "Native\r\ntime\ts\t0.001\r\n";
    {
        FILE* in = std::fopen((dir + "/big.CFG").c_str(), "rb");
        if (!in) return 1;
        char line[512];
        int n = 0;
        while (std::fgets(line, sizeof line, in))
            if (++n > 2) {
                const std::string text = line;
                const std::size_t tab = text.find('\t');
                native += "NATIVE.DAT/" + std::to_string(n - 2) + text.substr(tab);
            }
        std::fclose(in);
    }
    FILE* cfg = std::fopen((dir + "/NATIVE.CFG").c_str(), "wb");
    std::fputs(native.c_str(), cfg);
    std::fclose(cfg);
    const std::string script = dir + "/quit.scr";
    FILE* s = std::fopen(script.c_str(), "wb");
    std::fputs("mouse 320 200\nkey Q\nmouse 320 200\n", s);
    std::fclose(s);
    // torvane big.csv: the first run imports into the cache.
    const std::string cache = dir + "/cache";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const Run firstOpen = runProgram({torvane, "big.csv"}, dir, script);
    if (firstOpen.code != 0) {
        std::printf("torvane big.csv failed: exit code %d\n", firstOpen.code);
        return 1;
    }
    std::string cachedData;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cache + "/torvane", ec))
        cachedData = (entry.path() / "big.DAT").string();
    const std::string stampBefore = fileStamp(cachedData);

    std::vector<double> importedRuns, nativeRuns, csvRuns;
    for (int k = 0; k < 7; ++k) {  // alternated, so all see the same machine
        importedRuns.push_back(runProgram({torvane, "big.CFG"}, dir, script).seconds * 1000);
        nativeRuns.push_back(runProgram({torvane, "NATIVE.CFG"}, dir, script).seconds * 1000);
        csvRuns.push_back(runProgram({torvane, "big.csv"}, dir, script).seconds * 1000);
    }
    const double a = median(importedRuns), b = median(nativeRuns), c = median(csvRuns);
    std::printf("\nfirst chart of 10^7 rows, whole headless run (median of 7, alternated)\n");
    std::printf("  import of the %.0f MB CSV: %.2f s\n", static_cast<double>(fileBytes(csv)) / 1e6, imported.seconds);
    std::printf("  imported recording (%ld-byte records): %8.2f ms\n", fileBytes(dir + "/big.DAT") / rows, a);
    std::printf("  native recording   (%ld-byte records): %8.2f ms\n", fileBytes(dir + "/NATIVE.DAT") / rows, b);
    std::printf("  torvane big.csv, first (imports):     %8.2f ms\n", firstOpen.seconds * 1000);
    std::printf("  torvane big.csv, again (cache reused): %8.2f ms\n", c);
    const bool same = a <= b * 1.2;
    std::printf("  imported / native %.2f (limit 1.2): %s\n", a / b, same ? "ok" : "SLOWER");
    const bool reopened = c <= b * 1.2;
    std::printf("  torvane big.csv again / native %.2f (limit 1.2): %s\n", c / b, reopened ? "ok" : "SLOWER");
    const bool reused = !cachedData.empty() && fileStamp(cachedData) == stampBefore;
    std::printf("  cached data file unchanged by the 7 reopenings (%s): %s\n", stampBefore.c_str(),
                reused ? "ok, no import" : "IMPORTED AGAIN");
    ok = ok && same && reopened && reused;

    std::system(("rm -rf '" + dir + "'").c_str());
    std::printf("within the limits: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
