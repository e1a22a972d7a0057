#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// The SHA-256 digest of `data` as 64 lower-case hexadecimal digits (OpenSSL).
std::string Sha256Hex(std::string_view data);

/// `bytes` bytes from the system's cryptographic random source as lower-case hexadecimal
/// digits; empty when the source failed.
std::string RandomHex(std::size_t bytes);

}
