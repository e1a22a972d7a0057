#pragma once

// An image's size read from its first bytes, as the content check needs it: the <svg>
// element's attributes, or a PNG's header. Only the content loader's files include this.

#include <cstddef>
#include <string>

namespace platform::content_detail {

// Bytes of an image read to find its size; a file with a longer prologue is read whole.
constexpr std::size_t kImageHead = 4096;

// True when `text` holds the whole opening tag of an <svg> element.
bool HasSvgTag(const std::string& text);

// Reads the declared size of an SVG's root element, in pixels.
bool SvgSize(const std::string& text, int& width, int& height, std::string& error);

bool PngSize(const std::string& bytes, int& width, int& height, std::string& error);

}
