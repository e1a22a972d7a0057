#pragma once

// The display's own state and the helpers its files share: the window and renderer, the image
// cache with its turned copies, the text cache and the frame's costs. Only the display's files
// (render*.cpp) include this.

#include "platform/core/slot_table.h"
#include "platform/draw/render.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::draw_detail {

// A text not drawn or measured for this many frames leaves the cache.
constexpr std::uint64_t kTextCacheFrames = 60;
// In software, turning a large image each frame (a car leaning on its springs) costs a
// millisecond or more: the turned copy is kept and copied again while the turn stays within a
// step that moves no corner by more than a quarter of a pixel. Images smaller than this (a
// wheel, a needle) are turned as they are drawn.
constexpr int kTurnedCopyPixels = 16384;
// A kept turned copy not drawn for this many frames is let go.
constexpr std::uint64_t kTurnedCopyFrames = 120;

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

// What an image's pixels cover: whether all are opaque, the box around those that are not
// transparent, the largest rectangle of opaque ones, and which cells of kCell × kCell pixels
// hold a pixel that is more than faintly visible, row by row.
struct SurfaceCoverage
{
    bool opaque = true;
    SDL_Rect content{};
    SDL_Rect solid{};
    std::vector<bool> cells;
};

// Reads an image file as LoadSurface does, in ARGB8888, with what its pixels cover; null with
// `lastError` set on failure. Safe on any thread.
struct ReadImage
{
    SurfacePtr surface;
    SurfaceCoverage coverage;
};
ReadImage ReadImageFile(const std::filesystem::path& path, float rasterScale,
                        std::string& lastError);

// Image files read on a thread of their own, one at a time in the order asked, so that a frame
// never waits for a large SVG to be rasterised.
class BackgroundReader
{
public:
    // A file and its raster scale.
    using Key = std::pair<std::string, float>;
    struct Read
    {
        ReadImage image;
        std::string error;
    };
    ~BackgroundReader();
    // Asks for the file's pixels, unless asked already.
    void Ask(const Key& key);
    // Whether the file's pixels are read, and how many there are (0 while on their way).
    std::size_t ReadPixels(const Key& key);
    // The file's pixels once read, handed over once; nothing while they are on their way or
    // when they were never asked for.
    std::optional<Read> Take(const Key& key);

private:
    void Run();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Key> m_queue;
    std::set<Key> m_asked;
    std::map<Key, Read> m_read;
    bool m_stopping = false;
    std::thread m_thread;
};

// A colour channel of 0 to 1 as a byte of 0 to 255.
Uint8 ToByte(float channel);

// The upright box around `rect` turned by SDL's `angle` (degrees clockwise on the screen, y
// down) about `centre`, pixels from the rectangle's top left.
SDL_FRect TurnedBox(const SDL_FRect& rect, double angle, SDL_FPoint centre);

// Reads a PNG, or an SVG rasterised at `rasterScale`; null with `lastError` set on failure. Safe on
// any thread: it touches no renderer.
SurfacePtr LoadSurface(const std::filesystem::path& path, float rasterScale,
                       std::string& lastError);

}

