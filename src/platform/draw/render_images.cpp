#include "platform/draw/render.h"

#include "platform/core/files.h"
#include "platform/draw/render_internal.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <system_error>

// The display's images: files decoded, the cache of textures by file and scale with what their
// pixels cover, textures drawn into, resampled, composed or made of pixels.

namespace platform {
using namespace draw_detail;

namespace {

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// The side of a cell of Display::HasContentIn, pixels, and the least alpha (of 255) that
// counts there: the faintest fringe of an edge is no pixel that two draws could tell apart.
constexpr int kCell = 1;
constexpr Uint32 kVisibleAlpha = 16;

int CellsAcross(int pixels)
{
    return (pixels + kCell - 1) / kCell;
}

// What the pixels of an ARGB8888 surface cover: the largest rectangle of opaque ones is found
// row by row as the largest rectangle under a histogram of opaque run heights.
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

// The source pixels a linear scaling of `from` pixels to `to` can read for each pixel it
// makes, first and last: the two it blends, and a quarter of a pixel more each way for any
// renderer's rounding of where the pixel's centre falls.
struct Reach
{
    std::vector<int> first;
    std::vector<int> last;
};

Reach ReachOf(int from, int to)
{
    Reach r;
    r.first.resize(static_cast<std::size_t>(to));
    r.last.resize(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int x = 0; x < to; ++x) {
        const double centre = (x + 0.5) * step - 0.5;
        r.first[static_cast<std::size_t>(x)] =
            std::clamp(static_cast<int>(std::floor(centre - 0.25)), 0, from - 1);
        r.last[static_cast<std::size_t>(x)] =
            std::clamp(static_cast<int>(std::floor(centre + 0.25)) + 1, 0, from - 1);
    }
    return r;
}

// The made pixels along an axis whose reach meets the source pixels [lo, hi] (`inside`
// false), or lies within them (true): first and count, count 0 for none.
std::pair<int, int> Within(const Reach& r, int lo, int hi, bool inside)
{
    int first = -1;
    int last = -1;
    for (std::size_t x = 0; x < r.first.size(); ++x) {
        const bool in =
            inside ? r.first[x] >= lo && r.last[x] <= hi : r.last[x] >= lo && r.first[x] <= hi;
        if (in) {
            if (first < 0)
                first = static_cast<int>(x);
            last = static_cast<int>(x);
        }
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last - first + 1};
}

// What an image's copy scaled to `size` covers, from what the image covers: every pixel
// the scaling can have painted counts as painted, and only those it made of opaque pixels
// alone count as opaque, so the copy is drawn as it would be with its own pixels read.
SurfaceCoverage ScaledCoverage(PixelSize image, const SurfaceCoverage& of, PixelSize size)
{
    static_assert(kCell == 1, "the cells are the image's pixels");
    SurfaceCoverage c;
    c.opaque = of.opaque;
    const Reach across = ReachOf(image.width, size.width);
    const Reach down = ReachOf(image.height, size.height);
    const auto box = [&](const SDL_Rect& r, bool inside) {
        if (r.w <= 0 || r.h <= 0)
            return SDL_Rect{};
        const auto [x, w] = Within(across, r.x, r.x + r.w - 1, inside);
        const auto [y, h] = Within(down, r.y, r.y + r.h - 1, inside);
        return w > 0 && h > 0 ? SDL_Rect{x, y, w, h} : SDL_Rect{};
    };
    c.content = box(of.content, false);
    c.solid = box(of.solid, true);
    // Row by row of the image, whether each made column's reach holds a visible pixel; then
    // each made row takes those of the rows it reaches.
    const auto sw = static_cast<std::size_t>(image.width);
    const auto dw = static_cast<std::size_t>(size.width);
    std::vector<int> before(sw + 1, 0);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(image.height) * dw, 0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        for (std::size_t x = 0; x < sw; ++x)
            before[x + 1] = before[x] + (of.cells[y * sw + x] ? 1 : 0);
        if (before[sw] == 0)
            continue;
        for (std::size_t x = 0; x < dw; ++x)
            rows[y * dw + x] = before[static_cast<std::size_t>(across.last[x]) + 1] >
                               before[static_cast<std::size_t>(across.first[x])];
    }
    c.cells.assign(dw * static_cast<std::size_t>(size.height), false);
    for (std::size_t y = 0; y < static_cast<std::size_t>(size.height); ++y)
        for (int from = down.first[y]; from <= down.last[y]; ++from) {
            const std::uint8_t* row = rows.data() + static_cast<std::size_t>(from) * dw;
            for (std::size_t x = 0; x < dw; ++x)
                if (row[x] != 0)
                    c.cells[y * dw + x] = true;
        }
    return c;
}

RectPx ToRectPx(const SDL_Rect& r)
{
    return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
            static_cast<float>(r.h)};
}

}

