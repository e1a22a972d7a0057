#pragma once

#include "platform/ui/widgets.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

/// Lays out, draws and routes input to every active canvas of a world (one per world). The app
/// hands it each frame's events (HandleEvents, with the events Input::BeginFrame gets) and, in a
/// world without a DrawSystem, calls Draw after drawing the world.
///
/// Drawing order: canvases by order, and in a canvas each object before its children, children
/// in order; a UIImage draws under a Label on the same object. Input follows the same order
/// backwards: a press goes to the topmost shown control whose rectangle (or the rectangle of
/// one of its shown descendants) holds the point; images and labels let presses through. A
/// control hidden while a pointer holds it is let go at the next layout, as that pointer lifting
/// away from it would: a held button runs its release handlers and not its click.
///
/// The keys and the pads reach every control through the focus: the one control they press,
/// shown by a ring of corner brackets around it (and its caption) once the player steers with
/// the arrow keys, Tab (Shift+Tab back), a pad's D-pad or its left stick, and hidden again by a
/// mouse press or a touch. Which controls take the focus follows from the layout alone: every
/// shown control a press could reach at its centre (nothing lies over it), that is a slider, a
/// text field, or an interactable button with a click to run (a control held down, as the
/// race's pedal, is no menu entry). An arrow goes to the nearest such control that way; Tab
/// goes in reading order, row by row from the top, left to right. Return, Space or the pad's A
/// press the focused button (down with the key, its click as the key comes up), start typing
/// in a text field, and Left and Right move a slider by a step. When the focused control goes
/// (its screen closed), the focus goes back to the control last focused among those now
/// shown, or else to the screen's first focus (Button::firstFocus), or else to the one nearest
/// where it was; in a new scene, to its first focus or else its top left control. A button
/// drawn as unavailable (its shade shown, Button::shade) takes no focus.
class UISystem final : public WorldSystem
{
public:
    /// Registers itself with `world` as a system and as the service canvases join. When the
    /// world already has a DrawSystem, the UI is drawn as its overlay, after the world; it then
    /// must outlive that draw system's last Draw. The world must be destroyed first.
    explicit UISystem(World& world);
    UISystem(const UISystem&) = delete;
    UISystem& operator=(const UISystem&) = delete;
    ~UISystem() override;

    /// The output size layouts use, pixels. Follows the display's output at each Draw and
    /// LateFrame, and WindowResizedEvent in HandleEvents; 1280 × 720 in a world without a
    /// display.
    void SetScreenSize(PixelSize size);
    PixelSize ScreenSize() const { return m_screen; }

    /// Routes one frame's events, oldest first: presses, moves and releases of the mouse's
    /// left button and of fingers to the controls under them, typed text, Backspace and Return
    /// to the focused text field. Lays the canvases out first.
    void HandleEvents(const std::vector<InputEvent>& events);
    /// Places every UIRect of every active canvas for the current screen size (UIRect's
    /// ScreenRect and Contains answer from it). Only what changed is worked out again: the
    /// whole layout when objects came, went, were shown, hidden or re-parented, or the screen
    /// or a canvas's settings changed; otherwise the rectangles whose transform or anchor,
    /// pivot or size changed, with their children.
    void Layout();
    /// Lays out and draws every active canvas, in output pixels. Draws to one display for the
    /// system's life.
    void Draw(Display& display);
    /// Lets go of every control a pointer holds, as that pointer lifting away from it would: a
    /// held button runs its release handlers and not its click. For when the game stops
    /// hearing the player (Input::ReleaseAll); the pointers' own releases are not heard later.
    void ReleaseAll();
    /// The focused text field, or nullptr.
    TextField* FocusedField() const;
    /// The control the keys and the pads press, as of the last event or layout; nullptr when
    /// no control can take the focus.
    UIControl* FocusedControl() const { return m_keyFocus; }
    /// The focus ring is on the screen: the player steers with the keys or a pad, and some
    /// control has the focus.
    bool FocusShown() const { return m_ringShown && m_keyFocus != nullptr; }
    /// Counts the changes of what the UI system draws of its own accord: the focus ring shown,
    /// hidden or moved, and a press of the keys or the pad taken or let go. A frame that skips
    /// drawing when nothing changed must draw when this moved.
    std::uint64_t LookVersion() const { return m_lookVersion; }
    /// The control a press at `point` (output pixels, origin bottom left, y up) goes to, as
    /// HandleEvents routes it, as of the last layout; nullptr when no shown control is there.
    UIControl* ControlAt(Vec2 point) const;

