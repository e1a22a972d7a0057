/*
 * Rescales an SVG by editing the text of its root start tag, without building an XML tree.
 * ResizeSvg finds the first element, splits its start tag into attributes that remember their
 * offsets, and works out the declared size in pixels from width, height and viewBox. It then
 * writes the new size straight after the element name and splices the rest of the document around
 * the old width and height. The helpers report failure as an empty optional, and ResizeSvg turns
 * that into the error text.
 */
#include "platform/draw/render.h"

#include "platform/core/std_compat.h"

#include <array>
#include <cmath>
#include <utility>

namespace platform {
namespace {

// The views point into the caller's document, so an Attribute must not outlive it. The range from
// begin to end is what ResizeSvg cuts out to drop an attribute whole, name and quotes included.
struct Attribute
{
    std::string_view name;
    std::string_view value;
    std::size_t begin = 0; // offset of the name in the document
    std::size_t end = 0;   // offset just past the closing quote
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.substr(at, prefix.size()) == prefix;
}

// The offset of the '<' of the first element, past the XML declaration, comments, processing
// instructions and the doctype.
std::optional<std::size_t> FindFirstElement(std::string_view doc)
{
    std::size_t at = 0;
    while (true) {
        at = doc.find('<', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        std::string_view close;
        // Comments are tested before the general "<!" case because they may contain a '>' of their
        // own, which would end the skip too early.
        if (StartsWith(doc, at, "<!--"))
            close = "-->";
        else if (StartsWith(doc, at, "<?"))
            close = "?>";
        else if (StartsWith(doc, at, "<!"))
            close = ">";
        else
            return at;
        const std::size_t end = doc.find(close, at);
        if (end == std::string_view::npos)
            return std::nullopt;
        at = end + close.size();
    }
}

std::optional<double> ParseNumber(std::string_view text)
{
    double value = 0.0;
    // Infinity and NaN are turned away here because a NaN would pass the callers' "<= 0" checks.
    if (!ReadNumber(text, value) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A length in pixels at 96 per inch, or nothing for a relative or unreadable length.
std::optional<double> ParseAbsoluteLength(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    constexpr std::array<std::pair<std::string_view, double>, 6> kUnits = {{
        {"px", 1.0},
        {"in", 96.0},
        {"cm", 96.0 / 2.54},
        {"mm", 96.0 / 25.4},
        {"pt", 96.0 / 72.0},
        {"pc", 16.0},
    }};
    double factor = 1.0;
    for (const auto& [unit, pixels] : kUnits) {
        // The text must be longer than the unit, so a bare "px" is not cut down to nothing. Units
        // match in lower case only, and a number without one counts as pixels. For example, "72pt"
        // becomes 72 * 96 / 72 = 96.
        if (text.size() > unit.size() && text.ends_with(unit)) {
            text.remove_suffix(unit.size());
            factor = pixels;
            break;
        }
    }
    const auto number = ParseNumber(text);
    if (!number || *number <= 0.0)
        return std::nullopt;
    return *number * factor;
}

// The width and height of a viewBox "min-x min-y width height".
std::optional<std::pair<double, double>> ParseViewBoxSize(std::string_view text)
{
    std::array<double, 4> numbers{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < numbers.size()) {
        // A run of spaces and commas counts as one separator, so "0,0 24, 12" and "0 0 24 12" read
        // the same.
        while (at < text.size() && (IsSpace(text[at]) || text[at] == ','))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !IsSpace(text[end]) && text[end] != ',')
            ++end;
        const auto number = ParseNumber(text.substr(at, end - at));
        if (!number)
            return std::nullopt;
        numbers[count++] = *number;
        at = end;
    }
    // Only the width and height must be positive; the origin may be negative.
    if (numbers[2] <= 0.0 || numbers[3] <= 0.0)
        return std::nullopt;
    return std::pair{numbers[2], numbers[3]};
}

// The attributes of the start tag whose name ends at `at`; `tagEnd` receives the offset of the
// tag's '>' (or of the '/' of "/>").
std::optional<std::vector<Attribute>> ParseAttributes(std::string_view doc, std::size_t at,
                                                      std::size_t& tagEnd)
{
    std::vector<Attribute> attributes;
    while (true) {
        while (at < doc.size() && IsSpace(doc[at]))
            ++at;
        if (at >= doc.size())
            return std::nullopt;
        // tagEnd is written only on success, so callers must check the result before using it.
        if (doc[at] == '>' || StartsWith(doc, at, "/>")) {
            tagEnd = at;
            return attributes;
        }
        Attribute attribute;
        attribute.begin = at;
        while (at < doc.size() && doc[at] != '=' && !IsSpace(doc[at]) && doc[at] != '>')
            ++at;
        attribute.name = doc.substr(attribute.begin, at - attribute.begin);
        while (at < doc.size() && IsSpace(doc[at]))
            ++at;
        if (attribute.name.empty() || at >= doc.size() || doc[at] != '=')
            return std::nullopt;
        ++at;
        while (at < doc.size() && IsSpace(doc[at]))
            ++at;
        if (at >= doc.size() || (doc[at] != '"' && doc[at] != '\''))
            return std::nullopt;
        const char quote = doc[at++];
        // Searching for the same quote that opened the value lets it hold a '>' or the other kind
        // of quote without ending the tag.
        const std::size_t close = doc.find(quote, at);
        if (close == std::string_view::npos)
            return std::nullopt;
        attribute.value = doc.substr(at, close - at);
        attribute.end = close + 1;
        at = close + 1;
        attributes.push_back(attribute);
    }
}

std::string FormatNumber(double value)
{
    return ShortestText(value);
}

}

// `error` is written only on failure and otherwise keeps its old content, so the returned optional
// is what tells success.
std::optional<std::string> ResizeSvg(std::string_view svg, float scale, std::string& error)
{
    // Written as a negated "above 0" so that a NaN scale is refused too.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        error = "the raster scale must be above 0, got " + FormatNumber(scale);
        return std::nullopt;
    }
    const auto root = FindFirstElement(svg);
    std::size_t nameEnd = root ? *root + 1 : 0;
    while (root && nameEnd < svg.size() && !IsSpace(svg[nameEnd]) && svg[nameEnd] != '>' &&
           svg[nameEnd] != '/')
        ++nameEnd;
    // The name must be exactly "svg"; a prefixed root such as "svg:svg" is refused.
    if (!root || svg.substr(*root + 1, nameEnd - *root - 1) != "svg") {
        error = "not an SVG document: it has no <svg> root element";
        return std::nullopt;
    }
    std::size_t tagEnd = 0;
    const auto attributes = ParseAttributes(svg, nameEnd, tagEnd);
    if (!attributes) {
        error = "the attributes of the <svg> element cannot be read";
        return std::nullopt;
    }

    std::optional<double> width;
    std::optional<double> height;
    std::optional<std::pair<double, double>> viewBox;
    for (const Attribute& attribute : *attributes) {
        if (attribute.name == "width")
            width = ParseAbsoluteLength(attribute.value);
        else if (attribute.name == "height")
            height = ParseAbsoluteLength(attribute.value);
        else if (attribute.name == "viewBox") {
            // A malformed viewBox fails the call even when width and height are usable, since it
            // would be kept in the output.
            viewBox = ParseViewBoxSize(attribute.value);
            if (!viewBox) {
                error = "the viewBox \"" + std::string(attribute.value) +
                        "\" is not four numbers with a positive width and height";
                return std::nullopt;
            }
        }
    }
    // Like the rasteriser, a missing or relative width or height takes the viewBox's.
    if (!width && viewBox)
        width = viewBox->first;
    // Each side falls back on its own: with width="48" and a viewBox of "0 0 24 12", the height
    // becomes 12, not 24.
    if (!height && viewBox)
        height = viewBox->second;
    if (!width || !height) {
        error = "the <svg> element has no usable size: give it a width and a height in pixels "
                "or a viewBox";
        return std::nullopt;
    }

    std::string out(svg.substr(0, nameEnd));
    out += " width=\"" + FormatNumber(*width * scale) + "\" height=\"" +
           FormatNumber(*height * scale) + "\"";
    // The added viewBox holds the unscaled size, which makes the drawing grow with the canvas. A
    // 100 by 50 document at scale 2 gets width 200, height 100 and viewBox "0 0 100 50".
    if (!viewBox)
        out += " viewBox=\"0 0 " + FormatNumber(*width) + " " + FormatNumber(*height) + "\"";
    std::size_t copied = nameEnd;
    for (const Attribute& attribute : *attributes) {
        if (attribute.name != "width" && attribute.name != "height")
            continue;
        // Attributes come in document order, so `copied` only moves forward. The old width and
        // height must go, as XML forbids repeating an attribute in a tag; the space before each
        // stays and keeps its neighbours apart.
        out += svg.substr(copied, attribute.begin - copied);
        copied = attribute.end;
    }
    out += svg.substr(copied, tagEnd - copied);
    out += svg.substr(tagEnd);
    return out;
}

}
