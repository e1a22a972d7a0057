#pragma once

#include "platform/content/assets.h"
#include "platform/core/clock.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/draw/render.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class ComponentRegistry;

/// An image drawn at its object's world position, rotation and scale (a negative scale
/// mirrors it), while the object is active ("Sprite" in content). The game writes `color`,
/// `order` and `image` directly; the next drawn frame shows them.
class Sprite : public Component
{
public:
    /// What is drawn; nothing while empty.
    ImageRef image;
    /// Multiplies the image's colour and opacity: paint is a tint of the light grey art.
    Color color;
    /// Drawing order: higher draws on top. Between equal orders the farther sprite (larger
    /// world z) draws first, and between equal depths the one made first.
    int order = 0;
    /// Size in world units before the object's scale. Zero: the image's natural size ÷
    /// pixelsPerUnit; one zero side follows the image's aspect ratio from the other.
    Vec2 size;
    /// Pixels of the image per world unit when `size` is zero; 100 for the game's art.
    float pixelsPerUnit = 100.0f;
    /// The point of the image that sits on the object's position and about which it turns, as
    /// a fraction of the image from its bottom left corner, y up.
    Vec2 pivot{0.5f, 0.5f};
    /// Mirrors the image left to right about the pivot, as a negative x scale of this sprite
    /// alone would.
    bool flipX = false;

    /// The drawn size in world units before the object's scale (see `size`); zero without an
    /// image or when the image has no size.
    Vec2 WorldSize() const;

private:
    friend class DrawSystem;
    // The size in whole pixels the sprite was last drawn at, so that a sprite whose size on
    // the screen changes from frame to frame draws from a few shared rasters instead of
    // making a new one each frame.
    mutable PixelSize m_drawnSize;
};

/// Draws the sprites of its object and of its descendants as one picture ("SpriteGroup" in
/// content): a car's body, parts, lights, paint and decals, so that a car leaning on its
/// springs is one turned copy instead of one per part. The picture is made once, from the
/// sprites as they are, and made again when any of them changes: its image, colour, drawing
/// order, size, pivot or flip, its place on the group's object, shown or hidden, or the
/// display's scale: at once after it has held for a draw, and for a turned picture in every
/// draw that changes it. While they change draw after draw (a colour slider held, a decal
/// dragged) on an upright picture, the sprites are drawn one by one, and the picture is made
/// once they have held still for ten draws. The picture is a couple of pixels larger than its
/// sprites need, so that a part that moves or grows by a pixel keeps its size.
///
/// The drawing order stays: the sprites go into one picture for each run of them that
/// follows in the drawing order, and a later run joins an earlier one when nothing drawn in
/// between touches its pixels (a car's gloss over its wheels, clear of their rims). Sprites in
/// the frame of the group's largest sprite (a car's parts) land on exactly its pixels; others
/// (a decal) may land a pixel from where they would drawn one by one.
class SpriteGroup : public Component
{
public:
    /// Descendants that move on their own (a car's wheels): their sprites, and those of their
    /// descendants, are drawn apart, in their own places in the order.
    std::vector<ObjectRef> apart;

private:
    friend class DrawSystem;
    // The whole pixels a picture reaches left of, above, right of and below the corner of the
    // sprite it is laid out on.
    struct Canvas
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };
    // One picture of the group: the texture and what it was made from, what the sprites were
    // in the last draw, for how many draws before that they were the same, and its canvas.
    struct Picture
    {
        TextureId texture;
        std::vector<std::int64_t> madeFrom;
        std::vector<std::int64_t> lastSeen;
        int held = 0;
        Canvas canvas;
    };
    std::vector<Picture> m_pictures;
    // Runs of the group in the frame being drawn.
    std::size_t m_runs = 0;
    // The frame in which a sprite of the group last touched what was drawn before it.
    std::map<const Sprite*, std::int64_t> m_refused;
};

