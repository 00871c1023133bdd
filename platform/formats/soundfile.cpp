/*
 * Reads a sound file through libsndfile and hands out each audio channel as a separate series of
 * integers or doubles. Opening first compares a WAVE file's announced data size with the bytes
 * held, then lets the library parse the header and derives the series' type, range and period from
 * it. A read decodes whole frames, all channels together, into one cached block and then picks out
 * the channel asked for, so reading every channel over the same range decodes it once. The object
 * also tracks the library's frame position and how much of its log has been looked at, so reads
 * change shared state even when they fail.
 */
#include "platform/formats/soundfile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace {

// Lets the unique_ptr own the library's handle: it is closed when the SoundFile goes, also when
// open fails after sf_open succeeded.
struct SoundCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using Sound = std::unique_ptr<SNDFILE, SoundCloser>;

// Closes the file on each of the early returns of waveDataChunk.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A RIFF WAVE file's data chunk, as its header gives it against what the
// file holds; nothing for another file or one without a data chunk.
struct DataChunk {
    std::uint64_t announced = 0;
    std::uint64_t held = 0;
};

// Walks the chunk list by hand, reading only the tags and sizes. An empty result also covers a
// file that cannot be opened or is too short for the header; open then skips the length check and
// leaves the verdict to the library.
std::optional<DataChunk> waveDataChunk(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    unsigned char head[12];
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    // RIFX is the big-endian form of RIFF, so its chunk sizes have their bytes in the opposite
    // order.
    const bool big = std::memcmp(head, "RIFX", 4) == 0;
    if (!big && std::memcmp(head, "RIFF", 4) != 0) return std::nullopt;
    if (fseeko(f.get(), 0, SEEK_END) != 0) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(ftello(f.get()));
    // The first chunk starts after the 12 header bytes. The position is 64 bits wide, so adding
    // 32-bit chunk sizes does not wrap, and the limit on chunks bounds the walk through a file of
    // tiny ones.
    std::uint64_t at = 12;
    for (int chunk = 0; chunk < 4096 && at + 8 <= size; ++chunk) {
        unsigned char tag[8];
        if (fseeko(f.get(), static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(tag, 1, 8, f.get()) != 8) break;
        const std::uint32_t bytes = big ? (std::uint32_t{tag[4]} << 24 | std::uint32_t{tag[5]} << 16 |
                                           std::uint32_t{tag[6]} << 8 | tag[7])
                                        : (std::uint32_t{tag[7]} << 24 | std::uint32_t{tag[6]} << 16 |
                                           std::uint32_t{tag[5]} << 8 | tag[4]);
        // The loop condition has made sure that at + 8 is within the file, so the subtraction
        // cannot wrap. With one 16-byte chunk before it, the data chunk's tag is at 12 + 8 + 16 =
        // 36, and a file of 1044 bytes holds 1000 bytes of data.
        if (std::memcmp(tag, "data", 4) == 0) return DataChunk{bytes, size - at - 8};
        // Chunks are padded to an even length that their size leaves out: one of 5 bytes takes 8 +
        // 5 + 1 = 14. Without the last term the walk would lose the tags after an odd chunk.
        at += 8 + std::uint64_t{bytes} + (bytes & 1);
    }
    return std::nullopt;
}

// How the samples of a subformat are read and what range they have.
void describeSamples(int format, SeriesInfo& s) {
    // Starts from signed integers; the cases below change only what differs. The width set here
    // later decides which library call reads the samples and how far they are shifted.
    s.fullScale = true;
    s.kind = SampleKind::integer;
    s.isSigned = true;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8: s.bits = 8; break;
    case SF_FORMAT_PCM_U8: s.bits = 8, s.isSigned = false; break;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24: s.bits = 24; break;
    case SF_FORMAT_ALAC_20: s.bits = 20; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32: s.bits = 32; break;
    // These are all taken as 16 bits, 12-bit DWVW included, so copyChannel shifts by 0 and passes
    // on the library's short samples unchanged.
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16: s.bits = 16; break;
    case SF_FORMAT_DOUBLE:
        s.kind = SampleKind::floating;
        s.bits = 64;
        break;
    default:  // float, and the lossy codings, decoded to floating samples
        s.kind = SampleKind::floating;
        s.bits = 32;
        break;
    }
    if (s.kind == SampleKind::floating) s.lowest = -1, s.highest = 1;
    else integerRange(s.bits, s.isSigned, s.lowest, s.highest);
}

