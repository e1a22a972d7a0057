#pragma once

#include "platform/core/math.h"
#include "platform/core/web_address.h"
#include "platform/input/window_events.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Display;
class Log;

/// Where a Display draws.
enum class DisplayMode
{
    /// A real window: a hardware renderer where there is one, the software renderer otherwise.
    Window,
    /// No window system at all: the software renderer draws into a target of the configured
    /// size, with the same pixels on every run.
    Offscreen,
};

/// How to open the display.
struct DisplayConfig
{
    /// The window's title bar text.
    std::string title = "Drag Racing";
    /// Window size in window coordinates (Offscreen: the target size in pixels). On a high-DPI
    /// screen the output has more pixels than this; see Display::OutputSize.
    int width = 1280;
    int height = 720;
    /// Window only: the player may resize the window.
    bool resizable = true;
    DisplayMode mode = DisplayMode::Window;
    /// Window only: use the software renderer even where a hardware one exists, so that a
    /// window gives the same pixels as an Offscreen run (golden images under Xvfb).
    bool softwareRenderer = false;
    /// Window only: wait for the screen's refresh in Present.
    bool vsync = true;
    /// Draw and present every frame, even one whose draws are those of the frame the screen
    /// shows (see Display::Present): for benchmarks of the drawing itself.
    bool presentUnchanged = false;
    /// Window only: open filling the screen (desktop fullscreen, no mode change).
    bool fullscreen = false;
    /// Where to look for DejaVuSans.ttf and DejaVuSans-Bold.ttf, in order; each folder is
    /// searched directly, then through its subfolders.
    std::vector<std::filesystem::path> fontDirectories = {"/usr/share/fonts/truetype/dejavu",
                                                          "/usr/share/fonts"};
};

/// A size in pixels of the output.
struct PixelSize
{
    int width = 0;
    int height = 0;
    friend bool operator==(PixelSize, PixelSize) = default;
};

/// A rectangle on the screen in pixels: (x, y) is its top left corner, measured from the top
/// left of the output with y down; w and h are its width and height.
struct RectPx
{
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

/// A texture held by a Display: the display's slot that holds it and the generation of that
/// slot, so that the id of a freed texture draws nothing even once its slot holds another. The
/// default value is the invalid id, which draws nothing.
struct TextureId
{
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    /// True for an id that LoadImage (or another call that makes a texture) returned.
    bool Valid() const { return generation != 0; }
    friend bool operator==(TextureId, TextureId) = default;
};

/// One pixel of a read-back image: red, green, blue and alpha, 0 to 255 each.
struct Rgba8
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(Rgba8, Rgba8) = default;
};

/// An RGBA8 image. Empty (0 × 0) when a read-back failed.
struct Image
{
    /// Size in pixels.
    int width = 0;
    int height = 0;
    /// Rows from the top, four bytes (r, g, b, a) per pixel, no padding.
    std::vector<std::uint8_t> rgba;

    /// The pixel at column x, row y; both must be inside the image.
    Rgba8 At(int x, int y) const;
};

/// Where and how to draw an image. Screen pixels, y down.
struct ImageDraw
{
    /// Where the pivot lands on the screen, pixels.
    Vec2 position;
    /// Drawn size, pixels.
    Vec2 size;
    /// Rotation about the pivot, degrees, counter-clockwise positive as the player sees it.
    float rotation = 0.0f;
    /// Multiplies the image's colour and alpha; white leaves it as it is.
    Color tint;
    /// Mirror the image left to right / top to bottom inside its rectangle.
    bool flipX = false;
    bool flipY = false;
    /// The point that sits at `position` and about which the image turns, as a fraction of the
    /// drawn rectangle from its top left corner (not mirrored by the flips); the centre by
    /// default.
    Vec2 pivot{0.5f, 0.5f};
    /// The part of the image drawn, in its pixels from the top left; empty: all of it. The
    /// drawn rectangle above is that of the part.
    RectPx source{};
};

