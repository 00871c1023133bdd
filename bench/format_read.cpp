// The format readers on large files (made in /tmp at run time, removed at
// the end): 10^7 records of 8 channels from HDF5 (eight 1-D datasets of
// doubles; one matrix of 8 columns) and from a 16-bit 8-channel WAV, every
// channel read in blocks as an import reads them, against a plain read of
// the same file's bytes, and against that read with each sample copied out
// into its channel's block (what any reader must do at least); and the peak
// memory, which stays that of a block whatever the length. Then the whole
// import, torvane-import of the HDF5 file of datasets and of the WAV, against
// a plain read of the source's bytes plus the writing of as many bytes as
// the data files it makes (flushed to the disk, as the import does), and its
// peak memory at a tenth of the records and at all of them.
// Limits: each reader at most 2 times the samples copied out; each import at
// most 2 times its floor; its peak memory at most 1.5 times that of the
// tenth.
// Usage: bench_format_read [records, default 10000000 [rounds, default 3]]
#include <fcntl.h>
#include <hdf5.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/process.h"
#include "bench/rows.h"
#include "platform/formats/hdf5file.h"
#include "platform/formats/soundfile.h"

namespace {

constexpr int channels = 8;
constexpr std::size_t blockRecords = 65536;

double channelValue(std::size_t i, int c) { return static_cast<double>((i * (c + 3)) % 20011) * 0.125 - 1000; }

// The records as eight 1-D datasets ch1 .. ch8 in one file, and as one
// matrix of 8 columns in another.
void writeHdf5(const std::string& vectorsPath, const std::string& matrixPath, std::size_t records) {
    hid_t file = H5Fcreate(vectorsPath.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    hid_t matrixFile = H5Fcreate(matrixPath.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    std::vector<double> block(blockRecords * channels);
    const hsize_t columnsDims[2] = {records, channels};
    hid_t matrixSpace = H5Screate_simple(2, columnsDims, nullptr);
    hid_t matrix = H5Dcreate2(matrixFile, "matrix", H5T_NATIVE_DOUBLE, matrixSpace, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t vectorDims[1] = {records};
    hid_t vectorSpace = H5Screate_simple(1, vectorDims, nullptr);
    std::vector<hid_t> vectors;
    for (int c = 0; c < channels; ++c)
        vectors.push_back(H5Dcreate2(file, ("ch" + std::to_string(c + 1)).c_str(), H5T_NATIVE_DOUBLE, vectorSpace,
                                     H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    for (std::size_t at = 0; at < records; at += blockRecords) {
        const std::size_t n = std::min(blockRecords, records - at);
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) block[i * channels + c] = channelValue(at + i, c);
        const hsize_t start[2] = {at, 0}, count[2] = {n, channels};
        hid_t memory = H5Screate_simple(2, count, nullptr);
        H5Sselect_hyperslab(matrixSpace, H5S_SELECT_SET, start, nullptr, count, nullptr);
        H5Dwrite(matrix, H5T_NATIVE_DOUBLE, memory, matrixSpace, H5P_DEFAULT, block.data());
        H5Sclose(memory);
        std::vector<double> column(n);
        const hsize_t start1[1] = {at}, count1[1] = {n};
        hid_t memory1 = H5Screate_simple(1, count1, nullptr);
        H5Sselect_hyperslab(vectorSpace, H5S_SELECT_SET, start1, nullptr, count1, nullptr);
        for (int c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < n; ++i) column[i] = block[i * channels + c];
            H5Dwrite(vectors[c], H5T_NATIVE_DOUBLE, memory1, vectorSpace, H5P_DEFAULT, column.data());
        }
        H5Sclose(memory1);
    }
    for (hid_t v : vectors) H5Dclose(v);
    H5Dclose(matrix);
    H5Sclose(matrixSpace);
    H5Sclose(vectorSpace);
    H5Fclose(file);
    H5Fclose(matrixFile);
}

void put16(std::string& s, unsigned v) { s += static_cast<char>(v & 255), s += static_cast<char>(v >> 8 & 255); }
void put32(std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

void writeWave(const std::string& path, std::size_t records) {
    const std::uint32_t data = static_cast<std::uint32_t>(records * channels * 2);
    std::string head = "RIFF";
    put32(head, 36 + data);
    head += "WAVEfmt ";
    put32(head, 16);
    put16(head, 1);
    put16(head, channels);
    put32(head, 48000);
    put32(head, 48000 * channels * 2);
    put16(head, channels * 2);
    put16(head, 16);
    head += "data";
    put32(head, data);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(head.data(), 1, head.size(), f);
    std::vector<std::int16_t> block(blockRecords * channels);
    for (std::size_t at = 0; at < records; at += blockRecords) {
        const std::size_t n = std::min(blockRecords, records - at);
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                block[i * channels + c] = static_cast<std::int16_t>(((at + i) * (c + 7)) % 65536 - 32768);
        std::fwrite(block.data(), 2, n * channels, f);
    }
    std::fclose(f);
}

// Every byte of the file, in blocks of 1 MiB; their sum.
double plainRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    std::vector<unsigned char> buffer(1 << 20);
    unsigned long sum = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        for (ssize_t i = 0; i < n; i += 4096) sum += buffer[static_cast<std::size_t>(i)];
    ::close(fd);
    return static_cast<double>(sum);
}

// A plain read of the file's samples (its few bytes of header read as
// samples too), each copied out into its channel's block of T: the least a
// reader does.
template <typename Sample, typename T>
double plainCopy(const std::string& path, std::size_t stride) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    std::vector<Sample> buffer(blockRecords * stride);
    std::vector<T> out(blockRecords);
    double sum = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size() * sizeof(Sample))) > 0;) {
        const std::size_t records = static_cast<std::size_t>(n) / sizeof(Sample) / stride;
        for (std::size_t c = 0; c < stride && records > 0; ++c) {
            const Sample* p = buffer.data() + c;
            for (std::size_t i = 0; i < records; ++i, p += stride) out[i] = static_cast<T>(*p);
            sum += static_cast<double>(out[0]);
        }
    }
    ::close(fd);
    return sum;
}

