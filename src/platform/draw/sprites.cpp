#include "platform/draw/sprites.h"

#include "platform/content/registry.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>
#include <tuple>

namespace platform {
namespace {

// The viewport of a world drawn nowhere yet, pixels.
constexpr Vec2 kDefaultViewport{1280.0f, 720.0f};
// World units; keeps the pixels per unit finite.
constexpr float kMinHalfHeight = 0.001f;
// Raster steps are powers of √2 from 1/16 to 16 times an image's natural size.
constexpr int kMinStep = -8;
constexpr int kMaxStep = 8;
// Pixels; no graphics driver refuses a texture this large.
constexpr float kMaxTextureSide = 4096.0f;
// A raster not drawn for this many frames (about three seconds at 60 Hz) is released; the
// sweep runs every kReleaseInterval frames.
constexpr std::int64_t kFramesBeforeRelease = 180;
constexpr std::int64_t kReleaseInterval = 60;
// Bytes of rasters the draw system keeps: past them the sweep lets go of those drawn longest
// ago first, down to what the frame drew. A race at 1280 × 720 draws about 10 MB of them; a
// phone's screen of twice as many pixels, twice that.
constexpr std::size_t kRasterBytes = std::size_t{48} << 20;
// Sprites at least this many pixels large are worth checking for rows that others hide; a
// smaller one is left out only when one sprite hides it whole.
constexpr long kOccludedArea = 16384;
// Draws for which sprites that changed in draw after draw must hold before their upright
// picture is made again.
constexpr int kHeldDraws = 9;
// Pixels a group's picture is made larger than its sprites need on each side.
constexpr int kCanvasSlack = 2;
// Frames a group's sprite that touched what was drawn before it stays out of the run.
constexpr std::int64_t kFramesApart = 120;
// Texture pixels between the probes that look for pixels two draws share.
constexpr float kProbe = 2.0f;
// Particle generators of a world without a DrawSystem still differ per emitter.
constexpr std::uint64_t kSeedWithoutDrawSystem = 0x5eed'f00d'cafe'd00dull;

float Cross(Vec2 a, Vec2 b)
{
    return a.x * b.y - a.y * b.x;
}

// A 2D affine map: a point p goes to origin + x·p.x + y·p.y.
struct Affine
{
    Vec2 x{1.0f, 0.0f};
    Vec2 y{0.0f, 1.0f};
    Vec2 origin;

