#include "platform/draw/render.h"

#include "platform/core/files.h"
#include "platform/core/log.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace platform {
namespace {

// A text not drawn or measured for this many frames leaves the cache.
constexpr std::uint64_t kTextCacheFrames = 60;
// In software, turning a large image each frame (a car leaning on its springs) costs a
// millisecond or more: the turned copy is kept and copied again while the turn stays within a
// step that moves no corner by more than a quarter of a pixel. Images smaller than this (a
// wheel, a needle) are turned as they are drawn.
constexpr int kTurnedCopyPixels = 16384;
// A kept turned copy not drawn for this many frames is let go.
constexpr std::uint64_t kTurnedCopyFrames = 120;
constexpr int kMaxTextSize = 512;
// Pushed touches need a device id; real ones carry the system's.
constexpr SDL_TouchID kInjectedTouchId = 1;
// Finger positions are reported to 1/256 of a pixel.
constexpr double kFingerGrid = 256.0;

struct TextureDeleter
{
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

struct SurfaceDeleter
{
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct FontDeleter
{
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

// Whether the renderer draws through an OpenGL that rasterises on the processor (Mesa's
// llvmpipe or softpipe, SwiftShader, Windows' GDI fallback). Such a driver shades every pixel of
// every copy on the processor, filtered and blended, and costs several cores at a race's frame;
// SDL's own software renderer copies the game's pixel-for-pixel images as plain rows instead.
// Asked while the renderer's context is current, as it is right after the renderer is made.
bool DrawsThroughSoftwareGl(const SDL_RendererInfo& info)
{
#if defined(__EMSCRIPTEN__)
    // A browser names its own WebGL, whatever draws it.
    static_cast<void>(info);
    return false;
#else
    const std::string_view name = info.name != nullptr ? info.name : "";
    if (name.substr(0, 6) != "opengl" || SDL_GL_GetCurrentContext() == nullptr)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* renderer = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (renderer == nullptr)
        return false;
    const std::string_view glName(reinterpret_cast<const char*>(renderer));
    for (const std::string_view software :
         {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader", "GDI Generic"})
        if (glName.find(software) != std::string_view::npos)
            return true;
    return false;
#endif
}

Uint8 ToByte(float channel)
{
    return static_cast<Uint8>(std::lround(Clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// The upright box around `rect` turned by SDL's `angle` (degrees clockwise on the screen, y
// down) about `centre`, pixels from the rectangle's top left.
SDL_FRect TurnedBox(const SDL_FRect& rect, double angle, SDL_FPoint centre)
{
    if (angle == 0.0)
        return rect;
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double px = static_cast<double>(rect.x) + centre.x;
    const double py = static_cast<double>(rect.y) + centre.y;
    double x0 = std::numeric_limits<double>::max();
    double y0 = x0;
    double x1 = std::numeric_limits<double>::lowest();
    double y1 = x1;
    for (const auto& [cx, cy] :
         {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{1.0, 1.0}}) {
        const double dx = rect.x + cx * rect.w - px;
        const double dy = rect.y + cy * rect.h - py;
        const double x = px + dx * c - dy * s;
        const double y = py + dx * s + dy * c;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
            static_cast<float>(y1 - y0)};
}

bool HasEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

std::optional<std::filesystem::path> FindFont(const std::vector<std::filesystem::path>& folders,
                                              std::string_view fileName)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const fs::path& folder : folders) {
        if (fs::is_regular_file(folder / fileName, ec))
            return folder / fileName;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == fileName && it->is_regular_file(ec))
                return it->path();
        ec.clear();
    }
    return std::nullopt;
}

constexpr std::array<std::pair<Key, SDL_Keycode>, 14> kNamedKeys = {{
    {Key::LeftShift, SDLK_LSHIFT},
    {Key::RightShift, SDLK_RSHIFT},
    {Key::LeftControl, SDLK_LCTRL},
    {Key::RightControl, SDLK_RCTRL},
    {Key::Escape, SDLK_ESCAPE},
    {Key::Space, SDLK_SPACE},
    {Key::Return, SDLK_RETURN},
    {Key::Backspace, SDLK_BACKSPACE},
    {Key::Tab, SDLK_TAB},
    {Key::Left, SDLK_LEFT},
    {Key::Right, SDLK_RIGHT},
    {Key::Up, SDLK_UP},
    {Key::Down, SDLK_DOWN},
    {Key::F11, SDLK_F11},
}};

Key KeyFromSdl(SDL_Keycode code)
{
    if (code >= SDLK_a && code <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
    if (code >= SDLK_0 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + (code - SDLK_0));
    // A phone's back key and the keypad's Enter play the roles of Escape and Return.
    if (code == SDLK_AC_BACK)
        return Key::Escape;
    if (code == SDLK_KP_ENTER)
        return Key::Return;
    for (const auto& [key, sdl] : kNamedKeys)
        if (sdl == code)
            return key;
    return Key::Unknown;
}

SDL_Keycode SdlFromKey(Key key)
{
    const int index = static_cast<int>(key);
    if (key >= Key::A && key <= Key::Z)
        return SDLK_a + (index - static_cast<int>(Key::A));
    if (key >= Key::Num0 && key <= Key::Num9)
        return SDLK_0 + (index - static_cast<int>(Key::Num0));
    for (const auto& [named, sdl] : kNamedKeys)
        if (named == key)
            return sdl;
    return SDLK_UNKNOWN;
}

std::optional<MouseButton> ButtonFromSdl(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MouseButton::Left;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    default:
        return std::nullopt;
    }
}

Uint8 SdlFromButton(MouseButton button)
{
    switch (button) {
    case MouseButton::Left:
        return SDL_BUTTON_LEFT;
    case MouseButton::Middle:
        return SDL_BUTTON_MIDDLE;
    case MouseButton::Right:
        return SDL_BUTTON_RIGHT;
    }
    return SDL_BUTTON_LEFT;
}

int TtfAlign(TextAlign align)
{
    switch (align) {
    case TextAlign::Left:
        return TTF_WRAPPED_ALIGN_LEFT;
    case TextAlign::Centre:
        return TTF_WRAPPED_ALIGN_CENTER;
    case TextAlign::Right:
        return TTF_WRAPPED_ALIGN_RIGHT;
    }
    return TTF_WRAPPED_ALIGN_LEFT;
}

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a UTF-8
// character boundary.
std::size_t Utf8Prefix(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

SDL_Event BlankEvent(Uint32 type)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

// What the pixels of an ARGB8888 surface cover: whether all are opaque, the box around those
// that are not transparent, and the largest rectangle of opaque ones (found row by row as the
// largest rectangle under a histogram of opaque run heights).
struct SurfaceCoverage
{
    bool opaque = true;
    SDL_Rect content{};
    SDL_Rect solid{};
    std::vector<bool> cells;
};

// The side of a cell of Display::HasContentIn, pixels, and the least alpha (of 255) that
// counts there: the faintest fringe of an edge is no pixel that two draws could tell apart.
constexpr int kCell = 1;
constexpr Uint32 kVisibleAlpha = 16;

int CellsAcross(int pixels)
{
    return (pixels + kCell - 1) / kCell;
}

SurfaceCoverage Cover(const SDL_Surface& surface)
{
    SurfaceCoverage c;
    const int w = surface.w;
    const int h = surface.h;
    int x0 = w;
    int y0 = h;
    int x1 = -1;
    int y1 = -1;
    std::vector<int> heights(static_cast<std::size_t>(w) + 1, 0);
    std::vector<int> stack;
    const int cellsAcross = CellsAcross(w);
    c.cells.assign(static_cast<std::size_t>(cellsAcross) * CellsAcross(h), false);
    long bestArea = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface.pitch);
        for (int x = 0; x < w; ++x) {
            const Uint32 alpha = row[x] >> 24;
            if (alpha != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
                if (alpha >= kVisibleAlpha)
                    c.cells[static_cast<std::size_t>(y / kCell) * cellsAcross + x / kCell] = true;
            }
            if (alpha != 255)
                c.opaque = false;
            heights[static_cast<std::size_t>(x)] =
                alpha == 255 ? heights[static_cast<std::size_t>(x)] + 1 : 0;
        }
        // The column past the end has height 0 and empties the stack.
        stack.clear();
        for (int x = 0; x <= w; ++x) {
            const int height = heights[static_cast<std::size_t>(x)];
            while (!stack.empty() && heights[static_cast<std::size_t>(stack.back())] >= height) {
                const int top = heights[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const long area = static_cast<long>(top) * (x - left);
                if (area > bestArea) {
                    bestArea = area;
                    c.solid = {left, y - top + 1, x - left, top};
                }
            }
            stack.push_back(x);
        }
    }
    if (x1 >= 0)
        c.content = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return c;
}

RectPx ToRectPx(const SDL_Rect& r)
{
    return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
            static_cast<float>(r.h)};
}

// Reads a PNG, or an SVG rasterised at `rasterScale`; null with `lastError` set on failure. Safe on
// any thread: it touches no renderer.
SurfacePtr LoadSurface(const std::filesystem::path& path, float rasterScale, std::string& lastError)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        lastError = path.string() + ": image file not found";
        return nullptr;
    }
    if (LowerExtension(path) != ".svg") {
        SurfacePtr surface(IMG_Load(path.c_str()));
        if (!surface)
            lastError = path.string() + ": not a readable PNG image (" + SDL_GetError() + ")";
        return surface;
    }
    std::string svg;
    std::string why;
    if (!ReadFile(path, svg, kMaxSvgFileBytes, why)) {
        lastError = path.string() + ": cannot read the file: " + why;
        return nullptr;
    }
    std::string error;
    const auto resized = ResizeSvg(svg, rasterScale, error);
    if (!resized) {
        lastError = path.string() + ": " + error;
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromConstMem(resized->data(), static_cast<int>(resized->size()));
    SurfacePtr surface(stream != nullptr ? IMG_LoadSVG_RW(stream) : nullptr);
    if (stream != nullptr)
        SDL_RWclose(stream);
    if (!surface)
        lastError = path.string() + ": not a readable SVG image (" + SDL_GetError() + ")";
    return surface;
}
}

Rgba8 Image::At(int x, int y) const
{
    assert(x >= 0 && x < width && y >= 0 && y < height);
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

Image DecodeImage(const std::filesystem::path& path, float rasterScale, std::string& error)
{
    if (!(rasterScale > 0.0f) || !std::isfinite(rasterScale)) {
        error = path.string() + ": the raster scale must be above 0";
        return {};
    }
    const SurfacePtr loaded = LoadSurface(path, rasterScale, error);
    const SurfacePtr surface(
        loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0) : nullptr);
    if (!surface) {
        if (loaded)
            error = path.string() + ": cannot convert the image (" + SDL_GetError() + ")";
        return {};
    }
    Image image;
    image.width = surface->w;
    image.height = surface->h;
    const auto rowBytes = static_cast<std::size_t>(surface->w) * 4;
    image.rgba.resize(rowBytes * static_cast<std::size_t>(surface->h));
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    for (int row = 0; row < surface->h; ++row)
        std::memcpy(image.rgba.data() + rowBytes * static_cast<std::size_t>(row),
                    pixels + static_cast<std::ptrdiff_t>(row) * surface->pitch, rowBytes);
    return image;
}

bool IsWebAddress(std::string_view url)
{
    auto startsWith = [url](std::string_view prefix) {
        if (url.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    const std::size_t scheme = startsWith("https://") ? 8 : startsWith("http://") ? 7 : 0;
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/')
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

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

bool ShowErrorBox(const std::string& title, const std::string& message)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(),
                                    nullptr) == 0;
}

struct Display::Impl
{
    struct TextureEntry
    {
        // Null once the last hold is released.
        TexturePtr texture;
        int width = 0;
        int height = 0;
        // LoadImage calls that returned this texture minus ReleaseImage calls.
        std::uint64_t holds = 0;
        std::pair<std::string, float> cacheKey;
        // What its pixels cover, in texture pixels, and which cells of kCell × kCell pixels
        // hold a pixel that is not transparent, row by row.
        bool opaque = false;
        SDL_Rect content{};
        SDL_Rect solid{};
        std::vector<bool> cells;
        // The last turned copy of the texture (software only), for the turn, part, size,
        // pivot and flip it was made for; `origin` is where its top-left pixel lands from the
        // whole pixel the drawn rectangle starts at.
        struct Turned
        {
            TexturePtr texture;
            int width = 0;
            int height = 0;
            std::int64_t step = 0;
            SDL_Rect part{};
            SDL_FPoint size{};
            SDL_FPoint pivot{};
            int flip = 0;
            SDL_Point origin{};
            std::uint64_t madeFrame = 0;
            std::uint64_t usedFrame = 0;
        };
        Turned turned;
    };
    // The live entry of an id, or nullptr for the invalid id and freed textures.
    TextureEntry* Live(TextureId id);
    struct TextEntry
    {
        TexturePtr texture;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsedFrame = 0;
    };

    explicit Impl(Log& log) : log(log) {}
    ~Impl();

    TTF_Font* Font(int sizePx, bool bold);
    TextEntry* Text(std::string_view text, int sizePx, bool bold, TextAlign align);
    float Scale() const;
    PixelSize Output() const;
    void Translate(const SDL_Event& event, std::vector<InputEvent>& out) const;

    Log& log;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Uint32 windowId = 0;
    bool software = false;
    bool videoStarted = false;
    bool ttfStarted = false;
    std::string rendererName;

    std::vector<TextureEntry> textures;
    std::map<std::pair<std::string, float>, TextureId> imageCache;

    std::filesystem::path regularFont;
    std::filesystem::path boldFont;
    bool syntheticBold = false;
    std::map<std::pair<int, bool>, FontPtr> fonts;
    std::unordered_map<std::string, TextEntry> texts;
    std::string textKey;
    bool textWarned = false;

    std::uint64_t frame = 0;
    bool presentedSinceDraw = false;
    std::string lastError;

    // A texture of `size` holding what `draw` draws over transparent pixels; premultiplied:
    // the drawing blends (colours come out multiplied by alpha and are divided back).
    TextureId DrawInto(PixelSize size, const std::function<void()>& draw, bool premultiplied);
    // While a texture is drawn into, its draws are no part of the frame's costs.
    bool composing = false;
    // Queues one copy of `texture` with its modulation and blending, and counts and records
    // it. `source` null: the whole texture.
    void Copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& target, double angle,
              SDL_FPoint centre, int flip, Rgba8 modulation, bool blended);
    // The frame's costs, and the output size they are clipped to (taken at Clear).
    void Count(const SDL_FRect& target, double angle, SDL_FPoint centre, bool blended);
    // Draws `part` of the entry's texture turned through its kept turned copy, made again
    // when the turn left its step; false when the copy cannot serve (made already this frame
    // for another turn, or no render targets), for the caller to turn it as it draws.
    bool DrawTurned(TextureEntry& entry, const SDL_Rect& part, const SDL_FRect& target,
                    double angle, SDL_FPoint pivot, int flip, Rgba8 modulation);
    // Textures holding a turned copy, checked at each Present for copies gone unused.
    std::vector<std::size_t> turnedEntries;
    DrawStats stats;
    PixelSize statsOutput;
    std::vector<NativeDraw>* recording = nullptr;
};

void Display::Impl::Copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& target,
                         double angle, SDL_FPoint centre, int flip, Rgba8 modulation, bool blended)
{
    // One texture serves every tint and blending: both are recorded with each queued copy.
    SDL_SetTextureColorMod(texture, modulation.r, modulation.g, modulation.b);
    SDL_SetTextureAlphaMod(texture, modulation.a);
    SDL_SetTextureBlendMode(texture, blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_RenderCopyExF(renderer, texture, source, &target, angle, &centre,
                      static_cast<SDL_RendererFlip>(flip));
    if (composing)
        return;
    Count(target, angle, centre, blended);
    if (recording != nullptr) {
        RectPx part;
        if (source != nullptr)
            part = {static_cast<float>(source->x), static_cast<float>(source->y),
                    static_cast<float>(source->w), static_cast<float>(source->h)};
        recording->push_back({texture,
                              part,
                              {target.x, target.y, target.w, target.h},
                              static_cast<float>(angle),
                              {centre.x, centre.y},
                              (flip & SDL_FLIP_HORIZONTAL) != 0,
                              (flip & SDL_FLIP_VERTICAL) != 0,
                              modulation,
                              blended});
    }
}

bool Display::Impl::DrawTurned(TextureEntry& entry, const SDL_Rect& part, const SDL_FRect& target,
                               double angle, SDL_FPoint pivot, int flip, Rgba8 modulation)
{
    // The step of turn that moves the corner farthest from the pivot by a quarter of a pixel.
    const float reachX = std::max(pivot.x, target.w - pivot.x);
    const float reachY = std::max(pivot.y, target.h - pivot.y);
    const double radius = std::max(1.0, std::hypot(static_cast<double>(reachX), reachY));
    const double stepDegrees = 0.25 / radius * 180.0 / 3.14159265358979323846;
    const auto step = static_cast<std::int64_t>(std::llround(angle / stepDegrees));
    const double turn = static_cast<double>(step) * stepDegrees;
    // SDL's software renderer turns a rectangle in whole pixels, cut toward zero: the turned
    // copy is the same wherever the rectangle starts.
    const SDL_FPoint start{static_cast<float>(static_cast<int>(target.x)),
                           static_cast<float>(static_cast<int>(target.y))};
    const SDL_FRect local{0.0f, 0.0f, target.w, target.h};
    TextureEntry::Turned& kept = entry.turned;
    const bool same = kept.texture && kept.step == step && kept.flip == flip &&
                      SDL_RectEquals(&kept.part, &part) && kept.size.x == local.w &&
                      kept.size.y == local.h && kept.pivot.x == pivot.x && kept.pivot.y == pivot.y;
    if (!same) {
        if (kept.texture && kept.madeFrame == frame + 1)
            return false;
        // The turned rectangle's box, two pixels wider on each side for the smoothing at its
        // edges and SDL's own rounding of the pivot.
        const SDL_FRect box = TurnedBox(local, turn, pivot);
        const SDL_Point origin{static_cast<int>(std::floor(box.x)) - 2,
                               static_cast<int>(std::floor(box.y)) - 2};
        const int width = static_cast<int>(std::ceil(box.x + box.w)) + 2 - origin.x;
        const int height = static_cast<int>(std::ceil(box.y + box.h)) + 2 - origin.y;
        if (!kept.texture || kept.width != width || kept.height != height) {
            if (SDL_RenderTargetSupported(renderer) == SDL_FALSE)
                return false;
            TexturePtr made(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_TARGET, width, height));
            if (!made)
                return false;
            if (!kept.texture)
                turnedEntries.push_back(static_cast<std::size_t>(&entry - textures.data()));
            kept.texture = std::move(made);
            kept.width = width;
            kept.height = height;
        }
        SDL_Texture* screen = SDL_GetRenderTarget(renderer);
        SDL_SetRenderTarget(renderer, kept.texture.get());
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        // Copied with its alpha over the clear pixels, untinted: the tint and the blending
        // come with each copy to the screen.
        SDL_Texture* source = entry.texture.get();
        SDL_SetTextureColorMod(source, 255, 255, 255);
        SDL_SetTextureAlphaMod(source, 255);
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        const SDL_FRect into{static_cast<float>(-origin.x), static_cast<float>(-origin.y), local.w,
                             local.h};
        SDL_RenderCopyExF(renderer, source, &part, &into, turn, &pivot,
                          static_cast<SDL_RendererFlip>(flip));
        SDL_SetRenderTarget(renderer, screen);
        kept.step = step;
        kept.part = part;
        kept.size = {local.w, local.h};
        kept.pivot = pivot;
        kept.flip = flip;
        kept.origin = origin;
        kept.madeFrame = frame + 1;
        ++stats.turnedCopiesMade;
    }
    kept.usedFrame = frame;
    const SDL_FRect onScreen{start.x + static_cast<float>(kept.origin.x),
                             start.y + static_cast<float>(kept.origin.y),
                             static_cast<float>(kept.width), static_cast<float>(kept.height)};
    Copy(kept.texture.get(), nullptr, onScreen, 0.0, {}, SDL_FLIP_NONE, modulation, true);
    return true;
}

void Display::Impl::Count(const SDL_FRect& target, double angle, SDL_FPoint centre, bool blended)
{
    const SDL_FRect box = TurnedBox(target, angle, centre);
    const float x0 = box.x;
    const float y0 = box.y;
    const float x1 = box.x + box.w;
    const float y1 = box.y + box.h;
    const auto w = static_cast<float>(statsOutput.width);
    const auto h = static_cast<float>(statsOutput.height);
    const double area = static_cast<double>(std::max(0.0f, std::min(x1, w) - std::max(x0, 0.0f))) *
                        std::max(0.0f, std::min(y1, h) - std::max(y0, 0.0f));
    ++stats.draws;
    stats.pixelsCovered += area;
    if (blended)
        stats.pixelsBlended += area;
}

Display::Impl::TextureEntry* Display::Impl::Live(TextureId id)
{
    if (!id.Valid() || id.value > textures.size())
        return nullptr;
    TextureEntry& entry = textures[id.value - 1];
    return entry.texture ? &entry : nullptr;
}

Display::Impl::~Impl()
{
    texts.clear();
    textures.clear();
    fonts.clear();
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
    if (window != nullptr)
        SDL_DestroyWindow(window);
    if (ttfStarted)
        TTF_Quit();
    IMG_Quit();
    if (videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TTF_Font* Display::Impl::Font(int sizePx, bool bold)
{
    if (regularFont.empty())
        return nullptr;
    auto& font = fonts[{sizePx, bold}];
    if (!font) {
        const std::filesystem::path& file = bold && !syntheticBold ? boldFont : regularFont;
        font.reset(TTF_OpenFont(file.c_str(), sizePx));
        if (!font) {
            if (!textWarned)
                log.Warn("cannot open the font " + file.string() + ": " + SDL_GetError());
            textWarned = true;
            return nullptr;
        }
        if (bold && syntheticBold)
            TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
    }
    return font.get();
}

Display::Impl::TextEntry* Display::Impl::Text(std::string_view text, int sizePx, bool bold,
                                              TextAlign align)
{
    if (text.empty())
        return nullptr;
    sizePx = std::clamp(sizePx, 1, kMaxTextSize);
    const bool multiLine = text.find('\n') != std::string_view::npos;
    // Only a multi-line text depends on the alignment: its lines are laid out inside it. The
    // key is put together in a buffer kept for it, so that a text drawn again costs no memory.
    std::string& key = textKey;
    key.clear();
    key += std::to_string(sizePx);
    key += bold ? 'b' : 'r';
    key += multiLine ? static_cast<char>('0' + static_cast<int>(align)) : '-';
    key += text;
    if (const auto found = texts.find(key); found != texts.end()) {
        found->second.lastUsedFrame = frame;
        return &found->second;
    }
    TTF_Font* font = Font(sizePx, bold);
    if (font == nullptr)
        return nullptr;
    // White glyphs, coloured per draw by the texture's colour modulation, so that one entry
    // serves every colour.
    const SDL_Color white{255, 255, 255, 255};
    const std::string utf8(text);
    if (multiLine)
        TTF_SetFontWrappedAlign(font, TtfAlign(align));
    SurfacePtr surface(multiLine ? TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), white, 0)
                                 : TTF_RenderUTF8_Blended(font, utf8.c_str(), white));
    TexturePtr texture(surface ? SDL_CreateTextureFromSurface(renderer, surface.get()) : nullptr);
    if (!texture) {
        if (!textWarned)
            log.Warn("cannot draw a text: " + std::string(SDL_GetError()));
        textWarned = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    TextEntry entry{std::move(texture), surface->w, surface->h, frame};
    return &texts.emplace(key, std::move(entry)).first->second;
}

float Display::Impl::Scale() const
{
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const PixelSize output = Output();
    return windowWidth > 0 ? static_cast<float>(output.width) / static_cast<float>(windowWidth)
                           : 1.0f;
}

PixelSize Display::Impl::Output() const
{
    PixelSize size;
    SDL_GetRendererOutputSize(renderer, &size.width, &size.height);
    return size;
}

void Display::Impl::Translate(const SDL_Event& event, std::vector<InputEvent>& out) const
{
    switch (event.type) {
    case SDL_QUIT:
        out.emplace_back(QuitEvent{});
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        out.emplace_back(AppBackgroundEvent{});
        break;
    case SDL_APP_TERMINATING:
        out.emplace_back(AppTerminatingEvent{});
        break;
    case SDL_WINDOWEVENT:
        // SIZE_CHANGED comes for every change of size (RESIZED only for the player's), and the
        // data is in window coordinates.
        if (event.window.windowID == windowId &&
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            const float scale = Scale();
            out.emplace_back(
                WindowResizedEvent{static_cast<int>(std::lround(event.window.data1 * scale)),
                                   static_cast<int>(std::lround(event.window.data2 * scale))});
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.emplace_back(KeyEvent{KeyFromSdl(event.key.keysym.sym), event.type == SDL_KEYDOWN,
                                  event.key.repeat != 0});
        break;
    case SDL_TEXTINPUT:
        out.emplace_back(TextInputEvent{event.text.text});
        break;
    case SDL_MOUSEMOTION: {
        const float scale = Scale();
        out.emplace_back(MouseMoveEvent{static_cast<float>(event.motion.x) * scale,
                                        static_cast<float>(event.motion.y) * scale,
                                        static_cast<float>(event.motion.xrel) * scale,
                                        static_cast<float>(event.motion.yrel) * scale,
                                        event.motion.which == SDL_TOUCH_MOUSEID});
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const auto button = ButtonFromSdl(event.button.button)) {
            const float scale = Scale();
            out.emplace_back(MouseButtonEvent{*button, event.type == SDL_MOUSEBUTTONDOWN,
                                              static_cast<float>(event.button.x) * scale,
                                              static_cast<float>(event.button.y) * scale,
                                              event.button.which == SDL_TOUCH_MOUSEID});
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        // Fingers come in fractions of the window; the game works in output pixels. Snapping
        // to a 1/256 px grid undoes the float rounding of the fraction, so that a scripted
        // touch at (123.5, 61.25) comes back exactly there.
        const PixelSize size = Output();
        const auto w = static_cast<double>(size.width);
        const auto h = static_cast<double>(size.height);
        const auto toPixels = [](float fraction, double extent) {
            return static_cast<float>(std::round(fraction * extent * kFingerGrid) / kFingerGrid);
        };
        const FingerPhase phase = event.type == SDL_FINGERDOWN ? FingerPhase::Down
                                  : event.type == SDL_FINGERUP ? FingerPhase::Up
                                                               : FingerPhase::Motion;
        out.emplace_back(FingerEvent{phase, event.tfinger.fingerId, toPixels(event.tfinger.x, w),
                                     toPixels(event.tfinger.y, h), toPixels(event.tfinger.dx, w),
                                     toPixels(event.tfinger.dy, h)});
        break;
    }
    default:
        break;
    }
}

Display::Display(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Display::~Display() = default;

std::unique_ptr<Display> Display::Create(const DisplayConfig& config, Log& log)
{
    const bool offscreen = config.mode == DisplayMode::Offscreen;
#if defined(__linux__) && !defined(__ANDROID__)
    if (!offscreen && !HasEnv("DISPLAY") && !HasEnv("WAYLAND_DISPLAY")) {
        log.Error("cannot open a window: DISPLAY is not set (no X server to show it on); run "
                  "with --headless to play without a window");
        return nullptr;
    }
#endif
    auto impl = std::make_unique<Impl>(log);

    // Offscreen must never reach for a window system: name the driver, or SDL tries them all
    // and prints a Wayland error before it falls back. The tests' dummy or offscreen choice
    // from the environment is kept.
    if (offscreen) {
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        const bool headlessDriver = asked != nullptr && (std::strcmp(asked, "dummy") == 0 ||
                                                         std::strcmp(asked, "offscreen") == 0);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, headlessDriver ? asked : "dummy",
                                SDL_HINT_OVERRIDE);
    }
    // A phone's back key then arrives as a key instead of closing the app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started != 0) {
        log.Error(std::string("cannot start the video system: ") + SDL_GetError());
        return nullptr;
    }
    impl->videoStarted = true;

    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.resizable && !offscreen)
        flags |= SDL_WINDOW_RESIZABLE;
    if (config.fullscreen && !offscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window =
        SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         std::max(config.width, 1), std::max(config.height, 1), flags);
    if (impl->window == nullptr) {
        log.Error(std::string("cannot open a window: ") + SDL_GetError());
        return nullptr;
    }
    impl->windowId = SDL_GetWindowID(impl->window);

    // SDL turns batching off whenever a render driver is named (by us below, or by the player
    // through SDL_RENDER_DRIVER); batching is what keeps many sprites cheap.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    const bool wantSoftware = offscreen || config.softwareRenderer;
    if (!wantSoftware) {
        impl->renderer = SDL_CreateRenderer(impl->window, -1,
                                            SDL_RENDERER_ACCELERATED |
                                                (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
        if (impl->renderer == nullptr) {
            log.Warn(std::string("no hardware renderer (") + SDL_GetError() +
                     "): drawing in software");
        } else if (SDL_RendererInfo info; SDL_GetRendererInfo(impl->renderer, &info) == 0 &&
                                          !HasEnv("SDL_RENDER_DRIVER") &&
                                          DrawsThroughSoftwareGl(info)) {
            log.Info("the OpenGL driver draws on the processor: drawing with the software "
                     "renderer instead");
            SDL_DestroyRenderer(impl->renderer);
            impl->renderer = nullptr;
            // The window's pixels then go to the screen through the window system's shared
            // memory, not through that same OpenGL.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
    }
    if (impl->renderer == nullptr) {
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }
    if (impl->renderer == nullptr) {
        log.Error(std::string("cannot create a renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(impl->renderer, &info);
    impl->rendererName = info.name != nullptr ? info.name : "";
    impl->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 || impl->rendererName == "software";
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);

    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0)
        log.Warn(std::string("PNG images cannot be loaded: ") + SDL_GetError());

    if (TTF_Init() != 0) {
        log.Error(std::string("cannot start the font renderer: ") + SDL_GetError());
    } else {
        impl->ttfStarted = true;
        if (const auto regular = FindFont(config.fontDirectories, "DejaVuSans.ttf")) {
            impl->regularFont = *regular;
            if (const auto bold = FindFont(config.fontDirectories, "DejaVuSans-Bold.ttf")) {
                impl->boldFont = *bold;
            } else {
                impl->syntheticBold = true;
                log.Warn("DejaVuSans-Bold.ttf not found: bold text is emboldened by the font "
                         "renderer");
            }
        } else {
            std::string folders;
            for (const auto& folder : config.fontDirectories)
                folders += (folders.empty() ? "" : ", ") + folder.string();
            log.Error("no text can be drawn: DejaVuSans.ttf not found in " +
                      (folders.empty() ? std::string("(no folders)") : folders) +
                      " (install fonts-dejavu-core)");
        }
    }
    return std::unique_ptr<Display>(new Display(std::move(impl)));
}

PixelSize Display::OutputSize() const
{
    return m_impl->Output();
}

float Display::PixelScale() const
{
    return m_impl->Scale();
}

void Display::SetSize(int width, int height)
{
    SDL_SetWindowSize(m_impl->window, std::max(width, 1), std::max(height, 1));
}

bool Display::SetFullscreen(bool fullscreen)
{
    if (SDL_SetWindowFullscreen(m_impl->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) !=
        0) {
        m_impl->lastError = std::string("cannot change to or from fullscreen: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool Display::Fullscreen() const
{
    return (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

PixelSize Display::WindowSize() const
{
    PixelSize size;
    SDL_GetWindowSize(m_impl->window, &size.width, &size.height);
    return size;
}

bool Display::SetIcon(const std::filesystem::path& image)
{
    const SurfacePtr surface = LoadSurface(image, 1.0f, m_impl->lastError);
    if (!surface)
        return false;
    SDL_SetWindowIcon(m_impl->window, surface.get());
    return true;
}

bool Display::IsSoftware() const
{
    return m_impl->software;
}

std::string Display::RendererName() const
{
    return m_impl->rendererName;
}

TextureId Display::LoadImage(const std::filesystem::path& path, float rasterScale)
{
    Impl& impl = *m_impl;
    if (!(rasterScale > 0.0f) || !std::isfinite(rasterScale)) {
        impl.lastError = path.string() + ": the raster scale must be above 0";
        return {};
    }
    auto cacheKey = std::pair{path.lexically_normal().string(), rasterScale};
    if (const auto found = impl.imageCache.find(cacheKey); found != impl.imageCache.end()) {
        ++impl.textures[found->second.value - 1].holds;
        return found->second;
    }
    const SurfacePtr loaded = LoadSurface(path, rasterScale, impl.lastError);
    const SurfacePtr surface(
        loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0) : nullptr);
    if (!surface) {
        if (loaded)
            impl.lastError = path.string() + ": cannot convert the image (" + SDL_GetError() + ")";
        return {};
    }
    TexturePtr texture(SDL_CreateTextureFromSurface(impl.renderer, surface.get()));
    if (!texture) {
        impl.lastError = path.string() + ": cannot make a texture (" + SDL_GetError() + ")";
        return {};
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    const SurfaceCoverage coverage = Cover(*surface);
    impl.textures.push_back({std::move(texture),
                             surface->w,
                             surface->h,
                             1,
                             cacheKey,
                             coverage.opaque,
                             coverage.content,
                             coverage.solid,
                             coverage.cells,
                             {}});
    const TextureId id{static_cast<std::uint32_t>(impl.textures.size())};
    impl.imageCache.emplace(std::move(cacheKey), id);
    return id;
}

TextureId Display::Impl::DrawInto(PixelSize size, const std::function<void()>& draw,
                                  bool premultiplied)
{
    if (size.width <= 0 || size.height <= 0 || SDL_RenderTargetSupported(renderer) == SDL_FALSE)
        return {};
    TexturePtr target(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, size.width, size.height));
    if (!target) {
        lastError = std::string("cannot make a texture to draw into (") + SDL_GetError() + ")";
        return {};
    }
    SDL_Texture* screen = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, target.get());
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    composing = true;
    draw();
    composing = false;
    std::vector<Uint32> pixels(static_cast<std::size_t>(size.width) * size.height);
    const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                           pixels.data(), size.width * 4) == 0;
    SDL_SetRenderTarget(renderer, screen);
    if (!read) {
        lastError = std::string("cannot read a drawn texture back (") + SDL_GetError() + ")";
        return {};
    }
    if (premultiplied) {
        // Blending over transparent pixels leaves each colour multiplied by its alpha; a
        // texture holds colours as they are, to be multiplied when it is drawn.
        for (Uint32& p : pixels) {
            const Uint32 a = p >> 24;
            if (a == 0 || a == 255)
                continue;
            const auto channel = [a](Uint32 v) {
                return std::min<Uint32>(255, (v * 255 + a / 2) / a);
            };
            p = (a << 24) | (channel(p >> 16 & 0xFF) << 16) | (channel(p >> 8 & 0xFF) << 8) |
                channel(p & 0xFF);
        }
    }
    const SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), size.width, size.height, 32, size.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!view)
        return {};
    // A texture of its own, made from the pixels: what was drawn into stays as it is.
    TexturePtr texture = premultiplied
                             ? TexturePtr(SDL_CreateTextureFromSurface(renderer, view.get()))
                             : std::move(target);
    if (!texture) {
        lastError = std::string("cannot make a texture (") + SDL_GetError() + ")";
        return {};
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    SurfaceCoverage coverage = Cover(*view);
    textures.push_back({std::move(texture),
                        size.width,
                        size.height,
                        1,
                        {},
                        coverage.opaque,
                        coverage.content,
                        coverage.solid,
                        std::move(coverage.cells),
                        {}});
    return TextureId{static_cast<std::uint32_t>(textures.size())};
}

TextureId Display::Resample(TextureId texture, PixelSize size)
{
    Impl& impl = *m_impl;
    const Impl::TextureEntry* entry = impl.Live(texture);
    if (entry == nullptr)
        return {};
    SDL_Texture* source = entry->texture.get();
    // Copied, alpha and all, by the renderer's own scaling: the very pixels a scaled draw
    // makes before it blends them.
    return impl.DrawInto(
        size,
        [&impl, source, size] {
            SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(source, 255, 255, 255);
            SDL_SetTextureAlphaMod(source, 255);
            const SDL_Rect whole{0, 0, size.width, size.height};
            SDL_RenderCopy(impl.renderer, source, nullptr, &whole);
        },
        false);
}

TextureId Display::Compose(PixelSize size, const std::vector<ComposedLayer>& layers)
{
    return m_impl->DrawInto(
        size,
        [this, &layers] {
            for (const ComposedLayer& layer : layers)
                DrawImage(layer.texture, layer.draw);
        },
        true);
}

bool Display::HasContentIn(TextureId texture, RectPx rect) const
{
    const Impl::TextureEntry* entry = m_impl->Live(texture);
    if (entry == nullptr || entry->cells.empty())
        return false;
    const int across = CellsAcross(entry->width);
    const int down = CellsAcross(entry->height);
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.x)) / kCell);
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.y)) / kCell);
    const int x1 = std::min(across - 1, (static_cast<int>(std::ceil(rect.x + rect.w)) - 1) / kCell);
    const int y1 = std::min(down - 1, (static_cast<int>(std::ceil(rect.y + rect.h)) - 1) / kCell);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (entry->cells[static_cast<std::size_t>(y) * across + x])
                return true;
    return false;
}

TextureId Display::CreateTexture(const Image& image)
{
    Impl& impl = *m_impl;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        impl.lastError = "cannot make a texture of an empty image";
        return {};
    }
    TexturePtr texture(SDL_CreateTexture(impl.renderer, SDL_PIXELFORMAT_RGBA32,
                                         SDL_TEXTUREACCESS_STATIC, image.width, image.height));
    if (!texture ||
        SDL_UpdateTexture(texture.get(), nullptr, image.rgba.data(), image.width * 4) != 0) {
        impl.lastError = std::string("cannot make a texture (") + SDL_GetError() + ")";
        return {};
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    // What the pixels cover, found as for a loaded image.
    const SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_RGBA32));
    const SurfacePtr argb(view ? SDL_ConvertSurfaceFormat(view.get(), SDL_PIXELFORMAT_ARGB8888, 0)
                               : nullptr);
    SurfaceCoverage coverage = argb ? Cover(*argb) : SurfaceCoverage{false, {}, {}, {}};
    // A key LoadImage never uses (its scales are above 0), so the picture is never shared.
    const auto key = std::pair{std::string(), -static_cast<float>(impl.textures.size() + 1)};
    impl.textures.push_back({std::move(texture),
                             image.width,
                             image.height,
                             1,
                             key,
                             coverage.opaque,
                             coverage.content,
                             coverage.solid,
                             std::move(coverage.cells),
                             {}});
    return TextureId{static_cast<std::uint32_t>(impl.textures.size())};
}

