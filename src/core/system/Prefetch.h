#pragma once

namespace util {

/// Asks the processor for the cache line at the address ahead of a read; any address will do,
/// none is read. A bare __builtin_prefetch is not enough: GCC's dead-code pass drops one whose
/// address comes from a load on one of two paths (a text's place in the first block or a
/// further one, a slot that may name a key), so that a pass asking for what it reads next
/// asked for nothing and waited for each line in turn. A request made here stays.
inline void prefetch(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(address);
#endif
}

/// prefetch ahead of a write: the line is asked for as for a read, as __builtin_prefetch asks
/// for it in a build for any x86-64 processor.
inline void prefetchForWrite(const void* address) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(address, 1);
#endif
}

} // namespace util