    Vec2 Linear(Vec2 p) const { return x * p.x + y * p.y; }
    Vec2 Apply(Vec2 p) const { return origin + Linear(p); }
};

// The object's map from its own space to world space, composed exactly as
// Object::TransformPoint composes it (scale, then rotation, then position, then the parent),
// so that a sprite lands where the object model says its points are, also under a mirrored
// parent.
Affine WorldAffine(const Object& object)
{
    const float radians = object.LocalRotation() / kDegreesPerRadian;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const Vec3 scale = object.LocalScale();
    Affine local;
    local.x = Vec2{c, s} * scale.x;
    local.y = Vec2{-s, c} * scale.y;
    local.origin = object.LocalPosition().XY();
    if (object.Parent() == nullptr)
        return local;
    const Affine parent = WorldAffine(*object.Parent());
    return {parent.Linear(local.x), parent.Linear(local.y), parent.Apply(local.origin)};
}

// Visits every active object, parents before children.
template <class Visit> void ForEachActive(const Object& object, Visit& visit)
{
    if (!object.ActiveSelf())
        return;
    visit(object);
    for (const Object* child : object.Children())
        ForEachActive(*child, visit);
}

template <class Visit> void ForEachActive(World& world, Visit visit)
{
    for (const Object* root : world.Roots())
        ForEachActive(*root, visit);
}

bool IsSvg(const std::string& file)
{
    constexpr std::string_view kSvg = ".svg";
    if (file.size() < kSvg.size())
        return false;
    return std::equal(kSvg.begin(), kSvg.end(), file.end() - kSvg.size(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

// Calls `visit` with each raster and scaled copy a file's cache holds.
template <class File, class Visit> void EachRaster(File& file, Visit visit)
{
    for (auto& entry : file.steps)
        visit(entry.second);
    for (auto& entry : file.exact)
        visit(entry.second);
}

float StepScale(int step)
{
    return std::exp2(0.5f * static_cast<float>(step));
}

// The smallest raster step at least as fine as `pixelsPerImagePixel` (screen pixels per pixel
// of the image's natural size), within the steps and the largest texture.
int RasterStep(float pixelsPerImagePixel, float naturalSide)
{
    int step = kMaxStep;
    if (std::isfinite(pixelsPerImagePixel) && pixelsPerImagePixel > 0.0f) {
        // The small allowance keeps an image drawn at exactly a step's scale on that step.
        const float wanted = 2.0f * std::log2(pixelsPerImagePixel) - 0.01f;
        step = static_cast<int>(std::ceil(Clamp(wanted, kMinStep, kMaxStep)));
    }
    while (step > kMinStep && naturalSide * StepScale(step) > kMaxTextureSide)
        --step;
    return step;
}

Color Blend(Color under, Color over)
{
    return {Lerp(under.r, over.r, over.a), Lerp(under.g, over.g, over.a),
            Lerp(under.b, over.b, over.a), 1.0f};
}

// A vector of the screen (y down) turned counter-clockwise as the player sees it.
Vec2 TurnOnScreen(Vec2 v, float degrees)
{
    const float r = degrees / kDegreesPerRadian;
    const float c = std::cos(r);
    const float s = std::sin(r);
    return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

// A colour channel as the display draws it, 0 to 255.
std::int64_t Byte(float channel)
{
    return std::lround(Clamp(channel, 0.0f, 1.0f) * 255.0f);
}

// The display draws an alpha that rounds to 255 of 255 as fully opaque.
bool Opaque(float alpha)
{
    return Byte(alpha) == 255;
}

Color LerpColor(Color a, Color b, float t)
{
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

}

Vec2 Sprite::WorldSize() const
{
    if (!image || image->width <= 0 || image->height <= 0)
        return {};
    const auto width = static_cast<float>(image->width);
    const auto height = static_cast<float>(image->height);
    if (size.x == 0.0f && size.y == 0.0f) {
        if (!(pixelsPerUnit > 0.0f))
            return {};
        return {width / pixelsPerUnit, height / pixelsPerUnit};
    }
    if (size.x == 0.0f)
        return {size.y * width / height, size.y};
    if (size.y == 0.0f)
        return {size.x, size.x * height / width};
    return size;
}

Vec2 Camera::Viewport() const
{
    const auto* system = GetWorld().FindService<DrawSystem>();
    return system != nullptr ? system->Viewport() : kDefaultViewport;
}

float Camera::ShownHalfHeight() const
{
    const float half = std::max(halfHeight, kMinHalfHeight);
    if (!(maxHalfWidth > 0.0f))
        return half;
    const Vec2 viewport = Viewport();
    const float aspect = viewport.x / viewport.y;
    return std::max(std::min(half, maxHalfWidth / aspect), kMinHalfHeight);
}

float Camera::PixelsPerUnit() const
{
    return Viewport().y / (2.0f * ShownHalfHeight());
}

float Camera::HalfWidth() const
{
    const Vec2 viewport = Viewport();
    return ShownHalfHeight() * viewport.x / viewport.y;
}

Vec2 Camera::ScreenToWorld(Vec2 screen) const
{
    const Vec2 viewport = Viewport();
    const float unitsPerPixel = 1.0f / PixelsPerUnit();
    return Owner().Position().XY() + (screen - viewport * 0.5f) * unitsPerPixel;
}

Vec2 Camera::WorldToScreen(Vec2 world) const
{
    return (world - Owner().Position().XY()) * PixelsPerUnit() + Viewport() * 0.5f;
}

Camera* Camera::Main(World& world)
{
    Camera* found = nullptr;
    for (Camera* camera : world.ComponentsOf<Camera>()) {
        if (!camera->main || (found != nullptr && found->Owner().Id() < camera->Owner().Id()))
            continue;
        if (camera->Owner().Active())
            found = camera;
    }
    return found;
}

Random& ParticleEmitter::Generator()
{
    if (!m_seeded) {
        const auto* system = GetWorld().FindService<DrawSystem>();
        std::uint64_t seed = system != nullptr ? system->ParticleSeed() : kSeedWithoutDrawSystem;
        seed ^= Owner().Id() * 0x9e37'79b9'7f4a'7c15ull;
        const auto& components = Owner().Components();
        for (std::size_t i = 0; i < components.size(); ++i)
            if (components[i].get() == this)
                seed ^= (i + 1) * 0xbf58'476d'1ce4'e5b9ull;
        m_random.Seed(seed);
        m_seeded = true;
    }
    return m_random;
}

void ParticleEmitter::Colour(Particle& particle) const
{
    const float t = lifetime > 0.0f ? Clamp(particle.age / lifetime, 0.0f, 1.0f) : 1.0f;
    particle.color = LerpColor(particle.startColor, endColor, t);
    particle.size = Lerp(startSize, endSize, t);
}

void ParticleEmitter::Spawn(Vec2 position, Vec2 axisX, Vec2 axisY, float age)
{
    if (maxParticles <= 0 || !(lifetime > age))
        return;
    const auto capacity = static_cast<std::size_t>(maxParticles);
    if (m_particles.size() >= capacity)
        m_particles.erase(m_particles.begin(),
                          m_particles.begin() +
                              static_cast<std::ptrdiff_t>(m_particles.size() - capacity + 1));
    const float half = 0.5f * spread;
    const float radians = (angle + Generator().RangeReal(-half, half)) / kDegreesPerRadian;
    const Vec2 local{std::cos(radians), std::sin(radians)};
    Vec2 launch = axisX * local.x + axisY * local.y;
    const float length = launch.Length();
    launch = length > 0.0f ? launch * (1.0f / length) : local;
    Particle particle;
    particle.velocity = launch * speed + gravity * age;
    particle.position = position + launch * (speed * age) + gravity * (0.5f * age * age);
    particle.age = age;
    particle.startColor = startColor;
    Colour(particle);
    m_particles.push_back(particle);
}

void ParticleEmitter::Emit(int count)
{
    const Affine frame = WorldAffine(Owner());
    for (int i = 0; i < count; ++i)
        Spawn(frame.origin, frame.x, frame.y, 0.0f);
}

void ParticleEmitter::Advance(float seconds)
{
    const float dt = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
    for (Particle& particle : m_particles) {
        particle.velocity = particle.velocity + gravity * dt;
        particle.position = particle.position + particle.velocity * dt;
        particle.age += dt;
    }
    std::erase_if(m_particles, [this](const Particle& p) { return !(p.age < lifetime); });
    for (Particle& particle : m_particles)
        Colour(particle);

    const Affine frame = WorldAffine(Owner());
    const std::int64_t frameNumber = GetWorld().GetClock().FrameCount();
    // After a pause (the object was inactive) the path since the last advance is unknown.
    const bool followed = m_advanced && frameNumber - m_lastFrame <= 1;
    const Vec2 from = followed ? m_lastPosition : frame.origin;
    m_advanced = true;
    m_lastPosition = frame.origin;
    m_lastFrame = frameNumber;
    if (!(rate > 0.0f) || dt == 0.0f)
        return;
    m_owed += rate * dt;
    const float whole = std::floor(m_owed);
    m_owed -= whole;
    // More than maxParticles in one advance would only replace each other.
    const int count = static_cast<int>(std::min(whole, static_cast<float>(maxParticles)));
    for (int i = 0; i < count; ++i) {
        // Particle i left at this fraction of the interval, from the emitter's place then.
        const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const Vec2 position{Lerp(from.x, frame.origin.x, t), Lerp(from.y, frame.origin.y, t)};
        Spawn(position, frame.x, frame.y, (1.0f - t) * dt);
    }
}

struct DrawSystem::View
{
    Vec2 centre;
    float pixelsPerUnit = 1.0f;
    Vec2 viewport;

    explicit View(const Camera& camera)
        : centre(camera.Owner().Position().XY()), pixelsPerUnit(camera.PixelsPerUnit()),
          viewport(camera.Viewport())
    {}
    Vec2 ToPixels(Vec2 world) const
    {
        return {(world.x - centre.x) * pixelsPerUnit + viewport.x * 0.5f,
                viewport.y * 0.5f - (world.y - centre.y) * pixelsPerUnit};
    }
    // True when a circle (centre and radius in pixels) touches the output.
    bool Sees(Vec2 pixels, float radius) const
    {
        return pixels.x + radius >= 0.0f && pixels.x - radius <= viewport.x &&
               pixels.y + radius >= 0.0f && pixels.y - radius <= viewport.y;
    }
};

DrawSystem::DrawSystem(World& world)
    : m_world(world), m_particleSeed(Random(world.GetRandom()).Next()),
      m_lastFrameTime(world.GetClock().FrameTime())
{
    m_world.AddSystem(*this);
    m_world.SetService(this);
}

void DrawSystem::SetViewport(PixelSize size)
{
    // At least one pixel each way, so that a minimised window keeps every mapping finite.
    m_viewport = {static_cast<float>(std::max(size.width, 1)),
                  static_cast<float>(std::max(size.height, 1))};
}

void DrawSystem::AddOverlay(std::function<void(Display&)> overlay)
{
    m_overlays.push_back(std::move(overlay));
}

std::size_t DrawSystem::CachedTextures() const
{
    std::size_t count = 0;
    for (const auto& [file, cached] : m_textures)
        count += cached.steps.size();
    return count;
}

std::size_t DrawSystem::CachedBytes() const
{
    std::size_t bytes = 0;
    for (const auto& named : m_textures)
        EachRaster(named.second, [&bytes](const CachedTexture& cached) { bytes += cached.bytes; });
    return bytes;
}

std::size_t DrawSystem::ScaledCopies() const
{
    std::size_t count = 0;
    for (const auto& [file, cached] : m_textures)
        count += cached.exact.size();
    return count;
}

void DrawSystem::LateFrame()
{
    const Ticks now = m_world.GetClock().FrameTime();
    const auto seconds = static_cast<float>(TicksToSeconds(now - m_lastFrameTime));
    m_lastFrameTime = now;
    for (ParticleEmitter* emitter : m_world.ComponentsOf<ParticleEmitter>())
        if (emitter->Owner().Active())
            emitter->Advance(seconds);
}

void DrawSystem::Collect()
{
    m_items.clear();
    ForEachActive(m_world, [this](const Object& object) {
        const auto& components = object.Components();
        for (std::size_t i = 0; i < components.size(); ++i) {
            Item item;
            item.sprite = ComponentAs<const Sprite>(components[i].get());
            if (item.sprite != nullptr && item.sprite->image) {
                item.order = item.sprite->order;
            } else {
                item.sprite = nullptr;
                item.emitter = ComponentAs<const ParticleEmitter>(components[i].get());
                if (item.emitter == nullptr || item.emitter->Particles().empty())
                    continue;
                item.order = item.emitter->order;
            }
            item.depth = object.Position().z;
            item.objectId = object.Id();
            item.componentIndex = i;
            m_items.push_back(item);
        }
    });
    std::sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.order, b.depth, a.objectId, a.componentIndex) <
               std::tie(b.order, a.depth, b.objectId, b.componentIndex);
    });
}

TextureId DrawSystem::Texture(Display& display, const ImageAsset& image, float fineness,
                              PixelSize exact, bool keep)
{
    // An image that comes after the start is drawn from the frame it is here.
    if (image.waiting)
        return {};
    const bool vector = IsSvg(image.file);
    // A PNG has one size; only a vector image is rasterised at the size it is shown.
    const int step =
        vector ? RasterStep(fineness, static_cast<float>(std::max(image.width, image.height))) : 0;
    CachedFile& file = m_textures[image.file];
    auto [cached, made] = file.steps.try_emplace(step);
    if (made) {
        cached->second.id = display.LoadImage(image.file, vector ? StepScale(step) : 1.0f, true);
        if (display.ImagePending()) {
            // Its pixels are on their way (a page's background reading): asked again next
            // frame, and drawn meanwhile at the nearest size made of it, if any.
            file.steps.erase(cached);
            const auto nearest = std::min_element(
                file.steps.begin(), file.steps.end(), [step](const auto& a, const auto& b) {
                    return std::abs(a.first - step) < std::abs(b.first - step);
                });
            return nearest != file.steps.end() ? nearest->second.id : TextureId{};
        }
        cached->second.bytes = display.TextureBytes(cached->second.id);
        if (!cached->second.id.Valid() && !file.warned) {
            file.warned = true;
            m_world.GetLog().Warn("cannot draw " + image.source + ": " + display.LastError());
        }
    }
    cached->second.lastUsedFrame = m_frame;
    cached->second.kept = cached->second.kept || keep;
    const TextureId raster = cached->second.id;
    if (exact.width <= 0 || exact.height <= 0 || !raster.Valid() ||
        display.ImageSize(raster) ==
            Vec2{static_cast<float>(exact.width), static_cast<float>(exact.height)})
        return raster;
    const ExactKey key{step, exact.width, exact.height};
    auto [scaled, fresh] = file.exact.try_emplace(key);
    if (fresh) {
        scaled->second.id = display.Resample(raster, exact);
        scaled->second.bytes = display.TextureBytes(scaled->second.id);
    }
    scaled->second.lastUsedFrame = m_frame;
    scaled->second.kept = scaled->second.kept || keep;
    return scaled->second.id.Valid() ? scaled->second.id : raster;
}

void DrawSystem::ReleaseUnused(Display& display)
{
    const auto release = [&display](const CachedTexture& cached) {
        display.ReleaseImage(cached.id);
        return true;
    };
    const auto stale = [&](const auto& entry) {
        return !entry.second.kept && m_frame - entry.second.lastUsedFrame > kFramesBeforeRelease &&
               release(entry.second);
    };
    std::size_t bytes = 0;
    for (auto& named : m_textures) {
        std::erase_if(named.second.exact, stale);
        std::erase_if(named.second.steps, stale);
        EachRaster(named.second, [&bytes](const CachedTexture& cached) { bytes += cached.bytes; });
    }
    std::erase_if(m_textures, [](const auto& named) {
        return named.second.steps.empty() && named.second.exact.empty() && !named.second.warned;
    });
    if (bytes <= kRasterBytes)
        return;
    // Over the budget: the rasters drawn longest ago go first, never one this frame drew.
    std::vector<std::pair<std::int64_t, std::size_t>> ages;
    for (const auto& named : m_textures)
        EachRaster(named.second, [&](const CachedTexture& cached) {
            if (cached.lastUsedFrame < m_frame)
                ages.emplace_back(cached.lastUsedFrame, cached.bytes);
        });
    std::sort(ages.begin(), ages.end());
    std::int64_t before = std::numeric_limits<std::int64_t>::min();
    for (const auto& [frame, size] : ages) {
        if (bytes <= kRasterBytes)
            break;
        before = frame;
        bytes -= size;
    }
    const auto old = [&](const auto& entry) {
        return entry.second.lastUsedFrame <= before && release(entry.second);
    };
    for (auto& named : m_textures) {
        std::erase_if(named.second.exact, old);
        std::erase_if(named.second.steps, old);
    }
}

namespace {

// The map from a sprite's image's unit square, centred on its pivot, to world units, and the
// length of its x axis; false for a sprite of no size.
bool SpriteFrame(const Sprite& sprite, Affine& frame, float& scaleX)
{
    const Vec2 size = sprite.WorldSize();
    if (size.x == 0.0f || size.y == 0.0f)
        return false;
    frame = WorldAffine(sprite.Owner());
    frame.x = frame.x * (sprite.flipX ? -size.x : size.x);
    frame.y = frame.y * size.y;
    scaleX = frame.x.Length();
    return scaleX > 0.0f;
}

// Screen pixels per pixel of the image for a draw of `drawn` pixels.
float Fineness(const ImageAsset& image, Vec2 drawn)
{
    return std::max(drawn.x / static_cast<float>(image.width),
                    drawn.y / static_cast<float>(image.height));
}

// The whole pixels the renderer fills for a draw of `drawn` pixels: the fractions cut off.
PixelSize WholePixels(Vec2 drawn)
{
    return {static_cast<int>(drawn.x), static_cast<int>(drawn.y)};
}

// The raster fineness of an emitter's particles: one raster for their whole life, fine enough
// for the largest of them.
float ParticleFineness(const ParticleEmitter& emitter, const ImageAsset& image, float pixelsPerUnit)
{
    const float widest = std::max(emitter.startSize, emitter.endSize);
    return widest * pixelsPerUnit / static_cast<float>(image.width);
}

}

void DrawSystem::PrepareScene(Display& display, const View* view)
{
    for (auto& named : m_textures)
        EachRaster(named.second, [](CachedTexture& cached) { cached.kept = false; });
    m_scenePrepared = view != nullptr;
    m_preparedStructure = m_world.StructureVersion();
    if (view == nullptr)
        return;
    for (const Sprite* sprite : m_world.ComponentsOf<Sprite>()) {
        // A group's hidden sprite (a car's other parts) shows only when the game changes the
        // group, which paints the group's picture anew anyway: it is made then.
        Affine frame;
        float scaleX = 0.0f;
        if ((!sprite->Owner().Active() && GroupOf(sprite->Owner()) != nullptr) ||
            !SpriteFrame(*sprite, frame, scaleX))
            continue;
        const Vec2 drawn{scaleX * view->pixelsPerUnit,
                         std::fabs(Cross(frame.x, frame.y) / scaleX) * view->pixelsPerUnit};
        Texture(display, *sprite->image, Fineness(*sprite->image, drawn), WholePixels(drawn), true);
    }
    for (const ParticleEmitter* emitter : m_world.ComponentsOf<ParticleEmitter>()) {
        const ImageAsset* image = emitter->image.get();
        if (image != nullptr && image->width > 0 && image->height > 0)
            Texture(display, *image, ParticleFineness(*emitter, *image, view->pixelsPerUnit), {},
                    true);
    }
}

void DrawSystem::PrepareSprite(Display& display, const Sprite& sprite, const View& view)
{
    // The map from the image's unit square, centred on the pivot, to world units, split into a
    // turn and a signed scale per axis: a negative scale is a flip. Of the two splits, the one
    // that turns by at most 90° is kept, so that an upright mirrored car takes the renderer's
    // fast path.
    Affine frame;
    float scaleX = 0.0f;
    if (!(sprite.color.a > 0.0f) || !SpriteFrame(sprite, frame, scaleX)) {
        ++m_stats.culled;
        return;
    }
    float scaleY = Cross(frame.x, frame.y) / scaleX;
    float degrees = std::atan2(frame.x.y, frame.x.x) * kDegreesPerRadian;
    if (std::fabs(degrees) > 90.0f) {
        degrees += degrees > 0.0f ? -180.0f : 180.0f;
        scaleX = -scaleX;
        scaleY = -scaleY;
    }
    const Vec2 centre = frame.Apply({0.5f - sprite.pivot.x, 0.5f - sprite.pivot.y});
    const float radius = 0.5f * view.pixelsPerUnit * std::hypot(scaleX, scaleY);
    const float turn = degrees;
    degrees = UprightTurn(degrees, radius);
    if (!view.Sees(view.ToPixels(centre), radius)) {
        ++m_stats.culled;
        return;
    }
    Prepared item;
    ImageDraw& draw = item.draw;
    draw.position = view.ToPixels(frame.origin);
    draw.size = {std::fabs(scaleX) * view.pixelsPerUnit, std::fabs(scaleY) * view.pixelsPerUnit};
    draw.rotation = degrees;
    draw.tint = sprite.color;
    draw.flipX = scaleX < 0.0f;
    draw.flipY = scaleY < 0.0f;
    // The image's pivot is y up; the display's is y down from the drawn rectangle's top left,
    // and does not follow the flips.
    draw.pivot = {draw.flipX ? 1.0f - sprite.pivot.x : sprite.pivot.x,
                  draw.flipY ? sprite.pivot.y : 1.0f - sprite.pivot.y};
    const ImageAsset& image = *sprite.image;
    // The raster scaled to the whole pixels the renderer fills, unless the size on the screen
    // changed since the sprite was last drawn.
    const PixelSize pixels = WholePixels(draw.size);
    const bool steady = sprite.m_drawnSize == PixelSize{} || sprite.m_drawnSize == pixels;
    sprite.m_drawnSize = pixels;
    item.texture =
        Texture(display, image, Fineness(image, draw.size), steady ? pixels : PixelSize{});
    const Vec2 raster = display.ImageSize(item.texture);
    if (raster == Vec2{static_cast<float>(pixels.width), static_cast<float>(pixels.height)} &&
        pixels.width > 0 && pixels.height > 0) {
        // Drawn at its own size about the same point, from the same top left corner.
        draw.pivot = {draw.pivot.x * draw.size.x / raster.x, draw.pivot.y * draw.size.y / raster.y};
        draw.size = raster;
    }
    item.turn = turn;
    item.sprite = &sprite;
    item.group = GroupOf(sprite.Owner());
    Place(display, item);
    m_prepared.push_back(item);
    ++m_stats.drawn;
}

float DrawSystem::UprightTurn(float degrees, float radius)
{
    // A turn that moves no corner by a quarter of a pixel is drawn upright: a car settling on
    // its springs always leans a little, and the renderer's rotating path costs several times
    // the upright one.
    return std::fabs(degrees) / kDegreesPerRadian * radius < 0.25f ? 0.0f : degrees;
}

void DrawSystem::Place(const Display& display, Prepared& item)
{
    const ImageDraw& draw = item.draw;
    const Vec2 pivot{draw.pivot.x * draw.size.x, draw.pivot.y * draw.size.y};
    float x0 = std::numeric_limits<float>::max();
    float y0 = x0;
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = x1;
    for (const Vec2 corner :
         {Vec2{0.0f, 0.0f}, Vec2{draw.size.x, 0.0f}, Vec2{0.0f, draw.size.y}, draw.size}) {
        const Vec2 p = draw.position + TurnOnScreen(corner - pivot, draw.rotation);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    item.bounds = {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                   static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1};
    const Vec2 raster = display.ImageSize(item.texture);
    item.pixelExact = draw.rotation == 0.0f && draw.size == raster;
    item.solid = {};
    if (!item.pixelExact)
        return;
    const float left = draw.position.x - pivot.x;
    const float top = draw.position.y - pivot.y;
    // A renderer puts the top left corner on the pixel below the drawn one or on the next,
    // depending on how it rounds: what is covered is taken a pixel wider each way.
    const auto x = static_cast<int>(std::floor(left));
    const auto y = static_cast<int>(std::floor(top));
    item.covers = {x - 1, y - 1, x + static_cast<int>(raster.x) + 1,
                   y + static_cast<int>(raster.y) + 1};
    const ImageCoverage coverage = display.Coverage(item.texture);
    if (Opaque(draw.tint.a) && coverage.solid.w > 2.0f && coverage.solid.h > 2.0f) {
        // Mirrored with the draw, and a pixel in from each side, whichever way the renderer
        // rounds the drawn rectangle.
        const RectPx& r = coverage.solid;
        const float sx = draw.flipX ? raster.x - r.x - r.w : r.x;
        const float sy = draw.flipY ? raster.y - r.y - r.h : r.y;
        item.solid = {x + static_cast<int>(sx) + 1, y + static_cast<int>(sy) + 1,
                      x + static_cast<int>(sx + r.w) - 1, y + static_cast<int>(sy + r.h) - 1};
    }
}

SpriteGroup* DrawSystem::GroupOf(const Object& object)
{
    for (const Object* o = &object; o != nullptr; o = o->Parent()) {
        SpriteGroup* group = o->Get<SpriteGroup>();
        if (group == nullptr)
            continue;
        for (const Object* between = &object; between != o; between = between->Parent())
            for (const ObjectRef& apart : group->apart)
                if (apart.Get() == between)
                    return nullptr;
        return group;
    }
    return nullptr;
}

namespace {

// Where a point of the screen falls in the pixels of a drawn texture, and back.
Vec2 ScreenToTexture(const ImageDraw& d, Vec2 texture, Vec2 screen)
{
    const Vec2 pivot{d.pivot.x * d.size.x, d.pivot.y * d.size.y};
    Vec2 q = TurnOnScreen(screen - d.position, -d.rotation) + pivot;
    if (d.flipX)
        q.x = d.size.x - q.x;
    if (d.flipY)
        q.y = d.size.y - q.y;
    return {q.x * texture.x / d.size.x, q.y * texture.y / d.size.y};
}

Vec2 TextureToScreen(const ImageDraw& d, Vec2 texture, Vec2 point)
{
    const Vec2 pivot{d.pivot.x * d.size.x, d.pivot.y * d.size.y};
    Vec2 q{point.x * d.size.x / texture.x, point.y * d.size.y / texture.y};
    if (d.flipX)
        q.x = d.size.x - q.x;
    if (d.flipY)
        q.y = d.size.y - q.y;
    return d.position + TurnOnScreen(q - pivot, d.rotation);
}

}

bool DrawSystem::Touches(const Display& display, const Prepared& k, const Prepared& i) const
{
    const Box& a = k.bounds;
    const Box& b = i.bounds;
    if (a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0)
        return false;
    const Vec2 textureI = display.ImageSize(i.texture);
    if (!(i.draw.size.x > 0.0f) || !(i.draw.size.y > 0.0f) || !(textureI.x > 0.0f))
        return true;
    // The box of k in the pixels of i's texture.
    float x0 = std::numeric_limits<float>::max();
    float y0 = x0;
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = x1;
    for (const Vec2 corner : {Vec2{static_cast<float>(a.x0), static_cast<float>(a.y0)},
                              Vec2{static_cast<float>(a.x1), static_cast<float>(a.y0)},
                              Vec2{static_cast<float>(a.x0), static_cast<float>(a.y1)},
                              Vec2{static_cast<float>(a.x1), static_cast<float>(a.y1)}}) {
        const Vec2 q = ScreenToTexture(i.draw, textureI, corner);
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    if (!display.HasContentIn(i.texture, {x0, y0, x1 - x0, y1 - y0}))
        return false;
    const Vec2 textureK = display.ImageSize(k.texture);
    if (k.emitter != nullptr || !(textureK.x > 0.0f) || !(k.draw.size.x > 0.0f) ||
        !(k.draw.size.y > 0.0f))
        return true;
    // Both have pixels in the box: look for a pixel of i there that lands on one of k's, in
    // steps of kProbe texture pixels of i; each probe reaches as far as its step covers on
    // the screen.
    const float step = kProbe;
    const float reachOnScreen = 0.75f * step * i.draw.size.x / textureI.x;
    for (float y = std::max(0.0f, y0); y < std::min(y1, textureI.y); y += step) {
        for (float x = std::max(0.0f, x0); x < std::min(x1, textureI.x); x += step) {
            if (!display.HasContentIn(i.texture, {x, y, step, step}))
                continue;
            const Vec2 onScreen =
                TextureToScreen(i.draw, textureI, {x + 0.5f * step, y + 0.5f * step});
            const Vec2 inK = ScreenToTexture(k.draw, textureK, onScreen);
            const float reach = reachOnScreen * textureK.x / k.draw.size.x;
            if (display.HasContentIn(k.texture,
                                     {inK.x - reach, inK.y - reach, 2.0f * reach, 2.0f * reach})) {
                return true;
            }
        }
    }
    return false;
}

void DrawSystem::Compose(Display& display)
{
    // Runs are kept with their lists from frame to frame: only the first m_runCount count.
    m_runCount = 0;
    for (std::size_t i = 0; i < m_prepared.size(); ++i) {
        const Prepared& item = m_prepared[i];
        if (item.group == nullptr)
            continue;
        // The group's latest run, and whether this sprite may join it: nothing drawn between
        // the run's last sprite and this one touches this one's pixels.
        Run* open = nullptr;
        for (std::size_t r = m_runCount; r > 0; --r)
            if (m_runs[r - 1].group == item.group) {
                open = &m_runs[r - 1];
                break;
            }
        // A sprite that touched what lay between lately starts a run of its own for a while,
        // so that a gloss that grazes a turning rim does not remake the picture every frame.
        auto& refused = item.group->m_refused;
        const auto last = refused.find(item.sprite);
        bool joins =
            open != nullptr && (last == refused.end() || m_frame - last->second > kFramesApart);
        for (std::size_t k = joins ? open->members.back() + 1 : i; joins && k < i; ++k) {
            joins = !Touches(display, m_prepared[k], item);
            if (!joins)
                refused[item.sprite] = m_frame;
        }
        if (joins) {
            open->members.push_back(i);
        } else {
            if (m_runs.size() == m_runCount)
                m_runs.emplace_back();
            Run& run = m_runs[m_runCount++];
            run.group = item.group;
            run.members.clear();
            run.members.push_back(i);
        }
    }
    const auto runs = std::span<const Run>(m_runs).first(m_runCount);
    // Each group's runs in order are its pictures 0, 1, ...; pictures beyond them go, and so
    // does the picture of a run that has become a single sprite.
    for (const Run& run : runs)
        run.group->m_runs = 0;
    for (const Run& run : runs) {
        SpriteGroup& group = *run.group;
        const std::size_t slot = group.m_runs++;
        if (group.m_pictures.size() <= slot)
            group.m_pictures.resize(slot + 1);
        SpriteGroup::Picture& picture = group.m_pictures[slot];
        if (run.members.size() >= 2) {
            DrawRun(display, run, picture);
        } else if (picture.texture.Valid()) {
            display.ReleaseImage(picture.texture);
            picture = {};
        }
    }
    for (const Run& run : runs) {
        auto& pictures = run.group->m_pictures;
        while (pictures.size() > run.group->m_runs) {
            display.ReleaseImage(pictures.back().texture);
            pictures.pop_back();
        }
    }
}

void DrawSystem::DrawRun(Display& display, const Run& run, SpriteGroup::Picture& picture)
{
    // The picture takes the run's first place in the drawing order. It is laid out in the
    // frame of the run's largest sprite (a car's body), turned upright about its pivot: the
    // others keep their places and turns relative to it, and those that share its corner (the
    // parts drawn in the car's own frame) land on exactly its pixels.
    Prepared& first = m_prepared[run.members.front()];
    const Prepared* largest = &first;
    for (const std::size_t index : run.members) {
        const Vec2 s = m_prepared[index].draw.size;
        if (s.x * s.y > largest->draw.size.x * largest->draw.size.y)
            largest = &m_prepared[index];
    }
    const Vec2 anchor = largest->draw.position;
    const float turn = largest->turn;
    const Vec2 firstCorner{anchor.x - largest->draw.pivot.x * largest->draw.size.x,
                           anchor.y - largest->draw.pivot.y * largest->draw.size.y};
    float x0 = std::numeric_limits<float>::max();
    float y0 = x0;
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = x1;
    m_layers.clear();
    for (const std::size_t index : run.members) {
        const Prepared& member = m_prepared[index];
        ComposedLayer layer{member.texture, member.draw};
        layer.draw.position = anchor + TurnOnScreen(member.draw.position - anchor, -turn);
        // A turn left over from rounding is none, as for any sprite drawn on its own.
        layer.draw.rotation = UprightTurn(
            member.turn - turn, 0.5f * std::hypot(member.draw.size.x, member.draw.size.y));
        // Its content's corners, where the picture will hold them.
        const Vec2 size = layer.draw.size;
        const Vec2 texture = display.ImageSize(member.texture);
        RectPx content = display.Coverage(member.texture).content;
        if (texture.x > 0.0f && texture.y > 0.0f)
            content = {content.x * size.x / texture.x, content.y * size.y / texture.y,
                       content.w * size.x / texture.x, content.h * size.y / texture.y};
        if (layer.draw.flipX)
            content.x = size.x - content.x - content.w;
        if (layer.draw.flipY)
            content.y = size.y - content.y - content.h;
        const Vec2 pivot{layer.draw.pivot.x * size.x, layer.draw.pivot.y * size.y};
        for (const Vec2 corner :
             {Vec2{content.x, content.y}, Vec2{content.x + content.w, content.y},
              Vec2{content.x, content.y + content.h},
              Vec2{content.x + content.w, content.y + content.h}}) {
            const Vec2 p = layer.draw.position + TurnOnScreen(corner - pivot, layer.draw.rotation);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        m_layers.push_back(layer);
    }
    if (!(x1 > x0) || !(y1 > y0))
        return;
    // The picture's corner lies whole pixels from the first sprite's, and an upright sprite's
    // corner lies whole pixels (or exactly its own offset) from it, so that every sprite lands
    // on the pixels it would land on drawn one by one.
    // Rounded up past a hundredth of a pixel, so that a picture whose edge lies on a pixel's
    // edge keeps its size while its car leans from frame to frame.
    const auto up = [](float v) { return static_cast<int>(std::ceil(v - 0.01f)); };
    const SpriteGroup::Canvas needed{up(firstCorner.x - x0) + 1, up(firstCorner.y - y0) + 1,
                                     up(x1 - firstCorner.x) + 1, up(y1 - firstCorner.y) + 1};
    // The canvas is kept while what it holds fits with at most twice kCanvasSlack pixels to
    // spare on each side, and made kCanvasSlack pixels larger each way than needed: a part
    // that moves or grows by a pixel leaves the picture's size and its sprites' places alone.
    SpriteGroup::Canvas& canvas = picture.canvas;
    const auto fits = [](int kept, int wanted) {
        return kept >= wanted && kept <= wanted + 2 * kCanvasSlack;
    };
    if (!fits(canvas.left, needed.left) || !fits(canvas.top, needed.top) ||
        !fits(canvas.right, needed.right) || !fits(canvas.bottom, needed.bottom))
        canvas = {needed.left + kCanvasSlack, needed.top + kCanvasSlack,
                  needed.right + kCanvasSlack, needed.bottom + kCanvasSlack};
    const Vec2 margin{static_cast<float>(canvas.left), static_cast<float>(canvas.top)};
    const Vec2 corner = firstCorner - margin;
    const PixelSize size{canvas.left + canvas.right, canvas.top + canvas.bottom};
    // A picture larger than a texture may be on every device is not made: drawn one by one.
    if (static_cast<float>(std::max(size.width, size.height)) > kMaxTextureSide)
        return;
    const Vec2 extent{static_cast<float>(size.width), static_cast<float>(size.height)};
    const float pictureTurn = UprightTurn(turn, 0.5f * std::hypot(extent.x, extent.y));
    m_signature.clear();
    m_signature.push_back(size.width);
    m_signature.push_back(size.height);
    for (ComposedLayer& layer : m_layers) {
        ImageDraw& d = layer.draw;
        if (d.rotation == 0.0f) {
            const Vec2 own{d.position.x - d.pivot.x * d.size.x,
                           d.position.y - d.pivot.y * d.size.y};
            d.position = margin + (own - firstCorner);
            d.pivot = {0.0f, 0.0f};
        } else {
            d.position = d.position - corner;
        }
        m_signature.push_back(layer.texture.index);
        m_signature.push_back(layer.texture.generation);
        m_signature.push_back((Byte(d.tint.r) << 24) | (Byte(d.tint.g) << 16) |
                              (Byte(d.tint.b) << 8) | Byte(d.tint.a));
        m_signature.push_back((d.flipX ? 1 : 0) | (d.flipY ? 2 : 0));
        m_signature.push_back(std::lround(d.rotation * 1000.0f));
        m_signature.push_back(std::lround(d.position.x * 256.0f));
        m_signature.push_back(std::lround(d.position.y * 256.0f));
    }
    // A change after the picture shown has held for a draw (a part that joins or leaves the
    // run, a new colour) is painted at once. Sprites that change draw after draw (a colour
    // slider held) are drawn one by one while the picture would be upright, where that costs
    // no more than painting it, and painted once they have held still for a few draws; turned,
    // every sprite of them would be turned on its own, so the picture is painted in every draw
    // that changes it.
    const bool settled = picture.lastSeen == picture.madeFrom && picture.held > 0;
    picture.held = m_signature == picture.lastSeen ? std::min(picture.held + 1, kHeldDraws) : 0;
    picture.lastSeen = m_signature;
    if (m_signature != picture.madeFrom) {
        if (picture.texture.Valid() && !settled && pictureTurn == 0.0f && picture.held < kHeldDraws)
            return;
        const TextureId made = display.Compose(size, m_layers);
        if (!made.Valid())
            return;
        display.ReleaseImage(picture.texture);
        picture.texture = made;
        picture.madeFrom = m_signature;
        ++m_stats.picturesMade;
    }
    for (const std::size_t index : run.members)
        m_prepared[index].inPicture = true;
    first.inPicture = false;
    first.group = nullptr;
    first.texture = picture.texture;
    ImageDraw& draw = first.draw;
    draw = {};
    draw.size = extent;
    draw.rotation = pictureTurn;
    if (draw.rotation == 0.0f) {
        draw.position = corner;
        draw.pivot = {0.0f, 0.0f};
    } else {
        draw.position = anchor;
        draw.pivot = {(anchor.x - corner.x) / extent.x, (anchor.y - corner.y) / extent.y};
    }
    Place(display, first);
    ++m_stats.pictures;
    m_stats.inPictures += static_cast<int>(run.members.size());
}

void DrawSystem::Occlude()
{
    m_occluders.clear();
    for (auto it = m_prepared.rbegin(); it != m_prepared.rend(); ++it) {
        Prepared& item = *it;
        if (item.emitter != nullptr || !item.pixelExact)
            continue;
        const Box& box = item.covers;
        const bool large = static_cast<long>(box.x1 - box.x0) * (box.y1 - box.y0) >= kOccludedArea;
        if (!large && std::any_of(m_occluders.begin(), m_occluders.end(), [&box](const Box& o) {
                return o.x0 <= box.x0 && o.y0 <= box.y0 && o.x1 >= box.x1 && o.y1 >= box.y1;
            })) {
            item.hidden = true;
            ++m_stats.hidden;
            continue;
        }
        if (large && !item.draw.flipY && !m_occluders.empty()) {
            // The rows from the top and from the bottom that the solid sprites above cover
            // from side to side: whether a row is covered changes only at their edges.
            m_bands.clear();
            m_bands.push_back(box.y0);
            m_bands.push_back(box.y1);
            for (const Box& o : m_occluders) {
                if (o.y0 > box.y0 && o.y0 < box.y1)
                    m_bands.push_back(o.y0);
                if (o.y1 > box.y0 && o.y1 < box.y1)
                    m_bands.push_back(o.y1);
            }
            std::sort(m_bands.begin(), m_bands.end());
            m_bands.erase(std::unique(m_bands.begin(), m_bands.end()), m_bands.end());
            const auto covered = [this, &box](int y0, int y1) {
                // Across the row: the solid spans that hold the whole band, left to right.
                int reach = box.x0;
                bool moved = true;
                while (moved && reach < box.x1) {
                    moved = false;
                    for (const Box& o : m_occluders) {
                        if (o.y0 <= y0 && o.y1 >= y1 && o.x0 <= reach && o.x1 > reach) {
                            reach = o.x1;
                            moved = true;
                        }
                    }
                }
                return reach >= box.x1;
            };
            std::size_t first = 0;
            while (first + 1 < m_bands.size() && covered(m_bands[first], m_bands[first + 1]))
                ++first;
            std::size_t last = m_bands.size() - 1;
            while (last > first && covered(m_bands[last - 1], m_bands[last]))
                --last;
            const int top = m_bands[first];
            const int bottom = m_bands[last];
            if (top >= bottom) {
                item.hidden = true;
                ++m_stats.hidden;
                continue;
            }
            if (top > box.y0 || bottom < box.y1) {
                // Only the rows in between, from the image's rows that land there: its first
                // row lands on box.y0 + 1 or box.y0 + 2 (see PrepareSprite). Rows are left out
                // at the top only below the screen's top edge, where moving the drawn top
                // down by whole rows moves the rest of the image by none.
                ImageDraw& draw = item.draw;
                const float left = draw.position.x - draw.pivot.x * draw.size.x;
                const float drawnTop = draw.position.y - draw.pivot.y * draw.size.y;
                const int skipTop = drawnTop >= 0.0f ? std::max(0, top - box.y0 - 2) : 0;
                const int skipBottom = std::max(0, box.y1 - bottom - 1);
                const float rows = draw.size.y - static_cast<float>(skipTop + skipBottom);
                if (rows > 0.0f) {
                    draw.source = {0.0f, static_cast<float>(skipTop), draw.size.x, rows};
                    draw.position = {left, drawnTop + static_cast<float>(skipTop)};
                    draw.size = {draw.size.x, rows};
                    draw.pivot = {0.0f, 0.0f};
                    ++m_stats.trimmed;
                }
            }
        }
        if (!item.solid.Empty())
            m_occluders.push_back(item.solid);
    }
}

DrawSystem::Prepared DrawSystem::PrepareParticles(const ParticleEmitter& emitter,
                                                  const View& view) const
{
    Prepared item;
    item.emitter = &emitter;
    // Every particle fits in a square its width on a side, turned or not: the box around them.
    const float aspect =
        emitter.image && emitter.image->width > 0
            ? static_cast<float>(emitter.image->height) / static_cast<float>(emitter.image->width)
            : 1.0f;
    float x0 = std::numeric_limits<float>::max();
    float y0 = x0;
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = x1;
    for (const Particle& particle : emitter.Particles()) {
        const Vec2 at = view.ToPixels(particle.position);
        const float half =
            0.5f * view.pixelsPerUnit * particle.size * std::max(1.0f, aspect) * 1.5f;
        x0 = std::min(x0, at.x - half);
        y0 = std::min(y0, at.y - half);
        x1 = std::max(x1, at.x + half);
        y1 = std::max(y1, at.y + half);
    }
    if (x1 >= x0)
        item.bounds = {static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                       static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1};
    return item;
}

void DrawSystem::ObjectFreed(Object& object)
{
    for (const auto& component : object.Components())
        if (auto* group = ComponentAs<SpriteGroup>(component.get())) {
            if (m_display != nullptr)
                for (const SpriteGroup::Picture& picture : group->m_pictures)
                    m_display->ReleaseImage(picture.texture);
            group->m_pictures.clear();
        }
}

void DrawSystem::DrawParticles(Display& display, const ParticleEmitter& emitter, const View& view)
{
    const ImageAsset* image = emitter.image && emitter.image->width > 0 && emitter.image->height > 0
                                  ? emitter.image.get()
                                  : nullptr;
    const float aspect = image != nullptr
                             ? static_cast<float>(image->height) / static_cast<float>(image->width)
                             : 1.0f;
    TextureId texture;
    bool textureChosen = false;
    for (const Particle& particle : emitter.Particles()) {
        const Vec2 size = Vec2{particle.size, particle.size * aspect} * view.pixelsPerUnit;
        const Vec2 at = view.ToPixels(particle.position);
        if (!(particle.color.a > 0.0f) || !(size.x > 0.0f) ||
            !view.Sees(at, 0.5f * std::hypot(size.x, size.y))) {
            ++m_stats.culled;
            continue;
        }
        ++m_stats.drawn;
        if (image == nullptr) {
            display.FillRect({at.x - 0.5f * size.x, at.y - 0.5f * size.y, size.x, size.y},
                             particle.color);
            continue;
        }
        if (!textureChosen) {
            texture =
                Texture(display, *image, ParticleFineness(emitter, *image, view.pixelsPerUnit));
            textureChosen = true;
        }
        ImageDraw draw;
        draw.position = at;
        draw.size = size;
        draw.tint = particle.color;
        display.DrawImage(texture, draw);
    }
}

void DrawSystem::Draw(Display& display)
{
    assert((m_display == nullptr || m_display == &display) && "one display per draw system");
    m_display = &display;
    ++m_frame;
    m_stats = {};
    const PixelSize output = display.OutputSize();
    SetViewport(output);

    const Camera* camera = Camera::Main(m_world);
    if (m_scenePrepared && (camera == nullptr || !camera->prepareScene))
        PrepareScene(display, nullptr);
    display.Clear(camera != nullptr ? Blend(m_sceneBackground, camera->background)
                                    : m_sceneBackground);
    if (camera != nullptr && output.width > 0 && output.height > 0) {
        const View view(*camera);
        if (camera->prepareScene &&
            (!m_scenePrepared || m_preparedStructure != m_world.StructureVersion()))
            PrepareScene(display, &view);
        Collect();
        m_prepared.clear();
        for (const Item& item : m_items) {
            if (item.sprite != nullptr) {
                PrepareSprite(display, *item.sprite, view);
            } else {
                m_prepared.push_back(PrepareParticles(*item.emitter, view));
            }
        }
        Compose(display);
        Occlude();
        for (const Prepared& item : m_prepared) {
            if (item.emitter != nullptr)
                DrawParticles(display, *item.emitter, view);
            else if (!item.hidden && !item.inPicture)
                display.DrawImage(item.texture, item.draw);
        }
    }
    for (const auto& overlay : m_overlays)
        overlay(display);
    if (m_frame % kReleaseInterval == 0)
        ReleaseUnused(display);
}

namespace {

// Content refuses values the drawing could only clamp. Values of the wrong kind are already
// reported by their field.
void CheckNumber(const ContentNode& fields, std::string_view name, bool zeroAllowed,
                 std::string_view expected)
{
    const ContentNode* n = fields.Get(name);
    if (n == nullptr || !n->IsNumber())
        return;
    const double v = n->AsNumber();
    if (v < 0.0 || (v == 0.0 && !zeroAllowed))
        n->Expected(expected);
}

void CheckSize(const ContentNode& fields)
{
    const ContentNode* n = fields.Get("size");
    if (n == nullptr || !n->IsArray())
        return;
    for (std::size_t i = 0; i < n->Size(); ++i)
        if (n->At(i).IsNumber() && n->At(i).AsNumber() < 0.0)
            n->At(i).Expected("a size of 0 or more world units (0: the image's own size)");
}

}

void RegisterSpriteComponents(ComponentRegistry& registry)
{
    registry.Register<Sprite>("Sprite")
        .Field("image", &Sprite::image)
        .Field("color", &Sprite::color)
        .Field("order", &Sprite::order)
        .Field("size", &Sprite::size)
        .Field("pixelsPerUnit", &Sprite::pixelsPerUnit)
        .Field("pivot", &Sprite::pivot)
        .Field("flipX", &Sprite::flipX)
        .Check([](const ContentNode& fields, const DefLookup&) {
            CheckNumber(fields, "pixelsPerUnit", false, "pixels per world unit above 0");
            CheckSize(fields);
        });
    registry.Register<SpriteGroup>("SpriteGroup").Field("apart", &SpriteGroup::apart);
    registry.Register<Camera>("Camera")
        .Field("halfHeight", &Camera::halfHeight)
        .Field("maxHalfWidth", &Camera::maxHalfWidth)
        .Field("main", &Camera::main)
        .Field("background", &Camera::background)
        .Field("prepareScene", &Camera::prepareScene)
        .Check([](const ContentNode& fields, const DefLookup&) {
            CheckNumber(fields, "halfHeight", false, "half the visible height, above 0 units");
            CheckNumber(fields, "maxHalfWidth", true,
                        "the widest half width shown, 0 (no limit) or more units");
        });
    registry.Register<ParticleEmitter>("ParticleEmitter")
        .Field("image", &ParticleEmitter::image)
        .Field("startColor", &ParticleEmitter::startColor)
        .Field("endColor", &ParticleEmitter::endColor)
        .Field("lifetime", &ParticleEmitter::lifetime)
        .Field("speed", &ParticleEmitter::speed)
        .Field("spread", &ParticleEmitter::spread)
        .Field("angle", &ParticleEmitter::angle)
        .Field("gravity", &ParticleEmitter::gravity)
        .Field("startSize", &ParticleEmitter::startSize)
        .Field("endSize", &ParticleEmitter::endSize)
        .Field("rate", &ParticleEmitter::rate)
        .Field("order", &ParticleEmitter::order)
        .Field("maxParticles", &ParticleEmitter::maxParticles)
        .Check([](const ContentNode& fields, const DefLookup&) {
            CheckNumber(fields, "lifetime", false, "a lifetime above 0 seconds");
            CheckNumber(fields, "speed", true, "a speed of 0 or more units per second");
            CheckNumber(fields, "spread", true, "a spread of 0 or more degrees");
            CheckNumber(fields, "startSize", true, "a size of 0 or more world units");
            CheckNumber(fields, "endSize", true, "a size of 0 or more world units");
            CheckNumber(fields, "rate", true, "a rate of 0 or more particles per second");
            CheckNumber(fields, "maxParticles", true, "a particle count of 0 or more");
        })
        .Operation("Emit", &ParticleEmitter::Emit);
}

}
