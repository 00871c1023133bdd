// Sound files (WAV, FLAC and the others libsndfile reads) as series
// (formats.h).
#pragma once
#include <memory>
#include <string>

#include "platform/formats/formats.h"

// soundfile.cpp (libsndfile), for the programs that import.
// Opens path: each audio channel is a series ch1, ch2, ..., without a unit;
// the period is 1 / the sample rate, in seconds. The samples are the file's
// own integers (16 bits: -32768 .. 32767; unsigned 8 bits: 0 .. 255; a
// compressed stream's as decoded, 16 bits for the speech codings), or the
// floating values of a float file, and each series' full scale is the range
// of its type (-1 .. 1 for floating samples). A WAV file whose data is
// shorter than its header says is truncated; a damaged stream (the
// decoder's errors) fails the read.
FormatStatus openSoundFile(const std::string& path, std::unique_ptr<FormatFile>& file);
