/*
 * Finds an image's size in pixels without decoding it, from the attributes of an SVG's opening tag
 * or from fixed places in a PNG's header. SvgSize and PngSize return false with a reason in error
 * when they fail, and width and height are to be used only after true. HasSvgTag tells whether a
 * text already reaches the end of the tag that SvgSize reads.
 */
#include "platform/content/image_size.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

// An image's size from its first bytes.

namespace platform::content_detail {

// True when `text` holds the whole opening tag of an <svg> element.
bool HasSvgTag(const std::string& text)
{
    const std::size_t start = text.find("<svg");
    // Searched from the tag on, so the '>' of an XML prologue before it does not count.
    return start != std::string::npos && text.find('>', start) != std::string::npos;
}

// Reads the declared size of an SVG's root element, in pixels.
bool SvgSize(const std::string& text, int& width, int& height, std::string& error)
{
    const std::size_t start = text.find("<svg");
    if (start == std::string::npos) {
        error = "no <svg> element";
        return false;
    }
    const std::size_t end = text.find('>', start);
    const std::string tag =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An attribute starts after any white space: editors break long tags over lines.
    auto find = [&tag](const std::string& key) {
        // In a tag with stroke-width="2" width="64", the first hit follows a '-' and is passed
        // over; the second follows a space and is taken.
        for (std::size_t at = tag.find(key); at != std::string::npos; at = tag.find(key, at + 1))
            if (at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1])))
                return at;
        return std::string::npos;
    };
    auto attribute = [&tag, &find](const char* name, double& value) {
        const std::string key = std::string(name) + "=\"";
        const std::size_t at = find(key);
        if (at == std::string::npos)
            return false;
        // strtod stops at the first character that is no part of a number, so "64px" gives 64, and
        // a text without a number gives 0, which the range refuses.
        value = std::strtod(tag.c_str() + at + key.size(), nullptr);
        return std::isfinite(value) && value > 0.0 && value < 20000.0;
    };
    double w = 0.0;
    double h = 0.0;
    if (!attribute("width", w) || !attribute("height", h)) {
        error = "the <svg> element needs a width and a height in pixels";
        return false;
    }
    // Only its presence is checked, not its numbers.
    if (find("viewBox=\"") == std::string::npos) {
        error = "the <svg> element needs a viewBox";
        return false;
    }
    width = static_cast<int>(std::lround(w));
    height = static_cast<int>(std::lround(h));
    return true;
}

bool PngSize(const std::string& bytes, int& width, int& height, std::string& error)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length is tested first, as the reads below go up to byte 23.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        error = "not a PNG file";
        return false;
    }
    auto be32 = [&bytes](std::size_t at) {
        // The most significant byte comes first: 00 00 01 40 gives 256 + 64 = 320. Without the
        // casts, a byte from 0x80 up would be negative where char is signed and spoil the higher
        // bits.
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    width = static_cast<int>(be32(16));
    height = static_cast<int>(be32(20));
    // A value with its top bit set turns negative as an int, so it is refused along with zero.
    if (width <= 0 || height <= 0) {
        error = "a PNG without pixels";
        return false;
    }
    return true;
}

}