/// What a texture's pixels cover, found once when it is made; texture pixels from its top
/// left. A Resample copy's is worked out from its image's, no pixel read back: its content may
/// take in a pixel or so more at the edges, its solid part a pixel or so less. An image drawn
/// upright at its own size is drawn only where it has content, and copied without blending where it
/// is solid, so a backdrop costs a copy and a part of a car costs no more than its own pixels.
struct ImageCoverage
{
    /// Every pixel is fully opaque.
    bool opaque = false;
    /// The smallest rectangle outside which every pixel is fully transparent; empty when every
    /// pixel is.
    RectPx content;
    /// The largest rectangle of fully opaque pixels (empty when there is none).
    RectPx solid;
};

/// What the drawing calls of one frame asked of the renderer, counted from the last Clear.
struct DrawStats
{
    /// Images, texts and filled rectangles drawn.
    int draws = 0;
    /// Output pixels they covered, each clipped to the output (a turned image counts the
    /// upright box around it, which is what a software renderer fills), and of those the ones
    /// blended with what lay beneath.
    double pixelsCovered = 0.0;
    double pixelsBlended = 0.0;
    /// Turned copies of large images made (software only): a copy is kept while its turn
    /// holds, so a frame that turns nothing further makes none; while the turn changes frame
    /// after frame, the image is turned straight onto the screen and none is made.
    int turnedCopiesMade = 0;
};

/// One call the Display made to its renderer, recorded for benchmarks that replay a frame on
/// bare SDL: an SDL_Texture* (null: a filled rectangle) copied to `target` (output pixels).
struct NativeDraw
{
    void* texture = nullptr;
    /// The part of the texture copied, in texture pixels; empty: all of it.
    RectPx source;
    RectPx target;
    /// SDL's angle: degrees clockwise, about `centre` (pixels from the target's top left).
    float angle = 0.0f;
    Vec2 centre;
    bool flipX = false;
    bool flipY = false;
    /// The colour and alpha modulation (the fill colour of a rectangle).
    Rgba8 modulation;
    /// Blended with what lies beneath, or copied over it.
    bool blended = true;
};

/// One texture drawn into a composed picture (Display::Compose), `draw` in the picture's pixels.
struct ComposedLayer
{
    TextureId texture;
    ImageDraw draw;
};

/// Where a text sits across its box.
enum class TextAlign
{
    Left,
    Centre,
    Right,
};

/// Where a text sits up and down its box.
enum class TextVerticalAlign
{
    Top,
    Middle,
    Bottom,
};

/// How to draw a text.
struct TextStyle
{
    /// Font size in pixels (the em height), 1 to 512.
    int sizePx = 24;
    /// DejaVu Sans Bold instead of DejaVu Sans.
    bool bold = false;
    /// Colour and opacity of the glyphs.
    Color color;
    /// Placement inside the box; a multi-line text also aligns its lines this way.
    TextAlign align = TextAlign::Left;
    TextVerticalAlign verticalAlign = TextVerticalAlign::Middle;
};

/// Opens web pages in the device's browser; a service of the world
/// (World::FindService<UrlOpener>()), and an interface so that the game's privacy links can
/// be tested without one.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    /// Asks the system to open `url`. True when the system accepted the request, which on a
    /// desktop does not prove that a browser exists.
    virtual bool OpenUrl(const std::string& url) = 0;
};

/// The UrlOpener of the platform the game runs on.
class SystemUrlOpener final : public UrlOpener
{
public:
    /// Hands `url` to the system's opener (a browser on a desktop, the phone's default app)
    /// when it is a web address (IsWebAddress); refuses anything else with false, since the
    /// system's opener would also start programs and open files.
    bool OpenUrl(const std::string& url) override;
};

/// Opens pages through another opener and, when it cannot open one (no browser on the
/// machine), says so on the screen for a few seconds as well as in the log, so that a player
/// who pressed a privacy link is not left waiting for a browser that never comes.
class TellingUrlOpener final : public UrlOpener
{
public:
    /// How long the line stays on the screen, seconds of real time.
    static constexpr double kShownSeconds = 6.0;

