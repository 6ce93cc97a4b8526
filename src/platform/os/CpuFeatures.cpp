/*
 * Decides whether AVX2 code may run by asking the processor through cpuid and the operating system
 * through XCR0. The answer is kept in a function-local static, so askAvx2 runs once; on other
 * processor families it is false.
 */
#include "platform/os/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {
namespace {

#if defined(__x86_64__) || defined(__i386__)

constexpr unsigned kLeafFeatures = 1;
constexpr unsigned kLeafExtendedFeatures = 7;
constexpr unsigned kOsSavesRegisters = 1u << 27; // OSXSAVE, leaf 1 ECX
constexpr unsigned kHasAvx = 1u << 28;           // AVX, leaf 1 ECX
constexpr unsigned kHasAvx2 = 1u << 5;           // AVX2, leaf 7 EBX
constexpr unsigned kSseAndAvxState = 0x6;        // XCR0: the XMM and YMM halves are saved

unsigned long long extendedControlRegister() {
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

bool askAvx2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 7 is read below without a check of its own, so the highest supported leaf is tested
    // here first.
    if (__get_cpuid_max(0, nullptr) < kLeafExtendedFeatures ||
        __get_cpuid(kLeafFeatures, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    // The order matters: xgetbv is an invalid instruction unless OSXSAVE is set, and the short
    // circuit keeps it from running then.
    if ((ecx & kOsSavesRegisters) == 0 || (ecx & kHasAvx) == 0 ||
        (extendedControlRegister() & kSseAndAvxState) != kSseAndAvxState) {
        return false;
    }
    __cpuid_count(kLeafExtendedFeatures, 0, eax, ebx, ecx, edx);
    return (ebx & kHasAvx2) != 0;
}

#else

bool askAvx2() {
    return false;
}

#endif

} // namespace

bool cpuHasAvx2() {
    static const bool has = askAvx2();
    return has;
}

} // namespace platform
