// The cost of a sprite frame through the display's API against bare SDL on the same software
// renderer and the same textures: 200 tinted, rotated sprites on an offscreen 1280 × 720 target.
// Then the world side: the same kind of frame drawn from sprite components through the draw
// system against the display's API alone, and a long strip of which the camera sees a tenth.
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"
#include "platform/draw/sprites.h"

#include "bench_stats.h"
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using bench::Median;

namespace fs = std::filesystem;

// The strip benchmark scales this by ten, and its counter drawn_of_2000 spells out the product, so
// a new value here needs a new counter name there.
constexpr int kSprites = 200;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Three sprites of the kind a race frame holds: a car body, a rim and a decal.
constexpr const char* kSvgs[] = {
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="180" height="60" viewBox="0 0 180 60">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#eee"/>
<stop offset="1" stop-color="#999"/></linearGradient></defs>
<path d="M5 45 L20 25 L60 20 L90 5 L140 8 L170 28 L175 45 Z" fill="url(#g)" stroke="#555"
stroke-width="3"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
<circle cx="24" cy="24" r="22" fill="#222"/><circle cx="24" cy="24" r="14" fill="#ccc"/>
<path d="M24 10 L27 24 L24 38 L21 24 Z M10 24 L24 21 L38 24 L24 27 Z" fill="#888"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32" viewBox="0 0 64 32">
<rect x="2" y="2" width="60" height="28" rx="6" fill="#fff" stroke="#333" stroke-width="2"/>
<path d="M10 24 L22 8 L34 24 L46 8 L54 24" fill="none" stroke="#333" stroke-width="4"/></svg>)svg",
};

// One ready-made draw, so that a timed loop only walks a list. The position in the draw is the
// sprite's centre, in pixels with y running down.
struct Sprite
{
    platform::TextureId texture;
    // The same texture as the handle above, for the bare SDL path. It belongs to the display, and
    // stays null in lists that go only through the display's API.
    SDL_Texture* native = nullptr;
    platform::ImageDraw draw;
};

// Adding 0.5 before the cast cuts the fraction rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The
// channel must lie in 0 to 1, since a float outside the range of Uint8 has no defined conversion.
Uint8 Byte(float channel)
{
    return static_cast<Uint8>(channel * 255.0f + 0.5f);
}

// Clear and present belong to the measured frame, as they do in the bare SDL version; the two must
// keep doing the same work for their ratio to mean anything.
void DrawThroughTheApi(platform::Display& display, const std::vector<Sprite>& sprites)
{
    display.Clear({0.12f, 0.14f, 0.18f, 1.0f});
    for (const Sprite& sprite : sprites)
        display.DrawImage(sprite.texture, sprite.draw);
    display.Present();
}

void DrawWithBareSdl(SDL_Renderer* renderer, const std::vector<Sprite>& sprites)
{
    // The clear colour of the API version in bytes: 0.12, 0.14 and 0.18 times 255 round to 31, 36
    // and 46.
    SDL_SetRenderDrawColor(renderer, 31, 36, 46, 255);
    SDL_RenderClear(renderer);
    for (const Sprite& sprite : sprites) {
        const platform::ImageDraw& d = sprite.draw;
        // The tint is state of the texture, not of the copy, and the sprites share three textures,
        // so it has to be set again before each copy.
        SDL_SetTextureColorMod(sprite.native, Byte(d.tint.r), Byte(d.tint.g), Byte(d.tint.b));
        SDL_SetTextureAlphaMod(sprite.native, Byte(d.tint.a));
        const SDL_FPoint centre{d.size.x * 0.5f, d.size.y * 0.5f};
        // SDL wants the top left corner, the draw holds the centre: a 180 × 60 sprite at (640,
        // 360) starts at (550, 330).
        const SDL_FRect target{d.position.x - centre.x, d.position.y - centre.y, d.size.x,
                               d.size.y};
        // SDL turns clockwise for positive angles, hence the minus sign. The centre is given
        // relative to the target's corner, not to the screen.
        SDL_RenderCopyExF(renderer, sprite.native, nullptr, &target, -d.rotation, &centre,
                          SDL_FLIP_NONE);
    }
    // SDL may queue copies until the present, so without it part of the drawing would escape the
    // timing.
    SDL_RenderPresent(renderer);
}

