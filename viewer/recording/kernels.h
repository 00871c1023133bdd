// The loops that read many records at once, one set for each instruction
// set they are written for: the block reader's value ranges (the plot) and
// the column layout's runs of fields (the statistics). Every reader takes
// the loops of one set, chosen once at start-up: the fastest the processor
// has. Tests and benchmarks force another to compare them; every set gives
// the same values.
#pragma once
#include <cstddef>
#include <cstdint>

// The 256- and 512-bit loops are built for x86-64 only; the 128-bit ones
// also for AArch64 (NEON) and for the browser (WebAssembly's SIMD128).
#if defined(__x86_64__) && defined(__GNUC__)
#define TORVANE_VECTOR_LOOP 1
#endif
#if (defined(__x86_64__) && defined(__GNUC__)) || defined(__aarch64__) || defined(__wasm_simd128__)
#define TORVANE_LOOP128 1
#endif

// scalar: digits compared in 64- and 128-bit words, no vector loop.
// simd128: 16 bytes of one field, or of eight fields of a record, and a
// column layout's field in 128-bit registers (SSE4.1, NEON or SIMD128).
// avx2: the same in 256-bit registers, two records or fields a register.
// avx512: as avx2, and all fields of a record at once with the 512-bit
// byte instructions.
enum class KernelSet : std::uint8_t { scalar, simd128, avx2, avx512 };

// kernels.cpp: for the readers of this folder, the tests and the benchmarks.
const char* kernelSetName(KernelSet set);
bool processorHas(KernelSet set);
KernelSet fastestKernels();
// The set the readers take: the fastest the processor has, unless forced.
KernelSet kernelSet();
// False, and nothing changed, for a set the processor lacks.
bool forceKernels(KernelSet set);

// The loops of a set; a loop the set has not is null, and the reader goes
// its scalar way there: without vectorRun every record goes through the
// scalar loop, without groupRun the fields are taken one by one, without
// recordRun the fields of a record go through groupRun, without the layout's
// loops a column layout reads its fields in two words. The shapes are the
// readers' own (datablock_kernels.h, columnlayout.h).
struct VectorShape;
struct GroupShape;
struct RecordShape;
struct LayoutShape;
struct DecimalSums;
struct Kernels {
    // Of the n records from p on (stride bytes apart), how many have the
    // shape, and the smallest and largest of their digits' orders: one
    // field (16 bytes readable at each), up to eight fields of a record, all
    // fields of a record at once.
    std::size_t (*vectorRun)(const char* p, std::size_t n, std::size_t stride, const VectorShape& shape,
                             std::uint32_t& low, std::uint32_t& high);
    std::size_t (*groupRun)(const char* p, std::size_t n, std::size_t stride, const GroupShape& g,
                            std::uint32_t (&low)[8], std::uint32_t (&high)[8]);
    std::size_t (*recordRun)(const char* p, std::size_t n, std::size_t stride, const RecordShape& r,
                             std::uint32_t (&low)[8], std::uint32_t (&high)[8]);
    // The column layout (columnlayout.h): one field's digits where it has
    // the layout; the fields of a run added to the sums while they have it.
    bool (*layoutRead)(const LayoutShape& shape, const char* p, std::uint64_t& digits);
    std::size_t (*layoutRun)(const LayoutShape& shape, const char* p, std::size_t stride, std::size_t n,
                             std::int32_t first, DecimalSums& sums);
};
// The loops of the set chosen.
const Kernels& kernels();