namespace draw_detail {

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

Display::Impl::TextureEntry* Display::Impl::Live(TextureId id)
{
    return textures.Find(id);
}

ReadImage draw_detail::ReadImageFile(const std::filesystem::path& path, float rasterScale,
                                     std::string& lastError)
{
    const SurfacePtr loaded = LoadSurface(path, rasterScale, lastError);
    ReadImage read;
    read.surface.reset(loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0)
                              : nullptr);
    if (!read.surface) {
        if (loaded)
            lastError = path.string() + ": cannot convert the image (" + SDL_GetError() + ")";
        return read;
    }
    read.coverage = Cover(*read.surface);
    return read;
}

BackgroundReader::~BackgroundReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundReader::Ask(const Key& key)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_asked.insert(key).second)
            return;
        m_queue.push_back(key);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

std::size_t BackgroundReader::ReadPixels(const Key& key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_read.find(key);
    if (found == m_read.end())
        return 0;
    const SDL_Surface* surface = found->second.image.surface.get();
    return surface != nullptr ? static_cast<std::size_t>(surface->w) * surface->h : 1;
}

std::optional<BackgroundReader::Read> BackgroundReader::Take(const Key& key)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_read.find(key);
    if (found == m_read.end())
        return std::nullopt;
    std::optional<Read> read(std::move(found->second));
    m_read.erase(found);
    m_asked.erase(key);
    return read;
}

void BackgroundReader::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        const Key key = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        Read read;
        read.image = ReadImageFile(key.first, key.second, read.error);
        lock.lock();
        m_read.emplace(key, std::move(read));
    }
}

void Display::RasteriseInBackground(bool on)
{
    if (!on)
        m_impl->reader.reset();
    else if (!m_impl->reader)
        m_impl->reader = std::make_unique<BackgroundReader>();
}

bool Display::ImagePending() const
{
    return m_impl->imagePending;
}

TextureId Display::LoadImage(const std::filesystem::path& path, float rasterScale, bool trim)
{
    Impl& impl = *m_impl;
    impl.imagePending = false;
    if (!(rasterScale > 0.0f) || !std::isfinite(rasterScale)) {
        impl.lastError = path.string() + ": the raster scale must be above 0";
        return {};
    }
    auto cacheKey = std::tuple{path.lexically_normal().string(), rasterScale, trim};
    if (const auto found = impl.imageCache.find(cacheKey); found != impl.imageCache.end()) {
        ++impl.Live(found->second)->holds;
        return found->second;
    }
    ReadImage read;
    if (impl.reader) {
        const BackgroundReader::Key key{std::get<0>(cacheKey), rasterScale};
        if (impl.arrivalFrame != impl.frame) {
            impl.arrivalFrame = impl.frame;
            impl.arrivedPixels = 0;
        }
        // The first image read in a frame is taken whatever its size, and others while the
        // frame's take stays under a quarter of a phone's screen.
        constexpr std::size_t kArrivalPixels = std::size_t{1} << 19;
        const std::size_t pixels = impl.reader->ReadPixels(key);
        std::optional<BackgroundReader::Read> done;
        if (pixels > 0 &&
            (impl.arrivedPixels == 0 || impl.arrivedPixels + pixels <= kArrivalPixels)) {
            impl.arrivedPixels += pixels;
            done = impl.reader->Take(key);
        }
        if (!done) {
            impl.reader->Ask(key);
            impl.imagePending = true;
            impl.lastError = path.string() + ": still being read";
            return {};
        }
        read = std::move(done->image);
        impl.lastError = std::move(done->error);
    } else {
        read = ReadImageFile(path, rasterScale, impl.lastError);
    }
    ++impl.imagesDecoded;
    if (!read.surface)
        return {};
    const TextureId id = impl.Add(*read.surface, trim, cacheKey, std::move(read.coverage));
    if (!id.Valid())
        impl.lastError = path.string() + ": " + impl.lastError;
    else
        impl.imageCache.emplace(std::move(cacheKey), id);
    return id;
}

