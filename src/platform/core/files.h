#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

namespace platform {

/// Reads a file into `text` in one go: its size first, then every byte in one read; at most
/// `limit` bytes from the start. False when it cannot be opened or read.
bool ReadFile(const std::filesystem::path& path, std::string& text,
              std::size_t limit = std::numeric_limits<std::size_t>::max());

}
