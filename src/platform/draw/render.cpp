#include "platform/draw/render.h"

#include "platform/core/log.h"
#include "platform/draw/render_internal.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

// The display's window and renderer: which renderer draws (the software one where the only
// OpenGL draws on the processor), the fonts found, the window's size, fullscreen and icon.

namespace platform {
using namespace draw_detail;

namespace {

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

bool HasEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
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

}

bool ShowErrorBox(const std::string& title, const std::string& message)
{
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(),
                                    nullptr) == 0;
}

Display::Impl::~Impl()
{
    // The reader's thread may be rasterising: it finishes that image before SDL_image stops.
    reader.reset();
    texts.clear();
    textures.Clear();
    fonts.clear();
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
    if (window != nullptr)
        SDL_DestroyWindow(window);
    if (ttfStarted)
        TTF_Quit();
    IMG_Quit();
    ClosePads();
    if (padsStarted)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (videoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
    impl->presentUnchanged = config.presentUnchanged;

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
    // Game pads are plugged in and out while the game runs: SDL tells of each one, those
    // already plugged in included, as an event. A window without the keyboard's focus hears
    // no pad unless asked; a run without a screen has no focus to give.
    if (offscreen)
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        impl->padsStarted = true;
    else
        log.Warn(std::string("game pads cannot be used: ") + SDL_GetError());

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
        }
    }
    if (impl->renderer == nullptr) {
        // A software renderer's window goes to the screen through the window system's shared
        // memory, not through an OpenGL that would draw it on the processor once more.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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

const std::string& Display::LastError() const
{
    return m_impl->lastError;
}

void* Display::NativeRenderer() const
{
    m_impl->shownKnown = false;
    return m_impl->renderer;
}

}
