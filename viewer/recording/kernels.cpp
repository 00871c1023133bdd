#include "viewer/recording/kernels.h"

#include "viewer/recording/columnlayout.h"
#include "viewer/recording/datablock_kernels.h"
#include "viewer/state/state.h"

namespace {

bool processorHas128() {
#if defined(TORVANE_VECTOR_LOOP)
    static const bool has =
        (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1"));
    return has;
#elif defined(TORVANE_LOOP128)
    return true;  // NEON and SIMD128 are in every processor (and browser) built for
#else
    return false;
#endif
}

bool processorHasAvx2() {
#ifdef TORVANE_VECTOR_LOOP
    // The set is chosen before main: the processor is examined first.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") &&
                                                       __builtin_cpu_supports("ssse3") &&
                                                       __builtin_cpu_supports("sse4.1"));
    return has;
#else
    return false;
#endif
}

bool processorHasAvx512() {
#ifdef TORVANE_VECTOR_LOOP
    static const bool has = processorHasAvx2() && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

// The table: a row for each set, in the order of KernelSet. One field alone
// takes the 256-bit loop in both x86 vector sets, a column layout's field
// the 128-bit one in all.
#if defined(TORVANE_VECTOR_LOOP)
constexpr Kernels table[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {vectorRun128, groupRun128, nullptr, layoutRead128, layoutRun128},
    {vectorRunAvx2, groupRunAvx2, nullptr, layoutRead128, layoutRun128},
    {vectorRunAvx2, groupRunAvx2, recordRunAvx512, layoutRead128, layoutRun128},
};
#elif defined(TORVANE_LOOP128)
constexpr Kernels table[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {vectorRun128, groupRun128, nullptr, layoutRead128, layoutRun128},
};
#else
constexpr Kernels table[] = {{nullptr, nullptr, nullptr, nullptr, nullptr}};
#endif

KernelSet chosen = fastestKernels();
const ViewerParts kernelParts(chosen);

}  // namespace

const char* kernelSetName(KernelSet set) {
    switch (set) {
    case KernelSet::scalar: return "scalar";
    case KernelSet::simd128: return "simd128";
    case KernelSet::avx2: return "avx2";
    case KernelSet::avx512: return "avx512";
    }
    return "?";
}

bool processorHas(KernelSet set) {
    switch (set) {
    case KernelSet::scalar: return true;
    case KernelSet::simd128: return processorHas128();
    case KernelSet::avx2: return processorHasAvx2();
    case KernelSet::avx512: return processorHasAvx512();
    }
    return false;
}

KernelSet fastestKernels() {
    if (processorHasAvx512()) return KernelSet::avx512;
    if (processorHasAvx2()) return KernelSet::avx2;
    if (processorHas128()) return KernelSet::simd128;
    return KernelSet::scalar;
}

KernelSet kernelSet() { return chosen; }

bool forceKernels(KernelSet set) {
    if (!processorHas(set)) return false;
    chosen = set;
    return true;
}

const Kernels& kernels() { return table[static_cast<std::size_t>(chosen)]; }