    /// Lays the canvases out after the frame's hooks, so that rectangles are current before
    /// drawing, and keeps the focus on a control that is still shown.
    void LateFrame() override;
    /// Forgets the object's canvas, the pointer holding it (no handler runs) and its focus;
    /// the next layout rebuilds the rest.
    void ObjectFreed(Object& object) override;
    /// The next scene's focus starts at its first focus, not near where it was in this one.
    void SceneCleared() override;

private:
    friend class Canvas;
    friend class Button;
    friend class TextField;

    struct Node
    {
        Object* object = nullptr;
        UIRect* rect = nullptr;
        const UIImage* image = nullptr;
        Label* label = nullptr;
        const UIGraph* graph = nullptr;
        Button* button = nullptr;
        // The nearest control at or above this node in its canvas (input goes to it).
        UIControl* control = nullptr;
        // A slider's handle and fill, and a text field's label, which the layout keeps in
        // step.
        const Slider* slider = nullptr;
        UIRect* handle = nullptr;
        UIRect* fill = nullptr;
        const TextField* field = nullptr;
        Label* fieldText = nullptr;
        // The parent's index in m_nodes; a canvas root has none.
        std::size_t parent = kNoParent;
        // As in UIRect: the pivot's place (pixels, y up) and one reference pixel along the
        // rectangle's axes; the pivot as a fraction and the size in reference pixels.
        Vec2 origin;
        Vec2 axisX;
        Vec2 axisY;
        Vec2 pivot;
        Vec2 size;
        // What the placement was worked out from: the object's transform version and the
        // rectangle's anchor, pivot and size.
        std::uint64_t transformVersion = 0;
        Vec2 anchor;
        Vec2 rectPivot;
        Vec2 rectSize;
        // Placed again in the current layout, so its children must be too.
        bool moved = false;
        // The whole pixels its image was last drawn at (none yet: empty).
        PixelSize drawnPixels;
        // A wrapping label's lines as last broken, and the text, width and style they were
        // broken for.
        std::string wrapped;
        std::string wrappedFrom;
        float wrappedWidth = -1.0f;
        int wrappedSizePx = 0;
        bool wrappedBold = false;
    };
    // What a canvas's layout depends on besides its objects.
    struct CanvasState
    {
        Canvas* canvas = nullptr;
        Vec2 referenceSize;
        float match = 0.0f;
        int order = 0;
        friend bool operator==(const CanvasState&, const CanvasState&) = default;
    };
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    // Textures by image and scale: the image's file is kept to tell it from another image made
    // later at the address of one let go, and no file name is copied for a texture drawn again.
    struct CachedTexture
    {
        std::string file;
        TextureId id;
    };

    void Join(Canvas& canvas);
    // A layout from scratch: the nodes of every shown canvas, placed.
    void Rebuild();
    // The same nodes placed again where their inputs changed.
    void Replace();
    bool CanvasesUnchanged() const;
    void LayoutCanvas(Canvas& canvas);
    void LayoutNode(Object& object, std::size_t parent, UIControl* control);
    // Places `node` in its parent (from its object's transform and its rectangle) and keeps the
    // slider's handle and the text field's label in step.
    void Place(Node& node, const Node& parent);
    void KeepInStep(const Node& node);
    void PointerDown(UIControl::Pointer pointer, Vec2 point);
    void PointerMove(UIControl::Pointer pointer, Vec2 point);
    void PointerUp(UIControl::Pointer pointer, Vec2 point);
    void DropLostCaptures();
    void Focus(TextField* field);
    void Key(const KeyEvent& key);
    void Typed(const std::string& text);
    // A scripted press or release of `button` at `point` (pixels, y up).
    void Inject(Button& button, bool down, Vec2 point);
    void DrawNode(Display& display, Node& node);