TextureId Display::Impl::Add(const SDL_Surface& surface, bool trim, ImageKey cacheKey)
{
    return Add(surface, trim, std::move(cacheKey), Cover(surface));
}

TextureId Display::Impl::Add(const SDL_Surface& surface, bool trim, ImageKey cacheKey,
                             SurfaceCoverage coverage)
{
    // A painted box smaller than the image is all the texture keeps; an image with nothing
    // painted keeps a pixel of it, so that its id stays live.
    SDL_Rect box{0, 0, surface.w, surface.h};
    if (trim)
        box = coverage.content.w > 0 ? coverage.content : SDL_Rect{0, 0, 1, 1};
    auto* pixels = static_cast<Uint8*>(surface.pixels) +
                   static_cast<std::ptrdiff_t>(box.y) * surface.pitch +
                   static_cast<std::ptrdiff_t>(box.x) * 4;
    const SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(
        pixels, box.w, box.h, 32, surface.pitch, SDL_PIXELFORMAT_ARGB8888));
    TexturePtr texture(view ? SDL_CreateTextureFromSurface(renderer, view.get()) : nullptr);
    if (!texture) {
        lastError = std::string("cannot make a texture (") + SDL_GetError() + ")";
        return {};
    }
    return Keep(std::move(texture), {surface.w, surface.h}, box, trim, std::move(coverage),
                std::move(cacheKey));
}

TextureId Display::Impl::Keep(TexturePtr texture, PixelSize size, SDL_Rect box, bool trimmed,
                              SurfaceCoverage coverage, ImageKey cacheKey)
{
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeLinear);
    TextureEntry entry;
    entry.texture = std::move(texture);
    entry.width = size.width;
    entry.height = size.height;
    entry.holds = 1;
    entry.cacheKey = std::move(cacheKey);
    entry.box = box;
    entry.trimmed = trimmed;
    entry.opaque = coverage.opaque;
    entry.content = coverage.content;
    entry.solid = coverage.solid;
    entry.cells = std::move(coverage.cells);
    return textures.Add<TextureId>(std::move(entry));
}

std::size_t Display::Impl::Bytes(const TextureEntry& entry)
{
    const auto pixels =
        static_cast<std::size_t>(entry.box.w) * entry.box.h +
        (entry.turned.texture ? static_cast<std::size_t>(entry.turned.width) * entry.turned.height
                              : 0);
    return pixels * 4;
}

SDL_Rect Display::Impl::InTexture(const TextureEntry& entry, SDL_Rect rect)
{
    return {rect.x - entry.box.x, rect.y - entry.box.y, rect.w, rect.h};
}