void Display::ReleaseImage(TextureId texture)
{
    Impl::TextureEntry* entry = m_impl->Live(texture);
    if (entry == nullptr || --entry->holds > 0)
        return;
    // A resampled texture has no file and is in no cache.
    if (!entry->cacheKey.first.empty())
        m_impl->imageCache.erase(entry->cacheKey);
    entry->texture.reset();
    entry->turned.texture.reset();
    entry->width = 0;
    entry->height = 0;
}

Vec2 Display::ImageSize(TextureId texture) const
{
    const Impl::TextureEntry* entry = m_impl->Live(texture);
    if (entry == nullptr)
        return {};
    return {static_cast<float>(entry->width), static_cast<float>(entry->height)};
}

ImageCoverage Display::Coverage(TextureId texture) const
{
    const Impl::TextureEntry* entry = m_impl->Live(texture);
    if (entry == nullptr)
        return {};
    return {entry->opaque, ToRectPx(entry->content), ToRectPx(entry->solid)};
}

const std::string& Display::LastError() const
{
    return m_impl->lastError;
}

void Display::Clear(Color color)
{
    m_impl->presentedSinceDraw = false;
    m_impl->stats = {};
    m_impl->statsOutput = m_impl->Output();
    SDL_SetRenderDrawColor(m_impl->renderer, ToByte(color.r), ToByte(color.g), ToByte(color.b),
                           255);
    SDL_RenderClear(m_impl->renderer);
}

