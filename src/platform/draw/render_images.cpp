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
    if (!id.Valid() || id.value > textures.size())
        return nullptr;
    TextureEntry& entry = textures[id.value - 1];
    return entry.texture ? &entry : nullptr;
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

void* Display::NativeTexture(TextureId texture) const
{
    const Impl::TextureEntry* entry = m_impl->Live(texture);
    return entry != nullptr ? entry->texture.get() : nullptr;
}

}