// The decoder's complaint in words.
std::string decoderWords(const std::string& line) {
    // The names are looked for anywhere in the log line; a line with none of them is passed on as
    // it stands.
    if (line.find("LOST_SYNC") != std::string::npos) return "the stream loses its sync";
    if (line.find("BAD_HEADER") != std::string::npos) return "a frame's header is damaged";
    if (line.find("FRAME_CRC_MISMATCH") != std::string::npos) return "a frame's check sum does not match";
    return line;
}

// Keeps one block of decoded frames for all channels; the cache, the position and the log mark
// change together in readFrames.
class SoundFile final : public FormatFile {
public:
    FormatStatus open(const std::string& path);
    FormatStatus readReals(const SeriesInfo& series, std::uint64_t first, std::span<double> out) override {
        return read(series, first, out);
    }
    FormatStatus readIntegers(const SeriesInfo& series, std::uint64_t first, std::span<std::int64_t> out) override {
        // Only this direction is refused: readReals on an integer series is allowed and converts
        // the integers to double.
        if (series.kind != SampleKind::integer)
            return formatFailure(FormatFailure::library, path_, series.name + " holds no integers");
        return read(series, first, out);
    }

private:
    template <typename T>
    FormatStatus read(const SeriesInfo& series, std::uint64_t first, std::span<T> out);
    FormatStatus readFrames(std::uint64_t first, std::size_t count, bool integers);
    std::string decoderError();  // the decoder's first complaint since the last look
    // Whether the samples come as 16 bits (the library's short samples).
    bool shortSamples() const { return contents_.channels.front().bits <= 16; }
    template <typename Sample, typename T>
    void copyChannel(const std::vector<Sample>& frames, std::size_t from, int bits, bool isSigned,
                     std::span<T> out) const;

    Sound sound_;
    SF_INFO info_{};
    int channels_ = 0;
    // The frames read last, every channel's samples in turn.
    bool blockIntegers_ = false;
    // The block covers frames blockFirst_ up to, not including, blockFirst_ + blockFrames_; a
    // count of 0 means that no block is valid.
    std::uint64_t blockFirst_ = 0;
    std::size_t blockFrames_ = 0;
    std::vector<short> shortFrames_;  // samples of up to 16 bits
    std::vector<int> integerFrames_;  // wider ones
    std::vector<double> realFrames_;
    std::uint64_t position_ = 0;  // the next frame the library reads
    std::size_t logSeen_ = 0;     // the log's bytes looked at
};

