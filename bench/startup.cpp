// Whole-process start-up: torvane's help, a headless run of the example
// that only quits, and the programs that never open a window, against the
// floor of a program that does nothing (/bin/true) started the same way.
// Then headless runs that load, plot (AUTO, full span) and quit, over one
// file of 10^6 records of 8 columns: 8 channels and 512 channels of it.
// Limits: the help at most 3 ms, the headless run at most 4 ms; 512
// channels of one file at most 2 times 8 channels of it.
// Usage: bench_startup [rounds, default 21]
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/process.h"
#include "bench/rows.h"

using benchrows::runMs;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string bin = TORVANE_BIN_DIR;
    const std::string examples = std::string(TORVANE_SOURCE_DIR) + "/examples";
    char pattern[] = "/tmp/startupbench.XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) return 1;
    const std::string script = std::string(dir) + "/quit.scr";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("key Q\n", f);
        std::fclose(f);
    }
    const std::vector<std::string> headless = {"PC98_SCRIPT=" + script, "PC98_PRINTER=none"};
    benchrows::Table table("Start-up, whole processes", "ms");
    const std::size_t floor = table.add("/bin/true", [] { return runMs({"/bin/true"}, {}, nullptr, 0); });
    const std::size_t help = table.add("torvane (help)", [&] { return runMs({bin + "/torvane"}, {}, nullptr, 1); });
    const std::size_t quit = table.add("torvane FURNACE.CFG, headless, Q", [&] {
        return runMs({bin + "/torvane", "FURNACE.CFG"}, headless, examples.c_str(), 0);
    });
    table.add("mousechk", [&] { return runMs({bin + "/mousechk"}, {}, nullptr, 0); });
    table.add("devpath torvane.hlp", [&] {
        return runMs({bin + "/devpath", "TORVANE.HLP"}, {"PATH=C:" + bin}, nullptr, 0);
    });
    // One data file of 8 columns, and configurations of 8 and 512 channels
    // over it, a column each in turn.
    if (std::FILE* f = std::fopen((std::string(dir) + "/ONE.DAT").c_str(), "wb")) {
        for (long n = 0; n < 1000000; ++n) {
            for (int c = 0; c < 8; ++c)
                std::fprintf(f, "%4d", static_cast<int>(50 + 40 * std::sin((3.0 + c) * static_cast<double>(n) / 159155.0)));
            std::fputs("\r\n", f);
        }
        std::fclose(f);
    }
    for (const auto& [name, channels] : {std::pair{"EIGHT.CFG", 8}, std::pair{"MANY.CFG", 512}}) {
        if (std::FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb")) {
            std::fputs("Channels\r\nTIME\tsec\t0.5\r\n", f);
            for (int k = 0; k < channels; ++k) std::fprintf(f, "ONE.DAT/%d\tCH\tV\t0\t100\r\n", k % 8 + 1);
            std::fclose(f);
        }
    }
    const std::size_t eight = table.add("torvane, 8 channels of one file, AUTO plot, Q", [&] {
        return runMs({bin + "/torvane", "EIGHT.CFG"}, headless, dir, 0);
    });
    const std::size_t many = table.add("torvane, 512 channels of one file, AUTO plot, Q", [&] {
        return runMs({bin + "/torvane", "MANY.CFG"}, headless, dir, 0);
    });
    table.run(rounds);
    table.print(floor);
    benchrows::Limits limits;
    limits.check("torvane help, ms", table.median(help), 3);
    limits.check("torvane headless run that only quits, ms", table.median(quit), 4);
    limits.check("512 channels of one file / 8 channels of it", table.median(many) / table.median(eight), 2);
    std::printf("  (over the floor: help %.2f ms, headless %.2f ms)\n", table.median(help) - table.median(floor),
                table.median(quit) - table.median(floor));
    limits.summary();
    for (const char* name : {"quit.scr", "ONE.DAT", "EIGHT.CFG", "MANY.CFG"}) std::remove((std::string(dir) + "/" + name).c_str());
    rmdir(dir);
    return limits.held ? 0 : 1;
}
