/*
 * Decides whether a text has the form of an http or https address with something after the scheme.
 * It looks at characters alone and contacts nothing.
 */
#include "platform/core/web_address.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool IsWebAddress(std::string_view url)
{
    auto startsWith = [url](std::string_view prefix) {
        if (url.size() < prefix.size())
            return false;
        // Only `url` is lowered, so `prefix` must be given in lower case.
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    const std::size_t scheme = startsWith("https://") ? 8 : startsWith("http://") ? 7 : 0;
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/')
        return false;
    // Bytes from 0x80 up pass; the unsigned cast keeps them from comparing as negative.
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

}