namespace platform {

struct Display::Impl
{
    // A loaded image by its file, raster scale and whether it keeps only its painted box.
    using ImageKey = std::tuple<std::string, float, bool>;
    struct TextureEntry
    {
        draw_detail::TexturePtr texture;
        int width = 0;
        int height = 0;
        // LoadImage calls that returned this texture minus ReleaseImage calls.
        std::uint64_t holds = 0;
        ImageKey cacheKey;
        // Where the texture's pixels lie in the image (`width` × `height`, in whose pixels every
        // other rectangle here is given): all of it, or its painted box when `trimmed`.
        SDL_Rect box{};
        bool trimmed = false;
        // What its pixels cover, in the image's pixels (a resampled copy's: every pixel its
        // scaling can have painted), and which cells of kCell × kCell pixels hold a pixel that
        // is not transparent, row by row.
        bool opaque = false;
        SDL_Rect content{};
        SDL_Rect solid{};
        std::vector<bool> cells;
        // The last turned copy of the texture (software only), for the pose it was made for
        // (the step of turn, part, size, pivot and flip); `origin` is where its top-left pixel
        // lands from the whole pixel the drawn rectangle starts at. Besides, the pose of the
        // texture's last turned draw and the frame after it.
        struct Turned
        {
            struct Pose
            {
                std::int64_t step = 0;
                SDL_Rect part{};
                SDL_FPoint size{};
                SDL_FPoint pivot{};
                int flip = 0;
                // The pivot is worked out from where the image lands on the screen, and its
                // last bits of rounding change as it moves: a 64th of a pixel is the same pivot.
                bool operator==(const Pose& o) const
                {
                    constexpr float kSamePivot = 1.0f / 64.0f;
                    return step == o.step && flip == o.flip && SDL_RectEquals(&part, &o.part) &&
                           size.x == o.size.x && size.y == o.size.y &&
                           std::fabs(pivot.x - o.pivot.x) < kSamePivot &&
                           std::fabs(pivot.y - o.pivot.y) < kSamePivot;
                }
            };
            draw_detail::TexturePtr texture;
            int width = 0;
            int height = 0;
            Pose pose;
            SDL_Point origin{};
            std::uint64_t madeFrame = 0;
            std::uint64_t usedFrame = 0;
            Pose lastDrawn;
            std::uint64_t drawnFrame = 0;
            // Frames running it has been drawn in, and those the pose before it held.
            int held = 0;
            int lastHeld = 0;
        };
        Turned turned;
    };
    // The live entry of an id, or nullptr for the invalid id and freed textures.
    TextureEntry* Live(TextureId id);
    // Adds a texture made of `surface`'s pixels, only those in their painted box when `trim`
    // is set; its id, or the invalid id with `lastError` set.
    TextureId Add(const SDL_Surface& surface, bool trim, ImageKey cacheKey);
    // The same, for a surface whose coverage is known.
    TextureId Add(const SDL_Surface& surface, bool trim, ImageKey cacheKey,
                  draw_detail::SurfaceCoverage coverage);
    // Adds `texture`, which holds the `box` of an image of `size` pixels covered as
    // `coverage` says; its id.
    TextureId Keep(draw_detail::TexturePtr texture, PixelSize size, SDL_Rect box, bool trimmed,
                   draw_detail::SurfaceCoverage coverage, ImageKey cacheKey);
    // Takes `part` of an entry's image (image pixels), drawn to `target` turned about `pivot`
    // and mirrored by `flip`, to the part of its texture that holds pixels, with the target and
    // pivot of that part; false when the part holds none.
    static bool ToTexture(const TextureEntry& entry, SDL_Rect& part, SDL_FRect& target,
                          SDL_FPoint& pivot, int flip);
    // Bytes of pixels an entry's texture and its kept turned copy hold.
    static std::size_t Bytes(const TextureEntry& entry);
    // A rectangle of an entry's image in its texture's pixels.
    static SDL_Rect InTexture(const TextureEntry& entry, SDL_Rect rect);
    struct TextEntry
    {
        draw_detail::TexturePtr texture;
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
    void Translate(const SDL_Event& event, std::vector<InputEvent>& out);
    // Opens the pad SDL just plugged in (by device index); its instance id, or -1.
    SDL_JoystickID OpenPad(int deviceIndex);
    void ClosePads();

    Log& log;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Uint32 windowId = 0;
    bool software = false;
    bool videoStarted = false;
    // The pads plugged in, by SDL's instance id, opened through the game controller layer.
    bool padsStarted = false;
    std::map<SDL_JoystickID, SDL_GameController*> pads;
    // The pad a scripted run plugged in (SDL's virtual joystick): its device index and its
    // joystick, through which its buttons and axes are set.
    int virtualPadIndex = -1;
    SDL_Joystick* virtualPad = nullptr;
    bool ttfStarted = false;
    std::string rendererName;

    // Freed when the last hold is released, and their slots taken by later textures.
    SlotTable<TextureEntry> textures;
    std::map<ImageKey, TextureId> imageCache;
    // Set while image files are read in the background (RasteriseInBackground); whether the
    // last LoadImage found its file still on its way.
    std::unique_ptr<draw_detail::BackgroundReader> reader;
    bool imagePending = false;
    // The pixels of read images made into textures in the frame `arrivalFrame`: a frame takes
    // in a few, as the renderer's upload of each holds up its next change of render target.
    std::uint64_t arrivalFrame = 0;
    std::size_t arrivedPixels = 0;

    std::filesystem::path regularFont;
    std::filesystem::path boldFont;
    bool syntheticBold = false;
    std::map<std::pair<int, bool>, draw_detail::FontPtr> fonts;
    std::unordered_map<std::string, TextEntry> texts;
    std::string textKey;
    bool textWarned = false;