    TellingUrlOpener(UrlOpener& opener, Log& log) : m_opener(opener), m_log(log) {}
    bool OpenUrl(const std::string& url) override;
    /// The line on the screen now; empty when there is none.
    std::string Notice() const;
    /// Draws the line, if any, in a dark band at the bottom of the frame.
    void Draw(Display& display);

private:
    UrlOpener& m_opener;
    Log& m_log;
    std::string m_notice;
    std::chrono::steady_clock::time_point m_until{};
};

/// Shows `message` in the system's own error box, titled `title`, and waits until the player
/// closes it: for a program that cannot start, when its window would have been the only thing
/// the player sees. False when the system has no such box (no display).
bool ShowErrorBox(const std::string& title, const std::string& message);

/// Opens nothing and notes what it was asked to open: the opener of headless and scripted runs,
/// which must not start a browser.
class NotingUrlOpener final : public UrlOpener
{
public:
    bool OpenUrl(const std::string& url) override
    {
        opened.push_back(url);
        return true;
    }
    /// Every address asked for, oldest first.
    std::vector<std::string> opened;
};

/// The window (or offscreen target), its 2D renderer, the textures and texts drawn with it, and
/// the input events of the window. One per process; every call on the thread that created it.
class Display
{
public:
    /// Opens the display. On failure logs one error line that says why (no DISPLAY in Window
    /// mode, no video driver, no renderer) and returns null; the caller then exits non-zero.
    /// A missing font is logged as one error too, but the display still opens, without text.
    /// Later warnings go to `log` as well, which must outlive the display.
    static std::unique_ptr<Display> Create(const DisplayConfig& config, Log& log);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    /// The drawing area in pixels; follows resizes and counts every pixel of a high-DPI screen.
    PixelSize OutputSize() const;
    /// Output pixels per window coordinate (1 on most desktops, 2 on a Retina screen).
    float PixelScale() const;
    /// Resizes the window (Offscreen: the target), in window coordinates; a WindowResizedEvent
    /// follows.
    void SetSize(int width, int height);
    /// Window only: fills the screen (desktop fullscreen) or goes back to the window's size; a
    /// WindowResizedEvent follows. False, with LastError set, when the system refused.
    bool SetFullscreen(bool fullscreen);
    /// True while the window fills the screen.
    bool Fullscreen() const;
    /// The window's size, window coordinates (the screen's while fullscreen).
    PixelSize WindowSize() const;
    /// Window only: the picture the window system shows for the game (title bar, task bar).
    /// False, with LastError set, when the image cannot be read.
    bool SetIcon(const std::filesystem::path& image);
    /// True when the software renderer draws (always in Offscreen mode).
    bool IsSoftware() const;
    /// The renderer's name ("software", "opengl", ...), for the log.
    std::string RendererName() const;

