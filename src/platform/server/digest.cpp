/*
 * Turns bytes into lower-case hexadecimal text, either the SHA-256 digest of the input or fresh
 * random bytes, with an empty string when OpenSSL reports failure.
 */
#include "platform/server/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace platform {

namespace {

// Writes the high four bits first: byte 0x3a becomes "3a", so n bytes give 2n digits.
std::string Hex(const unsigned char* data, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

}

std::string Sha256Hex(std::string_view data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr))
        return "";
    return Hex(digest, size);
}

std::string RandomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    // Zero bytes skip the random source and give an empty string too.
    if (bytes > 0 && RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1)
        return "";
    return Hex(buffer.data(), buffer.size());
}

}