bool Display::Impl::ToTexture(const TextureEntry& entry, SDL_Rect& part, SDL_FRect& target,
                              SDL_FPoint& pivot, int flip)
{
    SDL_Rect held;
    if (SDL_IntersectRect(&part, &entry.box, &held) == SDL_FALSE)
        return false;
    if (SDL_RectEquals(&held, &part) == SDL_FALSE) {
        // The held pixels land where they would in the whole drawn rectangle, mirrored with it.
        const float sx = target.w / static_cast<float>(part.w);
        const float sy = target.h / static_cast<float>(part.h);
        const int dx =
            (flip & SDL_FLIP_HORIZONTAL) != 0 ? part.x + part.w - held.x - held.w : held.x - part.x;
        const int dy =
            (flip & SDL_FLIP_VERTICAL) != 0 ? part.y + part.h - held.y - held.h : held.y - part.y;
        const SDL_FPoint shift{static_cast<float>(dx) * sx, static_cast<float>(dy) * sy};
        target = {target.x + shift.x, target.y + shift.y, static_cast<float>(held.w) * sx,
                  static_cast<float>(held.h) * sy};
        pivot = {pivot.x - shift.x, pivot.y - shift.y};
    }
    part = InTexture(entry, held);
    return true;
}

TextureId Display::Impl::DrawInto(PixelSize size, const std::function<void()>& draw)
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
    ++texturesReadBack;
    const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                           pixels.data(), size.width * 4) == 0;
    SDL_SetRenderTarget(renderer, screen);
    if (!read) {
        lastError = std::string("cannot read a drawn texture back (") + SDL_GetError() + ")";
        return {};
    }
    // Blending over transparent pixels leaves each colour multiplied by its alpha; a
    // texture holds colours as they are, to be multiplied when it is drawn.
    for (Uint32& p : pixels) {
        const Uint32 a = p >> 24;
        if (a == 0 || a == 255)
            continue;
        const auto channel = [a](Uint32 v) { return std::min<Uint32>(255, (v * 255 + a / 2) / a); };
        p = (a << 24) | (channel(p >> 16 & 0xFF) << 16) | (channel(p >> 8 & 0xFF) << 8) |
            channel(p & 0xFF);
    }
    const SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), size.width, size.height, 32, size.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!view)
        return {};
    // A texture of its own, made from the pixels: what was drawn into stays as it is.
    return Add(*view, false, {});
}

TextureId Display::Resample(TextureId texture, PixelSize size)
{
    Impl& impl = *m_impl;
    const Impl::TextureEntry* entry = impl.Live(texture);
    if (entry == nullptr || size.width <= 0 || size.height <= 0 ||
        SDL_RenderTargetSupported(impl.renderer) == SDL_FALSE)
        return {};
    const auto target = [&impl](PixelSize of) {
        TexturePtr made(SDL_CreateTexture(impl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, of.width, of.height));
        if (!made)
            impl.lastError = std::string("cannot make a texture (") + SDL_GetError() + ")";
        return made;
    };
    // Copies `from` (all of it) to `to` of the texture `into`, alpha and all.
    const auto copyInto = [&impl](SDL_Texture* into, SDL_Texture* from, const SDL_Rect* part,
                                  const SDL_Rect& to) {
        SDL_Texture* screen = SDL_GetRenderTarget(impl.renderer);
        SDL_SetRenderTarget(impl.renderer, into);
        SDL_SetRenderDrawColor(impl.renderer, 0, 0, 0, 0);
        SDL_RenderClear(impl.renderer);
        SDL_SetTextureBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(from, 255, 255, 255);
        SDL_SetTextureAlphaMod(from, 255);
        SDL_RenderCopy(impl.renderer, from, part, &to);
        SDL_SetRenderTarget(impl.renderer, screen);
    };
    // The scaling reads the whole image: its painted box is put back on its canvas first, so
    // that every pixel comes out as it would from the image kept whole.
    SDL_Texture* source = entry->texture.get();
    TexturePtr whole;
    if (entry->box.w != entry->width || entry->box.h != entry->height) {
        whole = target({entry->width, entry->height});
        if (!whole)
            return {};
        SDL_SetTextureScaleMode(whole.get(), SDL_ScaleModeLinear);
        copyInto(whole.get(), source, nullptr, entry->box);
        source = whole.get();
    }
    // Copied, alpha and all, by the renderer's own scaling: the very pixels a scaled draw
    // makes before it blends them. The copy stays on the renderer; what it covers follows
    // from what the image covers, no pixel read back.
    TexturePtr scaled = target(size);
    if (!scaled)
        return {};
    ++impl.texturesResampled;
    copyInto(scaled.get(), source, nullptr, {0, 0, size.width, size.height});
    SurfaceCoverage coverage =
        ScaledCoverage({entry->width, entry->height},
                       {entry->opaque, entry->content, entry->solid, entry->cells}, size);
    // The copy of a trimmed image is trimmed as well, to a box that holds every pixel the
    // scaling can have painted.
    SDL_Rect box{0, 0, size.width, size.height};
    if (entry->trimmed) {
        box = coverage.content.w > 0 ? coverage.content : SDL_Rect{0, 0, 1, 1};
        if (box.w != size.width || box.h != size.height) {
            TexturePtr kept = target({box.w, box.h});
            if (!kept)
                return {};
            copyInto(kept.get(), scaled.get(), &box, {0, 0, box.w, box.h});
            scaled = std::move(kept);
        }
    }
    return impl.Keep(std::move(scaled), size, box, entry->trimmed, std::move(coverage), {});
}