/// An orthographic view of the world ("Camera" in content), centred on its object's world x
/// and y; the view does not turn or scale with the object. The viewport is the display's
/// output (the DrawSystem keeps it current), 1280 × 720 pixels in a world without one.
/// Screen points are in pixels with the origin at the bottom left of the output and y up, as
/// the input layer gives them.
class Camera : public Component
{
public:
    /// Half the visible height, world units; the visible width follows the viewport's aspect
    /// ratio. Values below 0.001 count as 0.001.
    float halfHeight = 6.75f;
    /// When above 0, the widest half width shown, world units: on a screen wider than that
    /// the view shows less height instead (zooms in), so that a scene drawn for one width
    /// never shows past the edges of its art. 0: no limit.
    float maxHalfWidth = 0.0f;
    /// The DrawSystem draws through the first active main camera (see Main).
    bool main = true;
    /// Drawn over the scene's background colour with this colour's alpha before the world:
    /// alpha 0 (the default) shows the scene's colour, alpha 1 replaces it.
    Color background{0.0f, 0.0f, 0.0f, 0.0f};
    /// When set on the main camera, the images of every sprite and emitter of the world, shown
    /// or hidden, in view or not (a race's distance boards, its finish gantry, a rim's blur, a
    /// backfire's flame), are rasterised and scaled as they come into the world (the scene's
    /// first draw, a car made), at the size this camera would draw them, and kept while they
    /// stay: a frame of the race decodes and scales nothing. Left unset, an image is made
    /// when it is first drawn and let go a few seconds after it was last drawn.
    bool prepareScene = false;

    /// The world point (world units) shown at a screen point (pixels, bottom-left origin).
    Vec2 ScreenToWorld(Vec2 screen) const;
    /// The screen point (pixels, bottom-left origin) where a world point is shown; points out
    /// of view land outside the viewport.
    Vec2 WorldToScreen(Vec2 world) const;
    /// Screen pixels per world unit: viewport height ÷ (2 × the half height shown).
    float PixelsPerUnit() const;
    /// Half the height shown, world units: halfHeight, or less where maxHalfWidth limits the
    /// view.
    float ShownHalfHeight() const;
    /// The viewport size, pixels.
    Vec2 Viewport() const;
    /// Half the visible width, world units.
    float HalfWidth() const;

    /// The main camera of the world: the first made of the active cameras with `main` set;
    /// nullptr when there is none. Looks through the world's cameras alone (World::ComponentsOf),
    /// so it costs next to nothing while no component comes or goes.
    static Camera* Main(World& world);
};

/// One live particle of an emitter, in world space.
struct Particle
{
    /// World units.
    Vec2 position;
    /// World units per second.
    Vec2 velocity;
    /// Seconds since it was emitted.
    float age = 0.0f;
    /// Width in world units (the height follows the image's aspect ratio), and colour, as of
    /// its age: they run from the emitter's start values to its end values over the lifetime.
    float size = 0.0f;
    Color color;
    /// The emitter's start colour when this particle was emitted.
    Color startColor;
};

/// Emits particles that live in world space ("ParticleEmitter" in content): once emitted
/// they move on their own, so smoke stays behind a moving car. They move with the frame time
/// (the DrawSystem advances them after the frame's fixed steps) and draw like sprites of
/// `order` at the emitter's depth. Their random draws come from a generator of their own, so
/// visual effects never change the game's random draws.
class ParticleEmitter : public Component
{
public:
    /// Each particle's image, drawn `size` units wide; without one, a filled square.
    ImageRef image;
    /// Colour at emission and at the end of the lifetime, blended in between; an end alpha of
    /// 0 fades particles out.
    Color startColor;
    Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
    /// Seconds a particle lives.
    float lifetime = 1.0f;
    /// Launch speed, world units per second.
    float speed = 2.0f;
    /// Width of the cone of launch directions, degrees, centred on `angle`.
    float spread = 30.0f;
    /// Launch direction in the object's frame, degrees counter-clockwise from its +x axis.
    float angle = 0.0f;
    /// Acceleration of every particle, world units per second squared.
    Vec2 gravity;
    /// Particle width at emission and at the end of its life, world units.
    float startSize = 0.5f;
    float endSize = 1.5f;
    /// Particles per second emitted while the object is active (0: only Emit).
    float rate = 0.0f;
    /// Drawing order, as Sprite::order.
    int order = 0;
    /// At most this many particles live at once; a new one then replaces the oldest.
    int maxParticles = 200;

    /// Emits `count` particles now, at the object's world position, with the current start
    /// colour.
    void Emit(int count);
    /// Sets the colour of the particles emitted from now on; those alive keep theirs.
    void SetStartColor(Color color) { startColor = color; }
    /// The live particles, oldest first.
    const std::vector<Particle>& Particles() const { return m_particles; }
    /// Advances every particle by `seconds` (moving, fading, growing, dying), then emits
    /// `rate` × `seconds` new ones spread along the emitter's path since the last advance.
    /// Called by the DrawSystem once per frame; tests call it to step time by hand.
    void Advance(float seconds);

private:
    // Emits one particle `age` seconds ago at `position`; the axes are the object's world x and
    // y axes, so that a mirrored or turned emitter launches along its own frame.
    void Spawn(Vec2 position, Vec2 axisX, Vec2 axisY, float age);
    // Sets the particle's colour and size for its age.
    void Colour(Particle& particle) const;
    // The emitter's own generator, seeded at its first use from the draw system's seed, the
    // object's id and the component's place on it.
    Random& Generator();