void Display::DrawImage(TextureId texture, const ImageDraw& draw)
{
    Impl& impl = *m_impl;
    impl.presentedSinceDraw = false;
    Impl::TextureEntry* entry = impl.Live(texture);
    if (entry == nullptr)
        return;
    SDL_Texture* sdlTexture = entry->texture.get();
    const Rgba8 modulation{ToByte(draw.tint.r), ToByte(draw.tint.g), ToByte(draw.tint.b),
                           ToByte(draw.tint.a)};
    SDL_Rect part{0, 0, entry->width, entry->height};
    if (draw.source.w > 0.0f && draw.source.h > 0.0f) {
        const SDL_Rect asked{static_cast<int>(std::lround(draw.source.x)),
                             static_cast<int>(std::lround(draw.source.y)),
                             static_cast<int>(std::lround(draw.source.w)),
                             static_cast<int>(std::lround(draw.source.h))};
        if (SDL_IntersectRect(&asked, &part, &part) == SDL_FALSE)
            return;
    }
    const SDL_FPoint pivot{draw.pivot.x * draw.size.x, draw.pivot.y * draw.size.y};
    const SDL_FRect target{draw.position.x - pivot.x, draw.position.y - pivot.y, draw.size.x,
                           draw.size.y};
    const int flip =
        (draw.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) | (draw.flipY ? SDL_FLIP_VERTICAL : 0);
    // SDL turns clockwise on the screen; the game's angles are counter-clockwise.
    const double angle = -draw.rotation;
    const bool opaqueTint = modulation.a == 255;
    const bool oneToOne = std::fabs(target.w - static_cast<float>(part.w)) < 0.01f &&
                          std::fabs(target.h - static_cast<float>(part.h)) < 0.01f;
    if (!oneToOne || angle != 0.0) {
        if (impl.software && !impl.composing && angle != 0.0 &&
            static_cast<long>(part.w) * part.h >= kTurnedCopyPixels &&
            impl.DrawTurned(*entry, part, target, angle, pivot, flip, modulation))
            return;
        impl.Copy(sdlTexture, &part, target, angle, pivot, flip, modulation,
                  !(entry->opaque && opaqueTint && angle == 0.0));
        return;
    }
    // Upright and pixel for pixel: only the content, and its solid middle copied without
    // blending. A part of the texture lands where it would in the whole drawn rectangle,
    // mirrored with it. (Turned, a part would be sampled a fraction of a pixel off.)
    const auto place = [&](const SDL_Rect& piece) {
        const float dx = (flip & SDL_FLIP_HORIZONTAL) != 0
                             ? static_cast<float>(part.x + part.w - piece.x - piece.w)
                             : static_cast<float>(piece.x - part.x);
        const float dy = (flip & SDL_FLIP_VERTICAL) != 0
                             ? static_cast<float>(part.y + part.h - piece.y - piece.h)
                             : static_cast<float>(piece.y - part.y);
        return SDL_FRect{target.x + dx, target.y + dy, static_cast<float>(piece.w),
                         static_cast<float>(piece.h)};
    };
    SDL_Rect content;
    if (SDL_IntersectRect(&entry->content, &part, &content) == SDL_FALSE)
        return;
    SDL_Rect solid;
    // A solid middle is worth a copy of its own when it is a good share of the content; the
    // edges around it are then blended in up to four strips. Only in software: a graphics
    // card blends as fast as it copies, and every draw has a cost of its own.
    const bool split =
        impl.software && opaqueTint && SDL_IntersectRect(&entry->solid, &content, &solid) &&
        static_cast<long>(solid.w) * solid.h * 2 >= static_cast<long>(content.w) * content.h &&
        solid.w >= 16 && solid.h >= 16;
    if (!split || (solid.w == content.w && solid.h == content.h)) {
        const bool blended = !(opaqueTint && (entry->opaque || split));
        impl.Copy(sdlTexture, &content, place(content), 0.0, {}, flip, modulation, blended);
        return;
    }
    impl.Copy(sdlTexture, &solid, place(solid), 0.0, {}, flip, modulation, false);
    const SDL_Rect strips[] = {
        {content.x, content.y, content.w, solid.y - content.y},
        {content.x, solid.y + solid.h, content.w, content.y + content.h - solid.y - solid.h},
        {content.x, solid.y, solid.x - content.x, solid.h},
        {solid.x + solid.w, solid.y, content.x + content.w - solid.x - solid.w, solid.h},
    };
    for (const SDL_Rect& strip : strips)
        if (strip.w > 0 && strip.h > 0)
            impl.Copy(sdlTexture, &strip, place(strip), 0.0, {}, flip, modulation, true);
}

