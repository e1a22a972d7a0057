#pragma once

#include "platform/ui/widgets.h"

#include <map>
#include <string>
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
/// one of its shown descendants) holds the point; images and labels let presses through.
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
    /// ScreenRect and Contains answer from it).
    void Layout();
    /// Lays out and draws every active canvas, in output pixels. Draws to one display for the
    /// system's life.
    void Draw(Display& display);
    /// The focused text field, or nullptr.
    TextField* FocusedField() const;
    /// The control a press at `point` (output pixels, origin bottom left, y up) goes to, as
    /// HandleEvents routes it, as of the last layout; nullptr when no shown control is there.
    UIControl* ControlAt(Vec2 point) const;

    /// Lays the canvases out after the frame's hooks, so that rectangles are current before
    /// drawing.
    void LateFrame() override;
    /// Forgets the object's canvas, the pointer holding it and its focus; the next layout
    /// rebuilds the rest.
    void ObjectFreed(Object& object) override;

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
        Button* button = nullptr;
        // The nearest control at or above this node in its canvas (input goes to it).
        UIControl* control = nullptr;
        // As in UIRect: the pivot's place (pixels, y up) and one reference pixel along the
        // rectangle's axes; the pivot as a fraction and the size in reference pixels.
        Vec2 origin;
        Vec2 axisX;
        Vec2 axisY;
        Vec2 pivot;
        Vec2 size;
    };
    struct CachedTexture
    {
        TextureId id;
        bool failed = false;
    };

    void Join(Canvas& canvas);
    void LayoutCanvas(Canvas& canvas);
    void LayoutNode(Object& object, const Node& parent, UIControl* control);
    void PointerDown(UIControl::Pointer pointer, Vec2 point);
    void PointerMove(UIControl::Pointer pointer, Vec2 point);
    void PointerUp(UIControl::Pointer pointer, Vec2 point);
    void DropLostCaptures();
    void Focus(TextField* field);
    void Key(const KeyEvent& key);
    void Typed(const std::string& text);
    // A scripted press or release of `button` at `point` (pixels, y up).
    void Inject(Button& button, bool down, Vec2 point);
    void DrawNode(Display& display, const Node& node);
    void FillQuad(Display& display, const Node& node, Color color);
    TextureId Texture(Display& display, const ImageAsset& image, float rasterScale);

    World& m_world;
    PixelSize m_screen{1280, 720};
    std::vector<Canvas*> m_canvases;
    std::vector<Node> m_nodes;
    // The control each pointer pressed, until that pointer goes up.
    std::map<UIControl::Pointer, UIControl*> m_captures;
    TextField* m_focus = nullptr;
    std::map<std::pair<std::string, float>, CachedTexture> m_textures;
};

}