    std::vector<Particle> m_particles;
    Random m_random;
    bool m_seeded = false;
    // Fractional particles owed by `rate`, carried over to the next advance.
    float m_owed = 0.0f;
    // Where the emitter was at the last advance, and on which frame, so that particles of a
    // moving emitter are laid along its path rather than in clumps.
    bool m_advanced = false;
    Vec2 m_lastPosition;
    std::int64_t m_lastFrame = 0;
};

/// Draws the world through the main camera, then the overlays (the UI). One per world; it
/// draws to one display for its life.
///
/// Each sprite image is rasterised at the size it is shown, rounded up to steps of √2, and
/// scaled once more to the whole pixels it covers on the screen, so that every frame copies it
/// pixel for pixel, as a scaled draw would have shown it. While a sprite's size on the screen
/// keeps changing (a zoom) it draws from the step's raster, scaled as it goes, and is scaled
/// once more when it holds still. A raster keeps only its image's painted box, and is released
/// once it has not been drawn for a few seconds (unless the main camera prepares the scene:
/// Camera::prepareScene), or sooner, those drawn longest ago first, while the rasters held pass
/// a budget of bytes. Sprites and particles outside the view are skipped
/// before any work, and so is every part of a large upright sprite that a solid part of a
/// sprite drawn over it hides.
class DrawSystem final : public WorldSystem
{
public:
    /// Registers itself with `world` as a system and as the service cameras and emitters look
    /// up. Made with the world, before the game draws, it seeds the particles' generators from
    /// the world's first random draw without taking it. The world must be destroyed first.
    explicit DrawSystem(World& world);
    DrawSystem(const DrawSystem&) = delete;
    DrawSystem& operator=(const DrawSystem&) = delete;

    /// Clears to the background (the scene's, under the main camera's), draws every active
    /// sprite and particle through the main camera in drawing order, then runs the overlays in
    /// the order they were added. Does not present the frame.
    void Draw(Display& display);
    /// Adds a pass drawn after the world, in screen pixels (the UI).
    void AddOverlay(std::function<void(Display&)> overlay);
    /// The scene's background colour (alpha ignored); the app sets it at every scene load.
    void SetSceneBackground(Color color) { m_sceneBackground = color; }
    Color SceneBackground() const { return m_sceneBackground; }
    /// The viewport size in pixels: the display's output size as of the last Draw, or as set
    /// (the app sets it when the window changes, so that input in that frame maps right).
    Vec2 Viewport() const { return m_viewport; }
    void SetViewport(PixelSize size);
    /// The seed particle generators are made from.
    std::uint64_t ParticleSeed() const { return m_particleSeed; }

    /// Advances the particles of every active emitter by the frame's game time.
    void LateFrame() override;
    /// Lets go of the pictures of the object's sprite groups.
    void ObjectFreed(Object& object) override;

    /// What the last Draw did.
    struct Stats
    {
        /// Sprites and particles drawn.
        int drawn = 0;
        /// Sprites and particles skipped because they lay outside the view or were fully
        /// transparent.
        int culled = 0;
        /// Sprites left out because solid sprites drawn over them hide them entirely, and
        /// those drawn only in part for the same reason.
        int hidden = 0;
        int trimmed = 0;
        /// Pictures of sprite groups drawn, the sprites they stood for, and the pictures made
        /// (again) in this frame.
        int pictures = 0;
        int inPictures = 0;
        int picturesMade = 0;
    };
    const Stats& LastStats() const { return m_stats; }
    /// Rasterised images held by the draw system (one per file and raster step).
    std::size_t CachedTextures() const;
    /// Bytes of pixels of the rasters and scaled copies held.
    std::size_t CachedBytes() const;
    /// Rasters scaled to the whole pixels a sprite covers, held besides (one per file, step and
    /// drawn size).
    std::size_t ScaledCopies() const;

private:
    // A sprite or an emitter to draw, with its place in the drawing order.
    struct Item
    {
        int order = 0;
        float depth = 0.0f;
        std::uint64_t objectId = 0;
        std::size_t componentIndex = 0;
        const Sprite* sprite = nullptr;
        const ParticleEmitter* emitter = nullptr;
    };
    struct CachedTexture
    {
        TextureId id;
        std::int64_t lastUsedFrame = 0;
        std::size_t bytes = 0;
        // Made for a sprite or emitter of the world as the camera's prepareScene asks: not let
        // go for being drawn long ago while that holds.
        bool kept = false;
    };
    // By raster step (the scale is √2 to the power of the step), then by the step's raster
    // scaled to a drawn size in whole pixels.
    using ExactKey = std::tuple<int, int, int>;
    struct CachedFile
    {
        std::map<int, CachedTexture> steps;
        std::map<ExactKey, CachedTexture> exact;
        bool warned = false;
    };
    // Whole pixels of the output: x0 ≤ x < x1, y0 ≤ y < y1.
    struct Box
    {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        bool Empty() const { return x1 <= x0 || y1 <= y0; }
    };
    // One thing to draw, worked out before anything is drawn so that what is hidden can be
    // left out: a sprite's draw, or an emitter whose particles draw at that place.
    struct Prepared
    {
        const ParticleEmitter* emitter = nullptr;
        TextureId texture;
        ImageDraw draw;
        // Drawn upright at its raster's own size: the pixels it covers and its solid ones.
        bool pixelExact = false;
        Box covers;
        Box solid;
        bool hidden = false;
        // The pixels its drawn rectangle (or its particles) touches, whether turned or not.
        Box bounds;
        // A sprite of a group, with the turn of its draw before small turns are dropped;
        // drawn inside a picture of the group instead of on its own.
        SpriteGroup* group = nullptr;
        const Sprite* sprite = nullptr;
        float turn = 0.0f;
        bool inPicture = false;
    };
    // A run of a group's sprites in the prepared list (indices), drawn as one picture.
    struct Run
    {
        SpriteGroup* group = nullptr;
        std::vector<std::size_t> members;
    };

