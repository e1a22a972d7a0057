#pragma once

#include <cstddef>

namespace platform {

/// The process's resident memory, bytes (0 where the system cannot say). The C library keeps
/// freed memory as it likes, so this is a figure to print, not one to hold a bound on.
std::size_t ResidentBytes();

/// The bytes the C library has handed out and not had back: its large blocks, which it maps
/// apart, with the rest; 0 where it cannot say.
std::size_t HeapBytesInUse();

/// `bytes` in mebibytes, for a line a person reads.
double Megabytes(std::size_t bytes);

}
