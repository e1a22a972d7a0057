#include "platform/draw/sprites.h"

#include "platform/content/registry.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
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
// A raster step not drawn for this many frames (about three seconds at 60 Hz) is released
// once another step of its file is drawn; the sweep runs every kReleaseInterval frames.
constexpr std::int64_t kFramesBeforeRelease = 180;
constexpr std::int64_t kReleaseInterval = 60;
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
    ForEachActive(world, [&found](const Object& object) {
        if (found != nullptr && found->Owner().Id() < object.Id())
            return;
        for (const auto& component : object.Components()) {
            auto* camera = dynamic_cast<Camera*>(component.get());
            if (camera != nullptr && camera->main) {
                found = camera;
                return;
            }
        }
    });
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

void DrawSystem::LateFrame()
{
    const Ticks now = m_world.GetClock().FrameTime();
    const auto seconds = static_cast<float>(TicksToSeconds(now - m_lastFrameTime));
    m_lastFrameTime = now;
    ForEachActive(m_world, [seconds](const Object& object) {
        for (const auto& component : object.Components())
            if (auto* emitter = dynamic_cast<ParticleEmitter*>(component.get()))
                emitter->Advance(seconds);
    });
}

void DrawSystem::Collect()
{
    m_items.clear();
    ForEachActive(m_world, [this](const Object& object) {
        const auto& components = object.Components();
        for (std::size_t i = 0; i < components.size(); ++i) {
            Item item;
            item.sprite = dynamic_cast<const Sprite*>(components[i].get());
            if (item.sprite != nullptr && item.sprite->image) {
                item.order = item.sprite->order;
            } else {
                item.sprite = nullptr;
                item.emitter = dynamic_cast<const ParticleEmitter*>(components[i].get());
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

TextureId DrawSystem::Texture(Display& display, const ImageAsset& image, float pixelsPerImagePixel)
{
    const bool vector = IsSvg(image.file);
    // A PNG has one size; only a vector image is rasterised at the size it is shown.
    const int step = vector ? RasterStep(pixelsPerImagePixel,
                                         static_cast<float>(std::max(image.width, image.height)))
                            : 0;
    CachedFile& file = m_textures[image.file];
    auto [cached, made] = file.steps.try_emplace(step);
    if (made) {
        cached->second.id = display.LoadImage(image.file, vector ? StepScale(step) : 1.0f);
        if (!cached->second.id.Valid() && !file.warned) {
            file.warned = true;
            m_world.GetLog().Warn("cannot draw " + image.source + ": " + display.LastError());
        }
    }
    cached->second.lastUsedFrame = m_frame;
    file.lastStep = step;
    return cached->second.id;
}

void DrawSystem::ReleaseUnused(Display& display)
{
    for (auto& named : m_textures) {
        // clang 14 cannot capture structured bindings, so the file is named plainly.
        CachedFile& file = named.second;
        std::erase_if(file.steps, [&](const auto& entry) {
            const auto& [step, cached] = entry;
            const bool unused = step != file.lastStep && cached.id.Valid() &&
                                m_frame - cached.lastUsedFrame > kFramesBeforeRelease;
            if (unused)
                display.ReleaseImage(cached.id);
            return unused;
        });
    }
}

void DrawSystem::DrawSprite(Display& display, const Sprite& sprite, const View& view)
{
    const Vec2 size = sprite.WorldSize();
    if (size.x == 0.0f || size.y == 0.0f || !(sprite.color.a > 0.0f)) {
        ++m_stats.culled;
        return;
    }
    // The map from the image's unit square, centred on the pivot, to world units.
    Affine frame = WorldAffine(sprite.Owner());
    frame.x = frame.x * (sprite.flipX ? -size.x : size.x);
    frame.y = frame.y * size.y;

    // Split it into a turn and a signed scale per axis: a negative scale is a flip. Of the two
    // splits, the one that turns by at most 90° is kept, so that an upright mirrored car
    // takes the renderer's fast path.
    float scaleX = frame.x.Length();
    if (!(scaleX > 0.0f)) {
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
    // A turn that moves no corner by a quarter of a pixel is drawn upright: a car settling on
    // its springs always leans a little, and the renderer's rotating path costs several times
    // the upright one.
    if (std::fabs(degrees) / kDegreesPerRadian * radius < 0.25f)
        degrees = 0.0f;
    if (!view.Sees(view.ToPixels(centre), radius)) {
        ++m_stats.culled;
        return;
    }
    ImageDraw draw;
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
    const float fineness = std::max(draw.size.x / static_cast<float>(image.width),
                                    draw.size.y / static_cast<float>(image.height));
    display.DrawImage(Texture(display, image, fineness), draw);
    ++m_stats.drawn;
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
            // One raster for the whole life: fine enough for the largest size.
            const float widest = std::max(emitter.startSize, emitter.endSize);
            texture = Texture(display, *image,
                              widest * view.pixelsPerUnit / static_cast<float>(image->width));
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
    display.Clear(camera != nullptr ? Blend(m_sceneBackground, camera->background)
                                    : m_sceneBackground);
    if (camera != nullptr && output.width > 0 && output.height > 0) {
        Collect();
        const View view(*camera);
        for (const Item& item : m_items) {
            if (item.sprite != nullptr)
                DrawSprite(display, *item.sprite, view);
            else
                DrawParticles(display, *item.emitter, view);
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
    registry.Register<Camera>("Camera")
        .Field("halfHeight", &Camera::halfHeight)
        .Field("maxHalfWidth", &Camera::maxHalfWidth)
        .Field("main", &Camera::main)
        .Field("background", &Camera::background)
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