void Display::FillRect(RectPx rect, Color color)
{
    m_impl->presentedSinceDraw = false;
    const Rgba8 fill{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    // An opaque fill covers what is beneath: nothing to blend with.
    const bool blended = fill.a != 255;
    SDL_SetRenderDrawBlendMode(m_impl->renderer,
                               blended ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_impl->renderer, fill.r, fill.g, fill.b, fill.a);
    const SDL_FRect area{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderFillRectF(m_impl->renderer, &area);
    m_impl->Count(area, 0.0, {}, blended);
    if (m_impl->recording != nullptr)
        m_impl->recording->push_back({nullptr, {}, rect, 0.0f, {}, false, false, fill, blended});
}

void Display::DrawText(std::string_view text, const TextStyle& style, RectPx box)
{
    Impl& impl = *m_impl;
    impl.presentedSinceDraw = false;
    Impl::TextEntry* entry = impl.Text(text, style.sizePx, style.bold, style.align);
    if (entry == nullptr)
        return;
    const auto w = static_cast<float>(entry->width);
    const auto h = static_cast<float>(entry->height);
    float x = box.x;
    if (style.align == TextAlign::Centre)
        x += (box.w - w) * 0.5f;
    else if (style.align == TextAlign::Right)
        x += box.w - w;
    float y = box.y;
    if (style.verticalAlign == TextVerticalAlign::Middle)
        y += (box.h - h) * 0.5f;
    else if (style.verticalAlign == TextVerticalAlign::Bottom)
        y += box.h - h;
    // Whole pixels keep the glyphs as sharp as they were rendered.
    const SDL_Rect target{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                          entry->width, entry->height};
    SDL_Texture* texture = entry->texture.get();
    SDL_SetTextureColorMod(texture, ToByte(style.color.r), ToByte(style.color.g),
                           ToByte(style.color.b));
    SDL_SetTextureAlphaMod(texture, ToByte(style.color.a));
    SDL_RenderCopy(impl.renderer, texture, nullptr, &target);
    const SDL_FRect area{static_cast<float>(target.x), static_cast<float>(target.y),
                         static_cast<float>(target.w), static_cast<float>(target.h)};
    impl.Count(area, 0.0, {}, true);
    if (impl.recording != nullptr)
        impl.recording->push_back({texture,
                                   {},
                                   {area.x, area.y, area.w, area.h},
                                   0.0f,
                                   {},
                                   false,
                                   false,
                                   {ToByte(style.color.r), ToByte(style.color.g),
                                    ToByte(style.color.b), ToByte(style.color.a)},
                                   true});
}

Vec2 Display::MeasureText(std::string_view text, int sizePx, bool bold)
{
    const Impl::TextEntry* entry = m_impl->Text(text, sizePx, bold, TextAlign::Left);
    if (entry == nullptr)
        return {};
    return {static_cast<float>(entry->width), static_cast<float>(entry->height)};
}

bool Display::TextAvailable() const
{
    return !m_impl->regularFont.empty();
}

std::size_t Display::TextCacheSize() const
{
    return m_impl->texts.size();
}

void Display::Present()
{
    Impl& impl = *m_impl;
    SDL_RenderPresent(impl.renderer);
    impl.presentedSinceDraw = true;
    ++impl.frame;
    std::erase_if(impl.texts, [&](const auto& item) {
        return impl.frame - item.second.lastUsedFrame > kTextCacheFrames;
    });
    std::erase_if(impl.turnedEntries, [&](std::size_t index) {
        Impl::TextureEntry::Turned& turned = impl.textures[index].turned;
        if (turned.texture && impl.frame - turned.usedFrame <= kTurnedCopyFrames)
            return false;
        turned.texture.reset();
        return true;
    });
}

const DrawStats& Display::FrameStats() const
{
    return m_impl->stats;
}

void Display::RecordDraws(std::vector<NativeDraw>* draws)
{
    m_impl->recording = draws;
}

Image Display::ReadPixels()
{
    Impl& impl = *m_impl;
    if (!impl.software && impl.presentedSinceDraw) {
        impl.lastError = "the frame was already presented: read it back before Present";
        return {};
    }
    const PixelSize size = impl.Output();
    Image image;
    image.width = size.width;
    image.height = size.height;
    image.rgba.resize(static_cast<std::size_t>(size.width) * size.height * 4);
    if (SDL_RenderReadPixels(impl.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.rgba.data(),
                             size.width * 4) != 0) {
        impl.lastError = std::string("cannot read the frame back: ") + SDL_GetError();
        return {};
    }
    return image;
}

namespace {

// An SDL stream that collects what is written into memory: the PNG encoder does not tell when a
// write to a file fails, so the file is written apart, with every write checked.
SDL_RWops* MemorySink(std::vector<unsigned char>& bytes)
{
    SDL_RWops* sink = SDL_AllocRW();
    if (!sink)
        return nullptr;
    sink->type = SDL_RWOPS_UNKNOWN;
    sink->hidden.unknown.data1 = &bytes;
    sink->size = [](SDL_RWops* rw) -> Sint64 {
        return static_cast<Sint64>(
            static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1)->size());
    };
    sink->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
        const auto size = static_cast<Sint64>(
            static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1)->size());
        // Only telling where the end is: the encoder writes straight through.
        return offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END) ? size : -1;
    };
    sink->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    sink->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
        auto& out = *static_cast<std::vector<unsigned char>*>(rw->hidden.unknown.data1);
        const auto* from = static_cast<const unsigned char*>(data);
        out.insert(out.end(), from, from + size * count);
        return count;
    };
    sink->close = [](SDL_RWops* rw) {
        SDL_FreeRW(rw);
        return 0;
    };
    return sink;
}

