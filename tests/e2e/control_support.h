// A small chart and headless runs of torvane for the start-up, command loop
// and replay tests.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace controltest {

// A configuration of two channels over one data file of 200 records.
inline void writeChart(const testsupport::TempDir& dir, const std::string& configName = "CHART.CFG") {
    testsupport::writeFile(dir.file(configName),
                           "Control test\r\nTIME\tsec\t0.5\r\n"
                           "T1.DAT\tTEMP\tdegC\t0\t100\r\n"
                           "T1.DAT/2\tPRESS\tkPa\t0\t50\r\n");
    std::string data;
    for (int i = 0; i < 200; ++i) {
        const int a = 10 + (i * 7) % 80;
        const int b = 5 + i / 5;
        char line[32];
        std::snprintf(line, sizeof line, "%6d%6d\r\n", a, b);
        data += line;
    }
    testsupport::writeFile(dir.file("T1.DAT"), data);
}

inline testsupport::RunResult runScript(const testsupport::TempDir& dir, const std::string& script,
                                        std::vector<std::string> args = {"CHART.CFG"},
                                        std::map<std::string, std::string> env = {}) {
    testsupport::writeFile(dir.file("run.scr"), script);
    env["PC98_SCRIPT"] = dir.file("run.scr");
    env.try_emplace("PC98_PRINTER", dir.file("printer.prn"));
    return testsupport::run("torvane", args, env, dir.path());
}

// Columns c .. c + n - 1 (from 1) of text row r (from 1) of a dump.
inline std::string cells(const std::vector<std::string>& dump, int row, int column, int count) {
    if (row < 1 || row > static_cast<int>(dump.size())) return "<no row>";
    const std::string& line = dump[static_cast<std::size_t>(row - 1)];
    if (static_cast<int>(line.size()) < column - 1 + count) return "<short row>";
    return line.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
}

// The page number the menu header shows ("<-  n ->" at row 4, column 72).
inline std::string menuHeader(const testsupport::TempDir& dir, const std::string& dumpName) {
    return cells(testsupport::readTextDump(dir.file(dumpName)), 4, 72, 8);
}

inline bool sameImage(const std::string& a, const std::string& b) {
    testsupport::Image x;
    testsupport::Image y;
    return testsupport::readPng(a, x) && testsupport::readPng(b, y) && x.width == y.width &&
           x.height == y.height && x.rgb == y.rgb;
}

}  // namespace controltest
