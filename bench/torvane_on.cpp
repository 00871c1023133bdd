// The viewer itself on the kernel set named first, for the browser
// benchmark's native figures on each path (web_bench.py).
// Usage: bench_torvane_on scalar|simd128|avx2|avx512 ARGUMENT...
// (exit code 2 when the processor lacks the set), or bench_torvane_on
// --fastest, which prints the set the viewer takes here.
#include <cstdio>
#include <cstring>

#include "platform/host/host.h"
#include "viewer/control/startup.h"
#include "viewer/recording/kernels.h"
#include "viewer/state/state.h"

int main(int argc, char** argv) {
    constexpr KernelSet sets[] = {KernelSet::scalar, KernelSet::simd128, KernelSet::avx2, KernelSet::avx512};
    if (argc == 2 && std::strcmp(argv[1], "--fastest") == 0) {
        std::printf("%s\n", kernelSetName(fastestKernels()));
        return 0;
    }
    for (KernelSet set : sets) {
        if (argc < 2 || std::strcmp(argv[1], kernelSetName(set)) != 0) continue;
        if (!processorHas(set)) {
            std::fprintf(stderr, "bench_torvane_on: this processor has not the %s instructions\n", argv[1]);
            return 2;
        }
        // The start-up's reset puts the fastest set back: this part, added
        // after all others, forces the set again.
        viewerStateParts().addReset([set] { forceKernels(set); });
        initialiseModules();
        argv[1] = argv[0];
        return torvaneMain(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "usage: bench_torvane_on scalar|simd128|avx2|avx512 ARGUMENT...\n");
    return 2;
}