// Writes `bytes` into the open file `fd` and closes it; false with `error` set when a write
// fails.
bool WriteAll(int fd, const std::vector<unsigned char>& bytes, std::string& error)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? std::strerror(errno) : "nothing could be written";
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Writes `bytes` to `path`. A regular file (or a new one) gets them through a file beside it
// that takes its place only once every byte is on the disk: a full disk leaves no cut file, and
// an earlier file at `path` stays as it was; a link to a regular file keeps pointing at it.
// Anything else there (a FIFO, a terminal, /dev/null) is written into as it is, never replaced:
// the bytes are meant for whatever reads it.
bool WriteWhole(const std::filesystem::path& path, const std::vector<unsigned char>& bytes,
                std::string& error)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // Not waiting for a FIFO's reader: one that nothing reads from is an error.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            error = errno == ENXIO ? "nothing reads from it" : std::strerror(errno);
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return WriteAll(fd, bytes, error);
    }
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        const std::filesystem::path real = std::filesystem::canonical(path, ec);
        if (!ec)
            target = real;
    }
    std::filesystem::path partial = target;
    partial += ".partial";
    const int fd = ::open(partial.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes, error);
    if (written)
        std::filesystem::rename(partial, target, ec);
    if (!written || ec) {
        if (written)
            error = ec.message();
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

}