    /// Loads a PNG or an SVG (by extension) as a texture. An SVG is rasterised once at
    /// `rasterScale` times its declared size. The same (path, scale) returns the same id. A
    /// missing or unreadable file returns the invalid id and sets LastError. With `trim` the
    /// texture keeps only the pixels in the image's painted box (a car's part on the car's
    /// whole canvas costs its own pixels), and so do its Resample copies; it is sized and
    /// covered as the whole image, and drawn upright at its own size it lands on the same
    /// pixels (scaled or turned, its edges may fall a fraction of a pixel apart).
    TextureId LoadImage(const std::filesystem::path& path, float rasterScale = 1.0f,
                        bool trim = false);
    /// Reads image files in the background (a page, whose frames must not wait for a large SVG
    /// to be rasterised): a LoadImage of a file and scale not loaded yet asks a thread of the
    /// display's own for its pixels and returns the invalid id with ImagePending set, until a
    /// LoadImage of them after the thread is done makes the texture, the same one LoadImage
    /// makes at once without it. Off by default.
    void RasteriseInBackground(bool on);
    /// Whether the last LoadImage returned the invalid id because its pixels are on their way.
    bool ImagePending() const;
    /// A texture of `size` pixels that holds `texture` scaled to that size exactly as a draw at
    /// that size would scale it: drawn at its own size it shows the same pixels for the cost of
    /// a copy. Held once, as LoadImage's textures are. Without render targets, or for the
    /// invalid id, returns the invalid id.
    TextureId Resample(TextureId texture, PixelSize size);
    /// Makes a texture of decoded pixels (see DecodeImage), held once; each call makes a new
    /// one. An empty image returns the invalid id and sets LastError.
    TextureId CreateTexture(const Image& image);
    /// Lets go of one hold on a texture: every LoadImage that returned `texture` holds it once.
    /// When the last hold goes, the texture is freed: its id then draws nothing and has size
    /// {0, 0}, and the next LoadImage of that file and scale makes a new id. A freed texture's
    /// slot is taken by a later one, never its id. The invalid id and freed ids are ignored.
    void ReleaseImage(TextureId texture);
    /// The texture's size in pixels ({0, 0} for the invalid id and freed textures).
    Vec2 ImageSize(TextureId texture) const;
    /// Bytes of pixels the texture holds, with its kept turned copy (0 for the invalid id and
    /// freed textures).
    std::size_t TextureBytes(TextureId texture) const;
    /// Bytes of pixels held by every texture: images, their turned copies and rendered texts.
    std::size_t TextureBytes() const;
    /// Images read from their files so far (PNGs decoded, SVGs rasterised), and texts rendered.
    std::uint64_t ImagesDecoded() const;
    std::uint64_t TextsRendered() const;
    /// Copies made by Resample so far.
    std::uint64_t TexturesResampled() const;
    /// Drawn textures read back from the renderer so far, and pictures composed (each Compose
    /// reads its picture back; nothing else does).
    std::uint64_t TexturesReadBack() const;
    std::uint64_t PicturesComposed() const;
    /// What the texture's pixels cover (all empty for the invalid id and freed textures).
    ImageCoverage Coverage(TextureId texture) const;
    /// Whether some pixel of the texture inside `rect` (texture pixels, every pixel it touches)
    /// is more than faintly visible: at least 1/16 opaque.
    bool HasContentIn(TextureId texture, RectPx rect) const;
    /// A texture of `size` pixels that holds `layers` drawn in order over transparent pixels,
    /// as they would be drawn over the screen: drawn in one piece (untinted) it shows what
    /// drawing them one by one shows, to within a level of rounding. Held once, as LoadImage's
    /// textures are. The invalid id without render targets.
    TextureId Compose(PixelSize size, const std::vector<ComposedLayer>& layers);
    /// Why the last failed LoadImage, ReadPixels or SavePng failed: one line that names the
    /// file.
    const std::string& LastError() const;

    /// Starts a frame: fills the whole output with `color`, alpha ignored.
    void Clear(Color color);
    /// Draws a texture, alpha blended, over what is drawn so far (nothing at a tint of no
    /// opacity, as FillRect and DrawText). Drawn upright at its own size
    /// (the drawn size equal to the texture's, or to the source part's), only the texture's
    /// content is drawn, and with the software renderer its solid part without blending (see
    /// ImageCoverage).
    void DrawImage(TextureId texture, const ImageDraw& draw);
    /// Fills a rectangle, alpha blended.
    void FillRect(RectPx rect, Color color);
    /// Draws a line through `points` (output pixels from the top left, y down), `width` pixels
    /// wide, alpha blended: each piece a filled band from one point to the next, with square
    /// ends that overlap at the joins. Fewer than two points draw nothing. One draw in FrameStats;
    /// RecordDraws, which keeps copies and fills, leaves it out.
    void DrawPolyline(const std::vector<Vec2>& points, float width, Color color);
    /// Draws `text` (UTF-8, '\n' breaks lines) aligned inside `box`; a text larger than the box
    /// overflows it. Does nothing without fonts.
    void DrawText(std::string_view text, const TextStyle& style, RectPx box);
    /// The size in pixels DrawText gives `text`; {0, 0} without fonts.
    Vec2 MeasureText(std::string_view text, int sizePx, bool bold);
    /// False when no DejaVu font was found at Create.
    bool TextAvailable() const;
    /// Rendered texts currently held. A text not drawn or measured for 60 frames is dropped at
    /// Present, so a running timer label does not grow the cache.
    std::size_t TextCacheSize() const;
    /// Shows the frame. The frame's draws are made on the renderer here (or when it is read
    /// back, or before a texture it draws goes): a frame whose draws, clear colour and output
    /// size are those of the frame on the screen, every texture unchanged since, is neither
    /// drawn nor presented, so that a screen at rest costs no drawing; a window event (shown,
    /// exposed, resized) draws the next frame afresh.
    void Present();
    /// Frames presented, and those Present left out because the screen showed them already.
    std::uint64_t FramesPresented() const;
    std::uint64_t FramesUnchanged() const;
    /// What the frame drawn since the last Clear cost the renderer.
    const DrawStats& FrameStats() const;
    /// From now on appends every call made to the renderer to `draws` (nullptr: stops).
    void RecordDraws(std::vector<NativeDraw>* draws);