    std::uint64_t frame = 0;
    bool presentedSinceDraw = false;
    std::string lastError;

    // A texture of `size` holding what `draw` draws over transparent pixels, read back: the
    // drawing blends, and its colours come out multiplied by alpha and are divided back.
    TextureId DrawInto(PixelSize size, const std::function<void()>& draw);
    // While a texture is drawn into, its draws are no part of the frame's costs.
    bool composing = false;
    // One copy of `texture` with its modulation and blending, counted and recorded; drawn
    // into a texture at once, onto the screen as the frame's calls are (see Call). `source`
    // null: the whole texture.
    void Copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& target, double angle,
              SDL_FPoint centre, int flip, Rgba8 modulation, bool blended);

    // One call of a frame to the renderer: `texture` (null: a filled rectangle in the
    // modulation's colour) copied to `target`.
    struct Call
    {
        SDL_Texture* texture = nullptr;
        bool part = false;
        SDL_Rect source{};
        SDL_FRect target{};
        double angle = 0.0;
        SDL_FPoint centre{};
        int flip = 0;
        Rgba8 modulation;
        bool blended = true;
        bool operator==(const Call& o) const
        {
            return texture == o.texture && part == o.part &&
                   (!part || SDL_RectEquals(&source, &o.source)) && target.x == o.target.x &&
                   target.y == o.target.y && target.w == o.target.w && target.h == o.target.h &&
                   angle == o.angle && centre.x == o.centre.x && centre.y == o.centre.y &&
                   flip == o.flip && modulation == o.modulation && blended == o.blended;
        }
    };
    // Makes a call on the renderer.
    void Run(const Call& call);
    // A call of the frame onto the screen, held back until the frame is presented or read.
    void Screen(const Call& call);
    // The frame being drawn: whether a Clear began it, its colour, its calls, and how much of
    // it has reached the renderer (its clear, its first `callsRun` calls). A frame of which
    // nothing has, whose calls are those of the frame on the screen with every texture as it
    // was then, is neither drawn nor presented (the window keeps showing it, on every
    // renderer, double buffered or not).
    bool cleared = false;
    Rgba8 frameClear;
    std::vector<Call> frameCalls;
    bool clearRun = false;
    std::size_t callsRun = 0;
    // The frame has draws that are no calls (a chart's lines): they are made at once, after
    // what was held of the frame, and the screen that shows them cannot be told by its calls.
    bool uncalled = false;
    // The frame on the screen, while it is known: its colour, calls and output size; and
    // whether the renderer has drawn on the screen since it was presented.
    bool shownKnown = false;
    Rgba8 shownClear;
    std::vector<Call> shownCalls;
    PixelSize shownOutput;
    bool drawnSinceShown = false;
    // Every DisplayConfig::presentUnchanged frame is drawn and presented.
    bool presentUnchanged = false;
    // Frames presented, and those left out for showing what the screen shows, ever.
    std::uint64_t framesPresented = 0;
    std::uint64_t framesUnchanged = 0;
    // Makes what the renderer has not had of the frame.
    void Flush();
    // Before a texture goes or its pixels are drawn again: the calls held that may read it
    // are made, and the frame on the screen can no longer be told by its calls.
    void TexturesChange();
    // The frame's costs, and the output size they are clipped to (taken at Clear).
    void Count(const SDL_FRect& target, double angle, SDL_FPoint centre, bool blended);
    // Draws `part` of the entry's texture turned through its kept turned copy, made again
    // when the turn left its step; false when the copy cannot serve (made already this frame
    // for another turn, or no render targets), for the caller to turn it as it draws.
    bool DrawTurned(TextureId id, TextureEntry& entry, const SDL_Rect& part,
                    const SDL_FRect& target, double angle, SDL_FPoint pivot, int flip,
                    Rgba8 modulation);
    // Textures holding a turned copy, checked at each Present for copies gone unused.
    std::vector<TextureId> turnedEntries;
    DrawStats stats;
    PixelSize statsOutput;
    // Images read from files (PNGs decoded, SVGs rasterised) and texts rendered, ever.
    std::uint64_t imagesDecoded = 0;
    std::uint64_t textsRendered = 0;
    // Resampled copies made, ever.
    std::uint64_t texturesResampled = 0;
    // Drawn textures read back to the processor, and pictures composed, ever.
    std::uint64_t texturesReadBack = 0;
    std::uint64_t picturesComposed = 0;
    std::vector<NativeDraw>* recording = nullptr;
};

}