Image ReadPng(const std::filesystem::path& path, std::string& error)
{
    const SurfacePtr loaded(IMG_Load(path.c_str()));
    const SurfacePtr surface(
        loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0) : nullptr);
    if (!surface) {
        error = path.string() + ": not a readable PNG image (" + SDL_GetError() + ")";
        return {};
    }
    Image image;
    image.width = surface->w;
    image.height = surface->h;
    image.rgba.resize(static_cast<std::size_t>(surface->w) * surface->h * 4);
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    const auto rowBytes = static_cast<std::size_t>(surface->w) * 4;
    for (int y = 0; y < surface->h; ++y)
        std::memcpy(image.rgba.data() + y * rowBytes, pixels + y * surface->pitch, rowBytes);
    return image;
}

bool WritePng(const Image& image, const std::filesystem::path& path, std::string& error)
{
    // SDL only reads the pixels it is given here.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_RGBA32));
    std::vector<unsigned char> png;
    SDL_RWops* sink = surface ? MemorySink(png) : nullptr;
    if (!sink || IMG_SavePNG_RW(surface.get(), sink, 1) != 0 || png.empty()) {
        error = SDL_GetError();
        return false;
    }
    return WriteWhole(path, png, error);
}

bool Display::SavePng(const std::filesystem::path& path)
{
    const Image image = ReadPixels();
    if (image.rgba.empty())
        return false;
    std::string error;
    if (!WritePng(image, path, error)) {
        m_impl->lastError = path.string() + ": cannot save the screenshot (" + error + ")";
        return false;
    }
    return true;
}