// Every channel of the file, a block of records at a time as an import
// takes them; the values' sum.
template <typename T>
double readChannels(FormatFile& f, const std::vector<SeriesInfo>& series) {
    std::vector<T> block(blockRecords);
    double sum = 0;
    const std::uint64_t length = f.contents().length;
    for (std::uint64_t at = 0; at < length; at += blockRecords) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blockRecords, length - at));
        for (const SeriesInfo& s : series) {
            FormatStatus st;
            if constexpr (std::is_same_v<T, double>) st = f.readReals(s, at, std::span(block.data(), n));
            else st = f.readIntegers(s, at, std::span(block.data(), n));
            if (!st.ok()) {
                std::printf("%s\n", st.message.c_str());
                std::exit(1);
            }
            sum += static_cast<double>(block[0]) + static_cast<double>(block[n - 1]);
        }
    }
    return sum;
}

std::unique_ptr<FormatFile> openOrExit(const std::string& path, bool hdf5) {
    std::unique_ptr<FormatFile> f;
    const FormatStatus s = hdf5 ? openHdf5File(path, "", f) : openSoundFile(path, f);
    if (!s.ok()) {
        std::printf("%s\n", s.message.c_str());
        std::exit(1);
    }
    return f;
}

// Writes bytes to a new file in pieces of 1 MiB, flushed to the disk, and
// removes it again.
double plainWrite(const std::string& path, std::uint64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    std::vector<char> buffer(1 << 20, ' ');
    for (std::uint64_t done = 0; done < bytes;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes - done));
        if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) std::abort();
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
    std::remove(path.c_str());
    return 0;
}

// The bytes of the data files an import wrote into folder (all but the
// configuration).
std::uint64_t dataBytes(const std::string& folder) {
    std::uint64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() != ".CFG") total += e.file_size();
    return total;
}

