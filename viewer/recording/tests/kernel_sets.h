// Tests that run on every kernel set (kernels.h): each set forced in turn, a
// set the processor lacks told as a skipped test, never run on another.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "viewer/recording/kernels.h"

inline constexpr KernelSet kernelSets[] = {KernelSet::avx512, KernelSet::avx2, KernelSet::simd128,
                                              KernelSet::scalar};
inline void PrintTo(KernelSet set, std::ostream* out) { *out << kernelSetName(set); }
inline std::string kernelSetTestName(const testing::TestParamInfo<KernelSet>& info) {
    return kernelSetName(info.param);
}

// A fixture on Base whose parameter is the kernel set: forced before the
// test, the fastest put back after it, failed or not.
template <class Base = testing::Test>
class OnEachKernelSet : public Base, public testing::WithParamInterface<KernelSet> {
protected:
    void SetUp() override {
        Base::SetUp();
        if (!forceKernels(this->GetParam()))
            GTEST_SKIP() << "this processor has not the " << kernelSetName(this->GetParam()) << " instructions";
    }
    void TearDown() override {
        forceKernels(fastestKernels());
        Base::TearDown();
    }
};
