#include "platform/draw/render.h"

#include "platform/core/log.h"

#include <SDL.h>
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

// Opening web pages in the system's browser, and telling the player when none opened.

namespace platform {

namespace {

// SDL hands a page to xdg-open on a Linux desktop and answers yes even when there is none to
// run: look for it first, so that a machine without one is told so.
bool SystemOpenerPresent()
{
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        if (folder.empty())
            continue;
        const std::string opener = std::string(folder) + "/xdg-open";
        if (access(opener.c_str(), X_OK) == 0)
            return true;
    }
    return false;
#else
    return true;
#endif
}

}

bool SystemUrlOpener::OpenUrl(const std::string& url)
{
    return IsWebAddress(url) && SystemOpenerPresent() && SDL_OpenURL(url.c_str()) == 0;
}

bool TellingUrlOpener::OpenUrl(const std::string& url)
{
    if (m_opener.OpenUrl(url))
        return true;
    m_notice = "No web browser could open " + url;
    m_until = std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(kShownSeconds));
    m_log.Warn("no web browser could open " + url);
    return false;
}

std::string TellingUrlOpener::Notice() const
{
    return std::chrono::steady_clock::now() < m_until ? m_notice : std::string();
}

void TellingUrlOpener::Draw(Display& display)
{
    const std::string notice = Notice();
    if (notice.empty())
        return;
    const PixelSize output = display.OutputSize();
    const auto w = static_cast<float>(output.width);
    const auto h = static_cast<float>(output.height);
    // Sized to the height, as the UI's type is: 24 px on a 720-pixel-high screen.
    const float scale = std::max(h / 720.0f, 0.5f);
    const RectPx band{0.0f, h - 64.0f * scale, w, 64.0f * scale};
    display.FillRect(band, {0.118f, 0.145f, 0.188f, 0.92f});
    TextStyle style;
    style.sizePx = static_cast<int>(std::lround(24.0f * scale));
    style.color = {1.0f, 1.0f, 1.0f, 1.0f};
    style.align = TextAlign::Centre;
    display.DrawText(notice, style, band);
}

}
