// Shared by the benchmarks: rows of a table measured in turn, round after
// round (the first row of a round moving on each time), so that a shared or
// warming machine weighs on every row alike; each row's median and range,
// and limits stated as ratios of medians to a row measured in the same run.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace benchrows {

inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
    std::string name;
    std::function<double()> measure;  // one sample, in the table's unit
    std::vector<double> samples;
    double median() const { return benchrows::median(samples); }
    double least() const { return samples.empty() ? 0 : *std::min_element(samples.begin(), samples.end()); }
    double most() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

class Table {
public:
    Table(std::string title, std::string unit) : title_(std::move(title)), unit_(std::move(unit)) {}

    // The row's index; measure gives one sample.
    std::size_t add(std::string name, std::function<double()> measure) {
        rows_.push_back({std::move(name), std::move(measure), {}});
        return rows_.size() - 1;
    }

    // One sample of every row unkept, then rounds of one sample each.
    void run(int rounds) {
        for (Row& r : rows_) r.measure();
        for (int k = 0; k < rounds; ++k)
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                Row& r = rows_[(i + static_cast<std::size_t>(k)) % rows_.size()];
                r.samples.push_back(r.measure());
            }
    }

    const Row& operator[](std::size_t i) const { return rows_[i]; }
    double median(std::size_t i) const { return rows_[i].median(); }

    // The rows, with each one's median over that of the floor row.
    void print(std::size_t floor) const {
        std::printf("\n%s\n", title_.c_str());
        std::size_t width = 4;
        for (const Row& r : rows_) width = std::max(width, r.name.size());
        std::printf("%-*s %12s %25s %10s\n", static_cast<int>(width), "", ("median " + unit_).c_str(),
                    ("least - most " + unit_).c_str(), "/ floor");
        for (const Row& r : rows_)
            std::printf("%-*s %12.3f %12.3f - %10.3f %10.2f\n", static_cast<int>(width), r.name.c_str(), r.median(),
                        r.least(), r.most(), r.median() / rows_[floor].median());
        std::printf("(%zu rounds, rows in turn; floor: %s)\n", rows_.empty() ? 0 : rows_[0].samples.size(),
                    rows_[floor].name.c_str());
    }

private:
    std::string title_;
    std::string unit_;
    std::vector<Row> rows_;
};

// Limits: "what: a / b = ratio (limit L): yes" lines, and whether all held.
struct Limits {
    bool held = true;
    bool check(const std::string& what, double ratio, double limit) {
        const bool ok = ratio <= limit;
        held = held && ok;
        std::printf("  %-58s %8.3f (limit %.2f): %s\n", what.c_str(), ratio, limit, ok ? "yes" : "NO");
        return ok;
    }
    void summary() const { std::printf("within the limits: %s\n", held ? "yes" : "NO"); }
};

}  // namespace benchrows