// Per-frame medians of both ways of drawing, alternating which goes first so that neither
// always finds the caches warm.
void BM_Sprites200ApiAgainstBareSdl(benchmark::State& state)
{
    platform::Log log;
    log.SetQuiet(true);
    platform::DisplayConfig config;
    config.mode = platform::DisplayMode::Offscreen;
    config.width = kWidth;
    config.height = kHeight;
    // The same frame drawn again and again: each is drawn, not left out as the one shown.
    config.presentUnchanged = true;
    const auto display = platform::Display::Create(config, log);
    if (!display) {
        state.SkipWithError("no offscreen display");
        return;
    }
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("dragrace_render_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<platform::TextureId> textures;
    for (std::size_t i = 0; i < std::size(kSvgs); ++i) {
        const fs::path file = folder / ("sprite" + std::to_string(i) + ".svg");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before LoadImage opens it.
        std::ofstream(file) << kSvgs[i];
        textures.push_back(display->LoadImage(file));
    }
    // Removed before the check below, so that a failed load leaves no folder behind either.
    fs::remove_all(folder);
    if (std::any_of(textures.begin(), textures.end(), [](auto t) { return !t.Valid(); })) {
        state.SkipWithError(display->LastError().c_str());
        return;
    }

    std::vector<Sprite> sprites;
    std::uint32_t seed = 12345;
    // A linear congruential step, wrapping at 32 bits, with a fixed seed: every run draws the same
    // scene. The top 24 bits, which a float holds exactly, become a fraction from 0 to just under
    // 1. For -180 to 180, a value of 8388608 is one half and gives 0.
    const auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kSprites; ++i) {
        Sprite sprite;
        // Taking the images in turn gives 67, 67 and 66 sprites, and makes each sprite use a
        // different texture from the one before it.
        sprite.texture = textures[static_cast<std::size_t>(i) % textures.size()];
        sprite.native = static_cast<SDL_Texture*>(display->NativeTexture(sprite.texture));
        // Braces evaluate their elements from left to right, which keeps the random sequence, and
        // so the scene, the same everywhere.
        sprite.draw.position = {next(0.0f, kWidth), next(0.0f, kHeight)};
        sprite.draw.size = display->ImageSize(sprite.texture);
        sprite.draw.rotation = next(-180.0f, 180.0f);
        sprite.draw.tint = {next(0.3f, 1.0f), next(0.3f, 1.0f), next(0.3f, 1.0f), next(0.5f, 1.0f)};
        sprites.push_back(sprite);
    }
    auto* renderer = static_cast<SDL_Renderer*>(display->NativeRenderer());

    using Clock = std::chrono::steady_clock;
    std::vector<double> apiMs;
    std::vector<double> sdlMs;
    bool apiFirst = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            // With apiFirst true, pass 0 draws through the API and pass 1 through SDL; with it
            // false the comparison swaps them. Either way each iteration adds one sample to both
            // lists.
            const bool api = (pass == 0) == apiFirst;
            const auto start = Clock::now();
            if (api)
                DrawThroughTheApi(*display, sprites);
            else
                DrawWithBareSdl(renderer, sprites);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            (api ? apiMs : sdlMs).push_back(ms);
        }
        apiFirst = !apiFirst;
        // Turned only after both passes, so that both draw the same angles and the update is in
        // neither time.
        for (Sprite& sprite : sprites)
            sprite.draw.rotation += 1.0f;
    }
    const double api = Median(apiMs);
    const double sdl = Median(sdlMs);
    state.counters["api_ms_per_frame"] = api;
    state.counters["sdl_ms_per_frame"] = sdl;
    state.counters["api_over_sdl"] = sdl > 0.0 ? api / sdl : 0.0;
    // Milliseconds to microseconds, shared among the sprites: 4 ms per frame is 20 µs per sprite.
    state.counters["api_us_per_sprite"] = api * 1000.0 / kSprites;
}
BENCHMARK(BM_Sprites200ApiAgainstBareSdl)->Iterations(200)->Unit(benchmark::kMillisecond);