void inChild(const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        work();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    char pattern[] = "/tmp/formatbench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return 1;
    const std::string dir = made;
    const std::string vectorsH5 = dir + "/vectors.h5", matrixH5 = dir + "/matrix.h5", wav = dir + "/rec.wav";
    const std::string tenthH5 = dir + "/tenth.h5", tenthWav = dir + "/tenth.wav";
    // Written by a child process, so that this one stays small: a program
    // started from it counts its peak memory in its own.
    inChild([&] {
        writeHdf5(vectorsH5, matrixH5, records);
        writeWave(wav, records);
        writeHdf5(tenthH5, dir + "/tenthmatrix.h5", records / 10);
        writeWave(tenthWav, records / 10);
    });
    const long writtenKb = peakKb();
    benchrows::Limits limits;

    // ---- The whole import ----
    const std::string bin = TORVANE_BIN_DIR;
    const std::string out = dir + "/out";
    std::filesystem::create_directories(out);
    auto importMs = [&bin, &out](const std::string& source) {
        return benchrows::runProcess({bin + "/torvane-import", source, "-o", out, "--force"}, {}, nullptr, 0);
    };
    benchrows::Table imports("torvane-import of " + std::to_string(records) + " records x 8 channels, whole process",
                             "ms");
    struct Import {
        std::string name, source, tenth;
        std::uint64_t written = 0;
        std::size_t floor = 0, run = 0;
    };
    std::vector<Import> runs = {{"HDF5, 8 datasets of doubles", vectorsH5, tenthH5}, {"WAV, 16 bits, 8 channels", wav, tenthWav}};
    for (Import& i : runs) {
        importMs(i.source);
        i.written = dataBytes(out);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
    }
    for (Import& i : runs) {
        i.floor = imports.add(i.name + ": plain read + writing its data files", [&i, &dir] {
            const double start = benchrows::nowMs();
            plainRead(i.source);
            plainWrite(dir + "/written", i.written);
            return benchrows::nowMs() - start;
        });
        i.run = imports.add(i.name + ": torvane-import", [&i, &importMs] { return importMs(i.source).ms; });
    }
    imports.run(rounds);
    imports.print(runs.front().floor);
    for (const Import& i : runs) {
        std::printf("  %s: %llu MB read, %llu MB of data files written\n", i.name.c_str(),
                    static_cast<unsigned long long>(std::filesystem::file_size(i.source) >> 20),
                    static_cast<unsigned long long>(i.written >> 20));
        limits.check(i.name + ": torvane-import / its floor", imports.median(i.run) / imports.median(i.floor), 2);
        const long tenthKb = importMs(i.tenth).peakKb, allKb = importMs(i.source).peakKb;
        std::printf("  %s: peak memory %ld KB at %zu records, %ld KB at %zu\n", i.name.c_str(), tenthKb, records / 10,
                    allKb, records);
        limits.check(i.name + ": peak memory, all / a tenth", static_cast<double>(allKb) / static_cast<double>(tenthKb),
                     1.5);
    }
    // ---- The readers ----

    auto vectors = openOrExit(vectorsH5, true);
    auto matrix = openOrExit(matrixH5, true);
    auto sound = openOrExit(wav, false);
    if (vectors->contents().channels.size() != channels || matrix->contents().channels.size() != channels ||
        sound->contents().channels.size() != channels) {
        std::printf("the files do not hold 8 channels each\n");
        return 1;
    }
    double sink = 0;
    auto timed = [&sink](auto body) {
        return [body, &sink] {
            const double start = benchrows::nowMs();
            sink += body();
            return benchrows::nowMs() - start;
        };
    };
    benchrows::Table table(std::to_string(records) + " records x 8 channels, read in blocks of " +
                               std::to_string(blockRecords),
                           "ms");
    struct Format {
        std::string name;
        std::size_t plain, copied, reader;
    };
    std::vector<Format> formats;
    auto add = [&](const std::string& name, const std::string& path, auto copy, auto read) {
        Format f{name, 0, 0, 0};
        f.plain = table.add(name + ": plain read", timed([path] { return plainRead(path); }));
        f.copied = table.add(name + ": plain read, samples copied out", timed(copy));
        f.reader = table.add(name + ": the reader", timed(read));
        formats.push_back(f);
    };
    add("HDF5, 8 datasets of doubles", vectorsH5, [&] { return plainCopy<double, double>(vectorsH5, 1); },
        [&] { return readChannels<double>(*vectors, vectors->contents().channels); });
    add("HDF5, a matrix of 8 columns", matrixH5, [&] { return plainCopy<double, double>(matrixH5, channels); },
        [&] { return readChannels<double>(*matrix, matrix->contents().channels); });
    add("WAV, 16 bits, 8 channels", wav, [&] { return plainCopy<std::int16_t, std::int64_t>(wav, channels); },
        [&] { return readChannels<std::int64_t>(*sound, sound->contents().channels); });
    table.run(rounds);
    table.print(formats.front().plain);
    for (const Format& f : formats) {
        std::printf("%s: the reader / plain read %.2f\n", f.name.c_str(),
                    table.median(f.reader) / table.median(f.plain));
        limits.check(f.name + ": the reader / samples copied out", table.median(f.reader) / table.median(f.copied), 2);
    }
    const long readKb = peakKb() - writtenKb;
    std::printf("peak memory grown while reading: %ld KB (the files: %lld, %lld and %lld MB)\n",
                readKb > 0 ? readKb : 0, static_cast<long long>(std::filesystem::file_size(vectorsH5) >> 20),
                static_cast<long long>(std::filesystem::file_size(matrixH5) >> 20),
                static_cast<long long>(std::filesystem::file_size(wav) >> 20));

    limits.summary();
    if (sink == 0.5) std::printf(" ");  // so that no reading is left out
    vectors.reset();
    matrix.reset();
    sound.reset();
    std::filesystem::remove_all(dir);
    return limits.held ? 0 : 1;
}