void Display::PollEvents(std::vector<InputEvent>& events)
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        m_impl->Translate(event, events);
}

bool Display::PushEvent(const InputEvent& input)
{
    struct Pusher
    {
        Impl& impl;

        static bool Push(SDL_Event& event) { return SDL_PushEvent(&event) == 1; }
        // Output pixels back to the window coordinates that SDL's mouse events carry.
        Sint32 ToWindow(float pixels) const
        {
            return static_cast<Sint32>(std::lround(pixels / impl.Scale()));
        }

        bool operator()(const QuitEvent&) const
        {
            SDL_Event event = BlankEvent(SDL_QUIT);
            return Push(event);
        }
        bool operator()(const WindowResizedEvent& e) const
        {
            SDL_Event event = BlankEvent(SDL_WINDOWEVENT);
            event.window.windowID = impl.windowId;
            event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
            event.window.data1 = ToWindow(static_cast<float>(e.width));
            event.window.data2 = ToWindow(static_cast<float>(e.height));
            return Push(event);
        }
        bool operator()(const AppBackgroundEvent&) const
        {
            SDL_Event event = BlankEvent(SDL_APP_WILLENTERBACKGROUND);
            return Push(event);
        }
        bool operator()(const AppTerminatingEvent&) const
        {
            SDL_Event event = BlankEvent(SDL_APP_TERMINATING);
            return Push(event);
        }
        bool operator()(const KeyEvent& e) const
        {
            SDL_Event event = BlankEvent(e.down ? SDL_KEYDOWN : SDL_KEYUP);
            event.key.windowID = impl.windowId;
            event.key.state = e.down ? SDL_PRESSED : SDL_RELEASED;
            event.key.repeat = e.repeat ? 1 : 0;
            event.key.keysym.sym = SdlFromKey(e.key);
            event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
            return Push(event);
        }
        bool operator()(const TextInputEvent& e) const
        {
            // SDL queues pushed text even with text input off, where a keyboard would type
            // nothing.
            if (SDL_IsTextInputActive() == SDL_FALSE)
                return false;
            std::string_view rest = e.text;
            constexpr std::size_t kCapacity = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
            while (!rest.empty()) {
                SDL_Event event = BlankEvent(SDL_TEXTINPUT);
                event.text.windowID = impl.windowId;
                const std::size_t length = Utf8Prefix(rest, kCapacity);
                std::memcpy(event.text.text, rest.data(), length);
                rest.remove_prefix(length);
                if (!Push(event))
                    return false;
            }
            return true;
        }
        bool operator()(const MouseMoveEvent& e) const
        {
            SDL_Event event = BlankEvent(SDL_MOUSEMOTION);
            event.motion.windowID = impl.windowId;
            event.motion.which = e.fromTouch ? SDL_TOUCH_MOUSEID : 0;
            event.motion.x = ToWindow(e.x);
            event.motion.y = ToWindow(e.y);
            event.motion.xrel = ToWindow(e.dx);
            event.motion.yrel = ToWindow(e.dy);
            return Push(event);
        }
        bool operator()(const MouseButtonEvent& e) const
        {
            SDL_Event event = BlankEvent(e.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
            event.button.windowID = impl.windowId;
            event.button.which = e.fromTouch ? SDL_TOUCH_MOUSEID : 0;
            event.button.button = SdlFromButton(e.button);
            event.button.state = e.down ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = ToWindow(e.x);
            event.button.y = ToWindow(e.y);
            return Push(event);
        }
        bool operator()(const FingerEvent& e) const
        {
            const Uint32 type = e.phase == FingerPhase::Down ? SDL_FINGERDOWN
                                : e.phase == FingerPhase::Up ? SDL_FINGERUP
                                                             : SDL_FINGERMOTION;
            SDL_Event event = BlankEvent(type);
            const PixelSize size = impl.Output();
            const auto w = static_cast<double>(std::max(size.width, 1));
            const auto h = static_cast<double>(std::max(size.height, 1));
            event.tfinger.touchId = kInjectedTouchId;
            event.tfinger.fingerId = e.fingerId;
            event.tfinger.windowID = impl.windowId;
            event.tfinger.x = static_cast<float>(e.x / w);
            event.tfinger.y = static_cast<float>(e.y / h);
            event.tfinger.dx = static_cast<float>(e.dx / w);
            event.tfinger.dy = static_cast<float>(e.dy / h);
            event.tfinger.pressure = e.phase == FingerPhase::Up ? 0.0f : 1.0f;
            return Push(event);
        }
    };
    return std::visit(Pusher{*m_impl}, input);
}

void Display::StartTextInput()
{
    SDL_StartTextInput();
}

void Display::StopTextInput()
{
    SDL_StopTextInput();
}

void* Display::NativeRenderer() const
{
    return m_impl->renderer;
}

void* Display::NativeTexture(TextureId texture) const
{
    const Impl::TextureEntry* entry = m_impl->Live(texture);
    return entry != nullptr ? entry->texture.get() : nullptr;
}
}
