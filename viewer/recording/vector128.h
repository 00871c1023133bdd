// The 128-bit instructions of the vector loops, written once as SSE4.1
// intrinsics: native on x86-64 (for the functions marked TORVANE_128);
// WebAssembly's SIMD128 through emscripten's translation of them (-msimd128
// -msse4.1); NEON on AArch64 through SIMDe's (Debian's libsimde-dev). For
// datablock_128.cpp and columnlayout.cpp only.
#pragma once
#include "viewer/recording/kernels.h"

#ifdef TORVANE_LOOP128
#if defined(__x86_64__)
#include <immintrin.h>
#define TORVANE_128 __attribute__((target("ssse3,sse4.1")))
#elif defined(__wasm_simd128__)
#include <smmintrin.h>
#define TORVANE_128
#elif defined(__aarch64__)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse4.1.h>
#define TORVANE_128
#endif
#endif
