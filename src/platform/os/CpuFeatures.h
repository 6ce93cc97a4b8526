#pragma once

namespace platform {

/// True when the processor has AVX2 and the system saves the 256-bit registers on a switch, so
/// code compiled for AVX2 may run. Asked of the processor at the first call only: the question
/// is an instruction a virtual machine traps (some microseconds), and the compiler's own check
/// asks a dozen such questions in a constructor of every start.
bool cpuHasAvx2();

} // namespace platform