FormatStatus SoundFile::open(const std::string& path) {
    path_ = path;
    if (FormatStatus s = checkReadableFile(path); !s.ok()) return s;
    // Done before the library opens the file, so that a short file is reported with both byte
    // counts. A size with all 32 bits set is not compared, and more bytes than announced are
    // accepted.
    if (const auto data = waveDataChunk(path); data && data->announced != 0xFFFFFFFF && data->announced > data->held)
        return formatFailure(FormatFailure::truncated, path,
                             "its header announces " + std::to_string(data->announced) + " bytes of samples, " +
                                 std::to_string(data->held) + " are there");
    sound_.reset(sf_open(path.c_str(), SFM_READ, &info_));
    if (!sound_) return formatFailure(FormatFailure::notFormat, path, std::string("not a sound file (") +
                                                                          sf_strerror(nullptr) + ")");
    // The code below relies on this: it divides by the rate, converts the frame count to unsigned,
    // and shortSamples takes the first channel.
    if (info_.channels <= 0 || info_.samplerate <= 0 || info_.frames < 0)
        return formatFailure(FormatFailure::damaged, path, "no channels or no sample rate in its header");
    channels_ = info_.channels;
    contents_.length = static_cast<std::uint64_t>(info_.frames);
    contents_.period = 1.0 / info_.samplerate;
    contents_.periodSource = "sample rate " + std::to_string(info_.samplerate) + " Hz";
    contents_.timeUnit = "s";
    for (int c = 0; c < channels_; ++c) {
        SeriesInfo s;
        s.name = "ch" + std::to_string(c + 1);
        describeSamples(info_.format, s);
        // Slots count from 0 and names from 1, so ch1 has slot 0.
        s.slot = c;
        contents_.channels.push_back(std::move(s));
    }
    char log[16384];
    // What the log holds after opening counts as seen, so that remarks on the header are not
    // blamed on the first read.
    logSeen_ = static_cast<std::size_t>(std::max(0, sf_command(sound_.get(), SFC_GET_LOG_INFO, log, sizeof log)));
    return {};
}

// Looks only at what the log gained since the last call, then moves the mark past it, whether or
// not it held an error. If the log grew from 300 to 360 bytes, the last 60 are searched, and the
// first line with ERROR in it is the result.
std::string SoundFile::decoderError() {
    char log[16384] = "";
    const int n = sf_command(sound_.get(), SFC_GET_LOG_INFO, log, sizeof log);
    if (n <= 0 || static_cast<std::size_t>(n) <= logSeen_) return {};
    const std::string added(log + logSeen_, static_cast<std::size_t>(n) - logSeen_);
    logSeen_ = static_cast<std::size_t>(n);
    const auto at = added.find("ERROR");
    if (at == std::string::npos) return {};
    // Without a line end, find gives npos and substr stops at the end of the text.
    return decoderWords(added.substr(at, added.find('\n', at) - at));
}

FormatStatus SoundFile::readFrames(std::uint64_t first, std::size_t count, bool integers) {
    // Drops the old block first: the buffers are about to be overwritten, and after a failure a
    // later read must not take them for valid frames.
    blockFrames_ = 0;
    // A read that continues where the last one ended needs no seek.
    if (position_ != first) {
        if (sf_seek(sound_.get(), static_cast<sf_count_t>(first), SEEK_SET) < 0)
            return formatFailure(FormatFailure::damaged, path_,
                                 "no frame " + std::to_string(first) + " (" + sf_strerror(sound_.get()) + ")");
        position_ = first;
    }
    const std::size_t values = count * static_cast<std::size_t>(channels_);
    sf_count_t got = 0;
    if (integers && shortSamples()) {
        shortFrames_.resize(values);
        got = sf_readf_short(sound_.get(), shortFrames_.data(), static_cast<sf_count_t>(count));
    } else if (integers) {
        integerFrames_.resize(values);
        got = sf_readf_int(sound_.get(), integerFrames_.data(), static_cast<sf_count_t>(count));
    } else {
        realFrames_.resize(values);
        got = sf_readf_double(sound_.get(), realFrames_.data(), static_cast<sf_count_t>(count));
    }
    // Counts the frames really delivered, also on a short read, so the next call knows whether it
    // must seek.
    position_ += static_cast<std::uint64_t>(std::max<sf_count_t>(got, 0));
    // Fetched before the count is judged, on success as well, so that a complaint belongs to the
    // read that caused it.
    const std::string complaint = decoderError();
    if (got != static_cast<sf_count_t>(count)) {
        // A stream that says its length first (FLAC) and stops short: cut
        // or damaged, which the decoder cannot tell apart.
        const std::string missing =
            "the frames from " + std::to_string(first + static_cast<std::uint64_t>(std::max<sf_count_t>(got, 0))) +
            " of the " + std::to_string(contents_.length) + " its header announces";
        if (!complaint.empty())
            return formatFailure(FormatFailure::damaged, path_,
                                 missing + " cannot be decoded (" + complaint + "): damaged or cut short");
        const int error = sf_error(sound_.get());
        return formatFailure(FormatFailure::truncated, path_,
                             missing + " are missing" +
                                 (error ? std::string(" (") + sf_strerror(sound_.get()) + ")" : ""));
    }
    // A full count is not enough: the decoder may deliver all frames and still report an error in
    // them.
    if (!complaint.empty()) return formatFailure(FormatFailure::damaged, path_, complaint);
    blockIntegers_ = integers;
    blockFirst_ = first;
    blockFrames_ = count;
    return {};
}