TextureId Display::Compose(PixelSize size, const std::vector<ComposedLayer>& layers)
{
    ++m_impl->picturesComposed;
    return m_impl->DrawInto(size, [this, &layers] {
        for (const ComposedLayer& layer : layers)
            DrawImage(layer.texture, layer.draw);
    });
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
    const SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_RGBA32));
    const SurfacePtr argb(view ? SDL_ConvertSurfaceFormat(view.get(), SDL_PIXELFORMAT_ARGB8888, 0)
                               : nullptr);
    if (!argb) {
        impl.lastError = std::string("cannot make a texture (") + SDL_GetError() + ")";
        return {};
    }
    // No file: the picture is in no cache and never shared.
    return impl.Add(*argb, false, {});
}

void Display::ReleaseImage(TextureId texture)
{
    Impl::TextureEntry* entry = m_impl->Live(texture);
    if (entry == nullptr || --entry->holds > 0)
        return;
    // A resampled, composed or made texture has no file and is in no cache.
    if (!std::get<0>(entry->cacheKey).empty())
        m_impl->imageCache.erase(entry->cacheKey);
    m_impl->TexturesChange();
    m_impl->textures.Remove(texture.index);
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

std::size_t Display::TextureBytes(TextureId texture) const
{
    const Impl::TextureEntry* entry = m_impl->Live(texture);
    return entry != nullptr ? Impl::Bytes(*entry) : 0;
}

std::size_t Display::TextureBytes() const
{
    std::size_t bytes = 0;
    m_impl->textures.ForEachLive(
        [&bytes](const Impl::TextureEntry& entry) { bytes += Impl::Bytes(entry); });
    for (const auto& text : m_impl->texts)
        bytes += static_cast<std::size_t>(text.second.width) * text.second.height * 4;
    return bytes;
}

std::uint64_t Display::ImagesDecoded() const
{
    return m_impl->imagesDecoded;
}

std::uint64_t Display::TexturesResampled() const
{
    return m_impl->texturesResampled;
}

std::uint64_t Display::TexturesReadBack() const
{
    return m_impl->texturesReadBack;
}

std::uint64_t Display::PicturesComposed() const
{
    return m_impl->picturesComposed;
}

std::uint64_t Display::TextsRendered() const
{
    return m_impl->textsRendered;
}

void* Display::NativeTexture(TextureId texture) const
{
    const Impl::TextureEntry* entry = m_impl->Live(texture);
    return entry != nullptr ? entry->texture.get() : nullptr;
}

}