// A world of sprite components made from kSvgs, each drawn at the game's 100 pixels per unit,
// with a main camera of the default 6.75 units half height at the origin.
struct SpriteWorld
{
    // The display may come out null; the constructor still finishes, so callers must test it
    // before DrawFrameMs, which dereferences it.
    SpriteWorld()
    {
        log.SetQuiet(true);
        platform::DisplayConfig config;
        config.mode = platform::DisplayMode::Offscreen;
        config.width = kWidth;
        config.height = kHeight;
        config.presentUnchanged = true;
        display = platform::Display::Create(config, log);
        // The name depends only on the process, so the three worlds of the strip benchmark write
        // the same files to one folder. The folder stays for the life of the scene, as images are
        // loaded from it by path later on.
        folder =
            fs::temp_directory_path() / ("dragrace_render_bench_world_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // Width and height of each entry of kSvgs, in the same order; a change to the drawings has
        // to be repeated here.
        const int sizes[][2] = {{180, 60}, {48, 48}, {64, 32}};
        for (std::size_t i = 0; i < std::size(kSvgs); ++i) {
            const fs::path file = folder / ("sprite" + std::to_string(i) + ".svg");
            std::ofstream(file) << kSvgs[i];
            images.push_back(std::make_shared<platform::ImageAsset>(platform::ImageAsset{
                file.filename().string(), file.string(), sizes[i][0], sizes[i][1]}));
        }
        world = std::make_unique<platform::World>(log, 1);
        draw = std::make_unique<platform::DrawSystem>(*world);
        camera = &world->CreateObject("camera").AddComponent<platform::Camera>();
    }
    // The world goes first, while the draw system and the display still exist. Left to the member
    // order, the draw system would go before it.
    ~SpriteWorld()
    {
        world.reset();
        fs::remove_all(folder);
    }
    // `count` sprites spread over `halfSpan` units either side of the camera along x.
    void Fill(int count, float halfSpan)
    {
        // The seed starts afresh on each call, so equal arguments give equal scenes, and a second
        // call on one world would repeat the first one's sequence.
        std::uint32_t seed = 777;
        const auto next = [&seed](float lo, float hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < count; ++i) {
            platform::Object& object = world->CreateObject("sprite");
            // Heights within 6 units stay inside the camera's 6.75, so only x decides whether a
            // sprite's centre is in view.
            object.SetPosition({next(-halfSpan, halfSpan), next(-6.0f, 6.0f), next(0.0f, 3.0f)});
            object.SetRotation(next(-180.0f, 180.0f));
            auto& sprite = object.AddComponent<platform::Sprite>();
            sprite.image = images[static_cast<std::size_t>(i) % images.size()];
            sprite.color = {next(0.3f, 1.0f), next(0.3f, 1.0f), next(0.3f, 1.0f), next(0.5f, 1.0f)};
            // The cast cuts the fraction, which leaves the orders 0 to 3.
            sprite.order = static_cast<int>(next(0.0f, 4.0f));
        }
    }
    double DrawFrameMs()
    {
        const auto start = std::chrono::steady_clock::now();
        draw->Draw(*display);
        display->Present();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }

    // Declared first and so destroyed last: the display and the world are both built with this
    // log.
    platform::Log log;
    std::unique_ptr<platform::Display> display;
    fs::path folder;
    std::vector<platform::ImageRef> images;
    std::unique_ptr<platform::World> world;
    std::unique_ptr<platform::DrawSystem> draw;
    // Points into the world, which owns the component; not to be used once the world is reset.
    platform::Camera* camera = nullptr;
};

// 200 sprite components in view through the draw system (walk, order, transforms, raster
// cache) against the display's API fed the same draws the camera gives them.
void BM_DrawSystem200AgainstDisplayApi(benchmark::State& state)
{
    SpriteWorld scene;
    if (!scene.display) {
        state.SkipWithError("no offscreen display");
        return;
    }
    // The view is 6.75 × 1280 / 720 = 12 units to either side, so 11 keeps every centre in view.
    scene.Fill(kSprites, 11.0f);
    // An untimed frame: it fills the statistics read next and takes the first loading of the
    // images out of the samples.
    scene.DrawFrameMs();
    if (scene.draw->LastStats().drawn == 0) {
        state.SkipWithError("the draw system drew nothing");
        return;
    }
    // The draws the camera gives, at the raster the draw system chose.
    std::vector<Sprite> direct;
    const float pixelsPerUnit = scene.camera->PixelsPerUnit();
    for (platform::Object* object : scene.world->Roots()) {
        const auto* sprite = object->Get<platform::Sprite>();
        // The camera is a root as well and has no sprite.
        if (!sprite)
            continue;
        Sprite s;
        const float wanted = pixelsPerUnit / sprite->pixelsPerUnit;
        // Rounds the scale up to the next half power of two. At 53.3 pixels per unit against 100,
        // wanted is 0.533; twice its log2 is -1.81, the ceiling -1, and the scale 2^-0.5 = 0.707.
        // The 0.01 keeps a ratio right on a step, such as 0.5, from slipping to the next through
        // float error.
        s.texture = scene.display->LoadImage(
            sprite->image->file, std::exp2(0.5f * std::ceil(2.0f * std::log2(wanted) - 0.01f)));
        const platform::Vec2 at = scene.camera->WorldToScreen(object->Position().XY());
        // The camera's y runs up from the bottom and the display's down from the top: 200 becomes
        // 520.
        s.draw.position = {at.x, static_cast<float>(kHeight) - at.y};
        s.draw.size = sprite->WorldSize() * pixelsPerUnit;
        s.draw.rotation = object->Rotation();
        s.draw.tint = sprite->color;
        direct.push_back(s);
    }

    std::vector<double> systemMs;
    std::vector<double> apiMs;
    for (auto _ : state) {
        systemMs.push_back(scene.DrawFrameMs());
        const auto start = std::chrono::steady_clock::now();
        DrawThroughTheApi(*scene.display, direct);
        apiMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // Turning comes after both timings, so its cost is in neither.
        for (platform::Object* object : scene.world->Roots())
            object->SetLocalRotation(object->LocalRotation() + 1.0f);
        for (Sprite& s : direct)
            s.draw.rotation += 1.0f;
    }
    const double system = Median(systemMs);
    const double api = Median(apiMs);
    state.counters["system_ms_per_frame"] = system;
    state.counters["api_ms_per_frame"] = api;
    state.counters["system_over_api"] = api > 0.0 ? system / api : 0.0;
    state.counters["system_us_per_sprite"] = system * 1000.0 / kSprites;
}
BENCHMARK(BM_DrawSystem200AgainstDisplayApi)->Iterations(100)->Unit(benchmark::kMillisecond);

// A strip ten times as long as the view holds 2000 sprites; culling should make its frame cost
// about that of the sprites the camera sees. The walk and the culling alone are measured with
// the camera looking away from the strip, against a world without sprites.
void BM_DrawSystemCullsAStrip(benchmark::State& state)
{
    SpriteWorld strip;
    SpriteWorld visibleOnly;
    SpriteWorld empty;
    if (!strip.display || !visibleOnly.display || !empty.display) {
        state.SkipWithError("no offscreen display");
        return;
    }
    constexpr int kStrip = 10 * kSprites;
    const float halfWidth = strip.camera->HalfWidth();
    // Twenty half widths of strip hold 2000 sprites, so one view of two half widths sees about
    // 200.
    strip.Fill(kStrip, 10.0f * halfWidth);
    strip.DrawFrameMs();
    // Taken from the frame just drawn, so the comparison world gets as many sprites as the camera
    // really saw, spread over one view.
    const int seen = strip.draw->LastStats().drawn;
    visibleOnly.Fill(seen, halfWidth);
    platform::Object& stripCamera = strip.camera->Owner();
    std::vector<double> stripMs;
    std::vector<double> visibleMs;
    std::vector<double> awayMs;
    std::vector<double> emptyMs;
    for (auto _ : state) {
        stripMs.push_back(strip.DrawFrameMs());
        visibleMs.push_back(visibleOnly.DrawFrameMs());
        // The strip lies within 6 units of y = 0, so from here nothing is in view and the frame is
        // left with the walk and the culling.
        stripCamera.SetPosition({0.0f, 1000.0f, 0.0f});
        awayMs.push_back(strip.DrawFrameMs());
        // Back to the origin, or the next iteration's strip frame would see nothing.
        stripCamera.SetPosition({});
        emptyMs.push_back(empty.DrawFrameMs());
    }
    const double all = Median(stripMs);
    const double visible = Median(visibleMs);
    state.counters["strip_ms_per_frame"] = all;
    state.counters["visible_only_ms_per_frame"] = visible;
    state.counters["strip_over_visible_only"] = visible > 0.0 ? all / visible : 0.0;
    state.counters["drawn_of_2000"] = seen;
    // The empty world's frame takes out the fixed cost of clearing and presenting: 0.25 ms against
    // 0.05 ms leaves 0.2 ms, or 0.1 µs for each of the 2000 sprites.
    state.counters["walk_and_cull_us_per_sprite"] =
        (Median(awayMs) - Median(emptyMs)) * 1000.0 / kStrip;
}
BENCHMARK(BM_DrawSystemCullsAStrip)->Iterations(100)->Unit(benchmark::kMillisecond);

}
