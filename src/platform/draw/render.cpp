#include "platform/draw/render.h"

#include "platform/core/log.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace platform {
namespace {

// A text not drawn or measured for this many frames leaves the cache.
constexpr std::uint64_t kTextCacheFrames = 60;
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

Uint8 ToByte(float channel)
{
    return static_cast<Uint8>(std::lround(Clamp(channel, 0.0f, 1.0f) * 255.0f));
}

#if defined(__linux__) && !defined(__ANDROID__)
bool HasEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}
#endif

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
    std::ifstream file(path, std::ios::binary);
    const std::string svg{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file && !file.eof()) {
        lastError = path.string() + ": cannot read the file";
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

bool SystemUrlOpener::OpenUrl(const std::string& url)
{
    return IsWebAddress(url) && SDL_OpenURL(url.c_str()) == 0;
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
    bool textWarned = false;

    std::uint64_t frame = 0;
    bool presentedSinceDraw = false;
    std::string lastError;
};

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
    // Only a multi-line text depends on the alignment: its lines are laid out inside it.
    std::string key = std::to_string(sizePx) + (bold ? 'b' : 'r') +
                      (multiLine ? static_cast<char>('0' + static_cast<int>(align)) : '-');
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
    return &texts.emplace(std::move(key), std::move(entry)).first->second;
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
        if (impl->renderer == nullptr)
            log.Warn(std::string("no hardware renderer (") + SDL_GetError() +
                     "): drawing in software");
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
    const SurfacePtr surface = LoadSurface(path, rasterScale, impl.lastError);
    if (!surface)
        return {};
    TexturePtr texture(SDL_CreateTextureFromSurface(impl.renderer, surface.get()));
    if (!texture) {
        impl.lastError = path.string() + ": cannot make a texture (" + SDL_GetError() + ")";
        return {};
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    impl.textures.push_back({std::move(texture), surface->w, surface->h, 1, cacheKey});
    const TextureId id{static_cast<std::uint32_t>(impl.textures.size())};
    impl.imageCache.emplace(std::move(cacheKey), id);
    return id;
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
    // A key LoadImage never uses (its scales are above 0), so the picture is never shared.
    const auto key = std::pair{std::string(), -static_cast<float>(impl.textures.size() + 1)};
    impl.textures.push_back({std::move(texture), image.width, image.height, 1, key});
    return TextureId{static_cast<std::uint32_t>(impl.textures.size())};
}

void Display::ReleaseImage(TextureId texture)
{
    Impl::TextureEntry* entry = m_impl->Live(texture);
    if (entry == nullptr || --entry->holds > 0)
        return;
    m_impl->imageCache.erase(entry->cacheKey);
    entry->texture.reset();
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

const std::string& Display::LastError() const
{
    return m_impl->lastError;
}

void Display::Clear(Color color)
{
    m_impl->presentedSinceDraw = false;
    SDL_SetRenderDrawColor(m_impl->renderer, ToByte(color.r), ToByte(color.g), ToByte(color.b),
                           255);
    SDL_RenderClear(m_impl->renderer);
}

void Display::DrawImage(TextureId texture, const ImageDraw& draw)
{
    Impl& impl = *m_impl;
    impl.presentedSinceDraw = false;
    const Impl::TextureEntry* entry = impl.Live(texture);
    if (entry == nullptr)
        return;
    SDL_Texture* sdlTexture = entry->texture.get();
    // One texture serves every tint: the modulation is recorded with each queued copy.
    SDL_SetTextureColorMod(sdlTexture, ToByte(draw.tint.r), ToByte(draw.tint.g),
                           ToByte(draw.tint.b));
    SDL_SetTextureAlphaMod(sdlTexture, ToByte(draw.tint.a));
    const SDL_FPoint pivot{draw.pivot.x * draw.size.x, draw.pivot.y * draw.size.y};
    const SDL_FRect target{draw.position.x - pivot.x, draw.position.y - pivot.y, draw.size.x,
                           draw.size.y};
    const int flip =
        (draw.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE) | (draw.flipY ? SDL_FLIP_VERTICAL : 0);
    // SDL turns clockwise on the screen; the game's angles are counter-clockwise.
    SDL_RenderCopyExF(impl.renderer, sdlTexture, nullptr, &target, -draw.rotation, &pivot,
                      static_cast<SDL_RendererFlip>(flip));
}

void Display::FillRect(RectPx rect, Color color)
{
    m_impl->presentedSinceDraw = false;
    SDL_SetRenderDrawColor(m_impl->renderer, ToByte(color.r), ToByte(color.g), ToByte(color.b),
                           ToByte(color.a));
    const SDL_FRect area{rect.x, rect.y, rect.w, rect.h};
    SDL_RenderFillRectF(m_impl->renderer, &area);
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

// Writes `bytes` to `path` through a file beside it that takes its place only once every byte is
// on the disk: a full disk leaves no cut file, and an earlier file at `path` stays as it was.
bool WriteWhole(const std::filesystem::path& path, const std::vector<unsigned char>& bytes,
                std::string& error)
{
    std::filesystem::path partial = path;
    partial += ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int why = errno;
    written = std::fflush(file) == 0 && written;
    if (!written)
        why = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        why = errno;
    }
    std::error_code ec;
    if (written)
        std::filesystem::rename(partial, path, ec);
    if (!written || ec) {
        error = written ? ec.message() : std::strerror(why);
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

}

bool Display::SavePng(const std::filesystem::path& path)
{
    Image image = ReadPixels();
    if (image.rgba.empty())
        return false;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        image.rgba.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32));
    std::vector<unsigned char> png;
    SDL_RWops* sink = surface ? MemorySink(png) : nullptr;
    if (!sink || IMG_SavePNG_RW(surface.get(), sink, 1) != 0 || png.empty()) {
        m_impl->lastError = path.string() + ": cannot save the screenshot (" + SDL_GetError() + ")";
        return false;
    }
    std::string error;
    if (!WriteWhole(path, png, error)) {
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