    // The focus of the keys and the pads (ui_focus.cpp).
    enum class Steer
    {
        Left,
        Right,
        Up,
        Down,
        Next,
        Previous,
    };
    // Where a control that can take the focus lies: the box (output pixels, y up) around its
    // own rectangle and those of its parts.
    struct FocusCandidate
    {
        UIControl* control = nullptr;
        // The centre of its own rectangle, where a press goes.
        Vec2 at;
        Vec2 lo;
        Vec2 hi;
        // The screen's first focus (Button::firstFocus).
        bool first = false;
        Vec2 Centre() const { return (lo + hi) * 0.5f; }
    };
    // Steers or presses with a key or a pad, or puts the ring away at a pointer's press; true
    // when a key was taken for the focus.
    bool FocusEvent(const InputEvent& event);
    bool FocusKey(const KeyEvent& key);
    void FocusPadButton(const PadButtonEvent& e);
    void FocusStick(const PadAxisEvent& e);
    void SteerFocus(Steer steer);
    void PressFocused(bool down);
    void NudgeSlider(Slider& slider, float direction);
    void HideRing();
    void SetKeyFocus(UIControl* control);
    // The controls that can take the focus now, into m_candidates.
    void GatherCandidates();
    // Whether the control of m_nodes[index] can take the focus (its own node, shown, of a kind
    // that takes it, nothing over it), and where it lies.
    bool CandidateAt(std::size_t index, FocusCandidate& out) const;
    // The box around the node's rectangle and those of its shown parts of the same control.
    void NodeBox(std::size_t index, Vec2& lo, Vec2& hi) const;
    // Moves the focus to a control that can take it when the focused one cannot any more.
    void KeepFocus();
    void DrawFocusRing(Display& display);
    void LookChanged() { ++m_lookVersion; }
    void FillQuad(Display& display, const Node& node, Color color);
    // Each line of the node's graph, placed on its rectangle.
    void DrawGraph(Display& display, const Node& node);
    // The raster of `image` at `rasterScale`, scaled to `exact` pixels when `exact` is not
    // empty (the raster itself when it cannot be). `ahead`: made for an image not shown yet,
    // the scaled copy kept until it is first drawn.
    TextureId Texture(Display& display, const ImageAsset& image, float rasterScale, PixelSize exact,
                      bool ahead);
    // The raster scale of an image drawn `drawn` pixels large.
    static float RasterScaleFor(const ImageAsset& asset, Vec2 drawn);
    // The images hidden when a canvas that asks for it (Canvas::prepareHidden) is first drawn
    // are decoded and scaled then.
    void PrepareHidden(Display& display);
    void PrepareNode(Display& display, Object& object, const Node& parent, bool hidden);
    // Works out a node's placement from its parent's: origin, axes, pivot and size.
    static void Reckon(Node& node, const Node& parent);
    void ReleaseUnused(Display& display);

    World& m_world;
    PixelSize m_screen{1280, 720};
    std::vector<Canvas*> m_canvases;
    std::vector<Node> m_nodes;
    // A graph line's points in output pixels, kept so that drawing a graph allocates nothing.
    std::vector<Vec2> m_graphPoints;
    // What the nodes were laid out for: the world's structure, the screen and the canvases in
    // drawing order. While these hold, a layout only places again what moved.
    bool m_laidOut = false;
    std::uint64_t m_structure = 0;
    PixelSize m_laidOutScreen;
    std::vector<CanvasState> m_laidOutCanvases;
    // The control each pointer pressed, until that pointer goes up.
    std::map<UIControl::Pointer, UIControl*> m_captures;
    TextField* m_focus = nullptr;
    UIControl* m_keyFocus = nullptr;
    bool m_ringShown = false;
    // Where the focused control lay when last seen (output pixels, y up), for the nearest one
    // to follow it when it goes.
    Vec2 m_keyFocusAt;
    bool m_keyFocusPlaced = false;
    // The controls focused before, the latest last, for a screen come back to.
    std::vector<UIControl*> m_focusHistory;
    std::vector<FocusCandidate> m_candidates;
    // The candidate of the focused control as last gathered.
    FocusCandidate m_focusBox;
    bool m_shiftHeld[2] = {false, false};
    // Each pad's left stick, as the direction it was last pushed: -1, 0 or 1 across and up.
    std::map<std::int64_t, std::pair<int, int>> m_sticks;
    std::uint64_t m_lookVersion = 0;
    std::map<std::pair<const ImageAsset*, float>, CachedTexture> m_textures;
    // Rasters scaled to the whole pixels an image covers, so that a steady UI is copied pixel
    // for pixel; one not drawn for a few seconds is let go.
    struct ScaledCopy
    {
        std::string file;
        TextureId id;
        std::int64_t lastDrawn = 0;
        // Made ahead for an image not shown yet, and not drawn since.
        bool ahead = false;
    };
    std::map<std::tuple<const ImageAsset*, float, int, int>, ScaledCopy> m_scaled;
    std::int64_t m_drawCount = 0;
    // The canvases whose hidden images are made ready.
    std::vector<const Canvas*> m_prepared;
};

}