// The library gives every width's samples in the high bits of its short or
// int samples, and unsigned ones less half their range.
template <typename Sample, typename T>
void SoundFile::copyChannel(const std::vector<Sample>& frames, std::size_t from, int bits, bool isSigned,
                            std::span<T> out) const {
    // A 24-bit sample in a 32-bit int is shifted by 8. An unsigned 8-bit 200 arrives as (200 -
    // 128) * 256 = 18432 in a short; shifted by 8 it is 72, and the offset 128 makes it 200 again.
    const int shift = static_cast<int>(sizeof(Sample)) * 8 - bits;
    const int offset = isSigned ? 0 : 1 << (bits - 1);
    const auto channels = static_cast<std::size_t>(channels_);
    const Sample* p = frames.data() + from;
    for (std::size_t i = 0; i < out.size(); ++i, p += channels) out[i] = static_cast<T>((*p >> shift) + offset);
}

template <typename T>
FormatStatus SoundFile::read(const SeriesInfo& series, std::uint64_t first, std::span<T> out) {
    // The slot becomes an offset into the frames below, so a series that does not belong to this
    // file is refused here.
    if (series.slot < 0 || series.slot >= channels_)
        return formatFailure(FormatFailure::library, path_, "no series " + series.name);
    if (FormatStatus s = checkReadRange(path_, first, out.size(), contents_.length); !s.ok()) return s;
    if (out.empty()) return {};
    // The series' kind, not T, chooses the decoding, so integer samples asked for as doubles keep
    // their own scale instead of -1 .. 1.
    const bool integers = series.kind == SampleKind::integer;
    try {
        // Testing first < blockFirst_ beforehand keeps the subtraction from wrapping. With frames
        // 100 to 149 cached, a request for 30 from 120 gives 20 + 30 = 50 and is served from the
        // block; 31 would be decoded anew.
        if (blockIntegers_ != integers || first < blockFirst_ || first - blockFirst_ + out.size() > blockFrames_) {
            if (FormatStatus s = readFrames(first, out.size(), integers); !s.ok()) return s;
        }
    } catch (const std::bad_alloc&) {
        return formatFailure(FormatFailure::tooLarge, path_,
                             "a block of " + std::to_string(out.size()) + " frames does not fit the memory left");
    }
    const auto channel = static_cast<std::size_t>(series.slot);
    const auto channels = static_cast<std::size_t>(channels_);
    // Samples of a frame lie side by side: for frame 120 in a stereo block from 100, slot 1 starts
    // at 20 * 2 + 1 = 41, and each next value is 2 further on.
    const std::size_t from = static_cast<std::size_t>(first - blockFirst_) * channels + channel;
    if (integers && shortSamples()) copyChannel(shortFrames_, from, series.bits, series.isSigned, out);
    else if (integers) copyChannel(integerFrames_, from, series.bits, series.isSigned, out);
    else
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<T>(realFrames_[from + i * channels]);
    return {};
}

}  // namespace

FormatStatus openSoundFile(const std::string& path, std::unique_ptr<FormatFile>& file) {
    auto opened = std::make_unique<SoundFile>();
    FormatStatus status = opened->open(path);
    // The caller's pointer is replaced only on success; on failure it keeps what it held.
    if (status.ok()) file = std::move(opened);
    return status;
}