    void Collect();
    // The raster of `image` for `fineness` screen pixels per image pixel, and that raster
    // scaled to `exact` pixels when `exact` is not empty (the step's raster when it cannot be);
    // `keep`: made ahead for the scene, kept while it holds the sprite (see Camera).
    TextureId Texture(Display& display, const ImageAsset& image, float fineness,
                      PixelSize exact = {}, bool keep = false);
    void ReleaseUnused(Display& display);
    // The main camera's mapping from world units to output pixels, y down.
    struct View;
    // Makes the rasters of every sprite and emitter of the world as they would be drawn
    // through `view`, kept; those kept before for what the world no longer holds (all of them,
    // without a view) age as any other.
    void PrepareScene(Display& display, const View* view);
    void PrepareSprite(Display& display, const Sprite& sprite, const View& view);
    Prepared PrepareParticles(const ParticleEmitter& emitter, const View& view) const;
    // A turn so small that no corner moves by a quarter of a pixel (`radius` pixels from the
    // pivot) is no turn.
    static float UprightTurn(float degrees, float radius);
    // Works out where a prepared draw lands: its bounds and, drawn pixel for pixel, what it
    // covers and hides.
    static void Place(const Display& display, Prepared& item);
    // Leaves out what solid sprites drawn later hide: whole sprites, or the rows at the top and
    // bottom of a large one.
    void Occlude();
    // The group a sprite is drawn with: the nearest group at or above its object, unless the
    // way up passes an object the group keeps apart.
    static SpriteGroup* GroupOf(const Object& object);
    // Gathers the groups' sprites into runs and puts each run's picture in the place of its
    // first sprite, making pictures that are missing or out of date.
    void Compose(Display& display);
    // Whether prepared item `k` may touch the pixels of item `i`.
    bool Touches(const Display& display, const Prepared& k, const Prepared& i) const;
    void DrawRun(Display& display, const Run& run, SpriteGroup::Picture& picture);
    void DrawParticles(Display& display, const ParticleEmitter& emitter, const View& view);

    World& m_world;
    std::uint64_t m_particleSeed;
    Ticks m_lastFrameTime;
    Color m_sceneBackground{0.12f, 0.15f, 0.19f, 1.0f};
    Vec2 m_viewport{1280.0f, 720.0f};
    std::vector<std::function<void(Display&)>> m_overlays;
    std::vector<Item> m_items;
    std::vector<Prepared> m_prepared;
    std::vector<Box> m_occluders;
    std::vector<int> m_bands;
    std::vector<Run> m_runs;
    std::size_t m_runCount = 0;
    std::vector<std::int64_t> m_signature;
    std::vector<ComposedLayer> m_layers;
    std::unordered_map<std::string, CachedFile> m_textures;
    Display* m_display = nullptr;
    std::int64_t m_frame = 0;
    // The world's structure the scene's rasters were last made for (Camera::prepareScene).
    std::uint64_t m_preparedStructure = 0;
    bool m_scenePrepared = false;
    Stats m_stats;
};

/// Registers Sprite, Camera and ParticleEmitter with their fields (named as the members) and
/// the emitter's Emit operation.
void RegisterSpriteComponents(ComponentRegistry& registry);

}