    /// The current frame as RGBA8. With the software renderer (always Offscreen) this works
    /// before and after Present; a hardware renderer keeps the frame only until Present, so
    /// after it this returns an empty image and sets LastError.
    Image ReadPixels();
    /// Saves ReadPixels as a PNG file. False, with LastError set, when that fails.
    bool SavePng(const std::filesystem::path& path);

    /// Appends the events that arrived since the last call, oldest first.
    void PollEvents(std::vector<InputEvent>& events);
    /// Puts an event into the window system's queue as if the player or the system had made
    /// it, so that scripted input takes the same path as real input. A text longer than one
    /// system event is split at character boundaries. False if the queue refused it, or for
    /// text while text input is off (a keyboard would type nothing then).
    bool PushEvent(const InputEvent& event);
    /// Plugs in a simulated game pad (SDL's virtual joystick, seen through the game controller
    /// layer as a real pad is), for scripted runs: its PadDeviceEvent and then its buttons' and
    /// axes' events arrive with the polled events, as a real pad's do. False, with LastError
    /// set, when pads cannot be used or one is plugged in already.
    bool AttachVirtualPad();
    /// Sets a button or an axis (PadAxis's range) of the simulated pad; its event arrives with
    /// the next poll. False when no simulated pad is plugged in.
    bool SetVirtualPadButton(PadButton button, bool down);
    bool SetVirtualPadAxis(PadAxis axis, float value);
    /// Unplugs the simulated pad; false when none is plugged in.
    bool DetachVirtualPad();
    /// Turns typed-text events on (and the on-screen keyboard, on a phone).
    void StartTextInput();
    /// Turns typed-text events off.
    void StopTextInput();

    /// The SDL_Renderer* behind the display, for benchmarks that compare against bare SDL;
    /// whatever they draw with it, the next frame is drawn afresh.
    void* NativeRenderer() const;
    /// The SDL_Texture* behind a texture (null for the invalid id), for the same benchmarks.
    void* NativeTexture(TextureId texture) const;

private:
    struct Impl;
    explicit Display(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

/// Reads a PNG file as RGBA8 (a screenshot, a reference picture); an empty image, with `error`
/// set to one line naming the file, when it cannot.
Image ReadPng(const std::filesystem::path& path, std::string& error);
/// Writes an RGBA8 image as a PNG file; false, with `error` set to one line naming the file,
/// when it cannot.
bool WritePng(const Image& image, const std::filesystem::path& path, std::string& error);
/// Decodes a PNG or an SVG (by extension) into pixels, an SVG rasterised at `rasterScale` times
/// its declared size. Needs no Display and may run on any thread, so that a large picture is
/// decoded away from the game thread and only handed to CreateTexture on it. An empty image,
/// with `error` set to one line that names the file, when the file cannot be read.
Image DecodeImage(const std::filesystem::path& path, float rasterScale, std::string& error);

/// Rewrites an SVG document so that it rasterises at `scale` times its declared size: the root
/// element's width and height are multiplied and the viewBox is kept (or added, when the file
/// has none, so that the drawing scales with the canvas). Sizes in absolute units become pixels
/// at 96 per inch. Returns nothing, with `error` set, for a document without an <svg> root
/// element or without a usable size.
std::optional<std::string> ResizeSvg(std::string_view svg, float scale, std::string& error);

}
