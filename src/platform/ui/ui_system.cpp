/*
 * Turns the object trees under a world's canvases into one flat list of placed nodes, and uses
 * that list for drawing, for finding the control under a pointer and for keeping slider and text
 * field parts current. Layout either rebuilds the list or refreshes it in place; parents stand
 * before their children, which both ways and the drawing rely on. HandleEvents lays out and then
 * routes events, with m_captures tying a pressed control to its pointer until the release. Draw
 * lays out again, walks the list forwards and takes pictures from two caches, one of rasters and
 * one of copies scaled to whole pixels.
 */
#include "platform/ui/ui_system.h"

#include "platform/core/log.h"
#include "platform/draw/sprites.h"
#include "platform/ui/ui_shared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace platform {

using namespace ui_detail;

namespace {

// A scaled copy not drawn for this many draws (about three seconds at 60 Hz) is let go; the
// sweep runs every kReleaseInterval draws.
constexpr std::int64_t kDrawsBeforeRelease = 180;
// A copy goes at the first sweep more than 180 draws after its last use, so between 181 and 240
// draws later: last drawn at draw 59 it goes at 240, last drawn at draw 60 only at 300.
constexpr std::int64_t kReleaseInterval = 60;

}

UISystem::UISystem(World& world) : m_world(world)
{
    m_world.AddSystem(*this);
    m_world.SetService(this);
    if (const Display* display = m_world.FindService<Display>())
        m_screen = display->OutputSize();
    // Looked up once, here: a draw system added to the world later gets no overlay from this
    // constructor.
    if (DrawSystem* draw = m_world.FindService<DrawSystem>())
        draw->AddOverlay([this](Display& display) { Draw(display); });
}

UISystem::~UISystem() = default;

// A size with a zero or negative side is ignored and the previous one kept. Nothing is placed
// here; the next Layout sees that m_screen differs from m_laidOutScreen and rebuilds.
void UISystem::SetScreenSize(PixelSize size)
{
    if (size.width > 0 && size.height > 0)
        m_screen = size;
}

TextField* UISystem::FocusedField() const
{
    return m_focus;
}

// A canvas that joins twice is listed once, so it is not laid out and drawn twice. A new entry
// makes the list longer than m_laidOutCanvases, which sends the next Layout to Rebuild.
void UISystem::Join(Canvas& canvas)
{
    if (std::find(m_canvases.begin(), m_canvases.end(), &canvas) == m_canvases.end())
        m_canvases.push_back(&canvas);
}

void UISystem::LateFrame()
{
    if (const Display* display = m_world.FindService<Display>())
        SetScreenSize(display->OutputSize());
    Layout();
    // After the layout, so that the focus is judged by the current nodes.
    if (m_ringShown)
        KeepFocus();
}

// Drops the pointers held to the object's components, matching entries by their owner. The node
// list goes as a whole, since nodes name their parents by index and taking one out would shift the
// others.
void UISystem::ObjectFreed(Object& object)
{
    // Every node's object still exists during this call; the list is rebuilt at the next
    // layout.
    for (const Node& node : m_nodes)
        if (node.rect)
            node.rect->m_placed = false;
    m_nodes.clear();
    // Layout tests this flag first. While it is false CanvasesUnchanged is not reached, which
    // would otherwise read a freed canvas still listed in m_laidOutCanvases.
    m_laidOut = false;
    std::erase_if(m_canvases, [&object](const Canvas* c) { return &c->Owner() == &object; });
    std::erase_if(m_prepared, [&object](const Canvas* c) { return &c->Owner() == &object; });
    std::erase_if(m_captures,
                  [&object](const auto& entry) { return &entry.second->Owner() == &object; });
    if (m_focus && &m_focus->Owner() == &object)
        m_focus = nullptr;
    std::erase_if(m_focusHistory, [&object](const UIControl* c) { return &c->Owner() == &object; });
    std::erase_if(m_candidates,
                  [&object](const FocusCandidate& c) { return &c.control->Owner() == &object; });
    if (m_focusBox.control && &m_focusBox.control->Owner() == &object)
        m_focusBox = {};
    // m_keyFocusAt and m_keyFocusPlaced stay as they are, so the place where the control lay
    // outlives it.
    if (m_keyFocus && &m_keyFocus->Owner() == &object) {
        m_keyFocus = nullptr;
        if (m_ringShown)
            LookChanged();
    }
}

void UISystem::SceneCleared()
{
    m_keyFocusPlaced = false;
}

// The cheap way is open only while the structure version, the screen and the canvas settings all
// match those of the last rebuild. A changed transform or rectangle does not count here, because
// Replace finds those itself.
void UISystem::Layout()
{
    if (m_laidOut && m_structure == m_world.StructureVersion() && m_laidOutScreen == m_screen &&
        CanvasesUnchanged())
        Replace();
    else
        Rebuild();
    // Needed after either way, and it may run release handlers. If one of them frees an object,
    // ObjectFreed empties m_nodes, so a caller cannot count on a filled list when Layout returns.
    DropLostCaptures();
}

// Compares with the copies Rebuild took. Equal counts are enough to know the same canvases are
// listed: Join only appends, and the removal in ObjectFreed forces a rebuild anyway.
bool UISystem::CanvasesUnchanged() const
{
    if (m_laidOutCanvases.size() != m_canvases.size())
        return false;
    for (const CanvasState& state : m_laidOutCanvases) {
        const Canvas& c = *state.canvas;
        if (!(c.referenceSize == state.referenceSize) || c.match != state.match ||
            c.order != state.order)
            return false;
    }
    return true;
}

void UISystem::Rebuild()
{
    // The old nodes are the only way to reach rectangles that are no longer shown, so their flags
    // are cleared before the list is. Those still shown are marked again as they are placed.
    for (const Node& node : m_nodes)
        if (node.rect)
            node.rect->m_placed = false;
    // What the nodes remembered goes too: wrapped lines are broken afresh and drawnPixels starts
    // empty.
    m_nodes.clear();
    m_laidOutCanvases.clear();
    // Inactive canvases are listed as well, although they get no nodes, so that the count compared
    // in CanvasesUnchanged matches.
    for (Canvas* canvas : m_canvases)
        m_laidOutCanvases.push_back({canvas, canvas->referenceSize, canvas->match, canvas->order});
    // Canvases of equal order are sorted by object id. std::sort does not keep equal elements in
    // place, so without this tie-break they could swap places between rebuilds, in drawing and in
    // input.
    std::sort(m_laidOutCanvases.begin(), m_laidOutCanvases.end(),
              [](const CanvasState& a, const CanvasState& b) {
                  return a.order != b.order ? a.order < b.order
                                            : a.canvas->Owner().Id() < b.canvas->Owner().Id();
              });
    for (const CanvasState& state : m_laidOutCanvases)
        LayoutCanvas(*state.canvas);
    m_laidOut = true;
    m_structure = m_world.StructureVersion();
    m_laidOutScreen = m_screen;
}

// One forward pass is enough because a parent comes before its children: its moved flag is already
// settled when they read it. When a panel's size changes, Place marks it moved and every node
// below it follows in turn, while its siblings stay untouched.
void UISystem::Replace()
{
    for (Node& node : m_nodes) {
        node.moved = false;
        // A root depends only on the screen and its canvas's settings, and a change of either
        // leads to Rebuild instead.
        if (node.parent == kNoParent)
            continue;
        const Node& parent = m_nodes[node.parent];
        const UIRect* rect = node.rect;
        if (parent.moved || node.object->TransformVersion() != node.transformVersion ||
            (rect && (!(rect->anchor == node.anchor) || !(rect->pivot == node.rectPivot) ||
                      !(rect->size == node.rectSize))))
            Place(node, parent);
        // Runs for nodes that did not move too, since a slider's value or a field's text is no
        // part of the test above. It may change the anchor of the handle or the size of the fill,
        // and their nodes, later in the list, notice that in this same pass.
        KeepInStep(node);
    }
}

void UISystem::LayoutCanvas(Canvas& canvas)
{
    Object& object = canvas.Owner();
    if (!object.Active())
        return;
    const Vec2 screen{static_cast<float>(m_screen.width), static_cast<float>(m_screen.height)};
    const float scale = canvas.ScaleFor(screen);
    Node root;
    root.object = &object;
    root.rect = object.Get<UIRect>();
    root.image = object.Get<UIImage>();
    root.label = object.Get<Label>();
    root.graph = object.Get<UIGraph>();
    root.button = object.Get<Button>();
    root.control = object.Get<UIControl>();
    // The root covers the whole screen whatever the canvas object's own transform or rectangle
    // says. On a 1920 by 1080 screen with a scale of 1.5 its size is 1280 by 720 reference pixels
    // and its origin 960, 540; its low corner, -640, -360 from there, lands on pixel 0, 0.
    root.origin = screen * 0.5f;
    root.axisX = {scale, 0.0f};
    root.axisY = {0.0f, scale};
    root.pivot = {0.5f, 0.5f};
    root.size = screen * (1.0f / scale);
    m_nodes.push_back(root);
    if (root.rect) {
        UIRect& r = *root.rect;
        r.m_origin = root.origin;
        r.m_axisX = root.axisX;
        r.m_axisY = root.axisY;
        r.m_lo = root.size * -0.5f;
        r.m_hi = root.size * 0.5f;
        r.m_placed = true;
    }
    // The parent is handed on as an index: the recursion grows m_nodes, which may move the nodes
    // and would leave a reference dangling.
    const std::size_t index = m_nodes.size() - 1;
    for (Object* child : object.Children())
        LayoutNode(*child, index, root.control);
}

// Adds a node before going into its children, which gives the list its drawing order and each
// parent a lower index than its children. A hidden object ends the descent, so nothing below it
// gets a node; ActiveSelf is enough, as the objects above were tested on the way down.
void UISystem::LayoutNode(Object& object, std::size_t parent, UIControl* control)
{
    // A nested canvas is a canvas of its own, laid out in its own turn.
    if (!object.ActiveSelf() || object.Get<Canvas>())
        return;
    Node node;
    node.object = &object;
    node.parent = parent;
    node.rect = object.Get<UIRect>();
    node.image = object.Get<UIImage>();
    node.label = object.Get<Label>();
    node.graph = object.Get<UIGraph>();
    node.button = object.Get<Button>();
    // Replaces the inherited control for this node and all below it, so a caption under a button
    // leads a press to that button.
    if (UIControl* own = object.Get<UIControl>())
        control = own;
    node.control = control;
    if ((node.slider = object.Get<Slider>())) {
        if (Object* handle = object.FindChild("Handle"))
            node.handle = handle->Get<UIRect>();
        if (Object* fill = object.FindChild("Fill"))
            node.fill = fill->Get<UIRect>();
    }
    if ((node.field = object.Get<TextField>()))
        if (Object* shown = object.FindChild("Text"))
            node.fieldText = shown->Get<Label>();
    // The parent is read before push_back, which may move the array. KeepInStep comes before the
    // children are laid out, so a handle or fill is placed with the slider's current value the
    // first time.
    Place(node, m_nodes[parent]);
    KeepInStep(node);
    m_nodes.push_back(node);
    const std::size_t index = m_nodes.size() - 1;
    for (Object* child : object.Children())
        LayoutNode(*child, index, control);
}

// Keeps copies of the inputs the placement came from, for Replace to compare with later, then
// hands the result to the UIRect, whose own queries answer from it.
void UISystem::Place(Node& node, const Node& parent)
{
    Object& object = *node.object;
    node.moved = true;
    node.transformVersion = object.TransformVersion();
    if (node.rect) {
        node.anchor = node.rect->anchor;
        node.rectPivot = node.rect->pivot;
        node.rectSize = node.rect->size;
    }
    Reckon(node, parent);
    if (node.rect) {
        UIRect& r = *node.rect;
        r.m_origin = node.origin;
        r.m_axisX = node.axisX;
        r.m_axisY = node.axisY;
        // The corners are measured from the pivot: a size of 200 by 50 with the pivot at 0, 0.5
        // gives 0, -25 and 200, 25.
        r.m_lo = Mul(node.pivot, node.size) * -1.0f;
        r.m_hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
        r.m_placed = true;
    }
}

// Writes only the node's geometry and touches no component, so PrepareNode can use it for hidden
// objects. An object without a UIRect takes its parent's pivot and size, and its local position
// alone moves it. With a parent of 400 by 300 and pivot 0.5, 0.5, an anchor of 1, 1 and a position
// of -10, -10 give an offset of 190, 140.
void UISystem::Reckon(Node& node, const Node& parent)
{
    const Object& object = *node.object;
    const Vec2 anchor = node.rect ? node.rect->anchor : parent.pivot;
    node.pivot = node.rect ? node.rect->pivot : parent.pivot;
    node.size = node.rect ? node.rect->size : parent.size;
    // The anchor point and the offset to the pivot, in the parent's reference pixels from its
    // pivot.
    const Vec2 offset = Mul(anchor - parent.pivot, parent.size) + object.LocalPosition().XY();
    node.origin = parent.origin + parent.axisX * offset.x + parent.axisY * offset.y;
    const float radians = object.LocalRotation() / kDegreesPerRadian;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const Vec3 scale = object.LocalScale();
    // Rotation turns the parent's axes counterclockwise with y up: at 90 degrees axisX becomes the
    // parent's axisY, and axisY the parent's axisX reversed. Scale goes into the length of the
    // axes, not into the size, so children inherit it.
    node.axisX = (parent.axisX * c + parent.axisY * s) * scale.x;
    node.axisY = (parent.axisY * c - parent.axisX * s) * scale.y;
}

// Writes to the components of the parts, not to their nodes; a part's own node picks the change up
// when it is placed or compared.
void UISystem::KeepInStep(const Node& node)
{
    if (node.slider && node.handle)
        node.handle->anchor.x = node.slider->Fraction();
    // The fill runs from the slider's left end to the value.
    if (node.slider && node.fill && node.rect)
        node.fill->size.x = node.slider->Fraction() * node.rect->size.x;
    if (node.field && node.fieldText) {
        // Written only when it differs: the text stays the same in most frames.
        const std::string& typed = node.field->text;
        std::string& shown = node.fieldText->text;
        const bool caret = m_focus == node.field;
        // For "ab" with the caret the label must hold "ab|", three characters. The size is tested
        // first, so back() is reached only when there is at least the caret's one character to
        // read.
        if (shown.size() != typed.size() + (caret ? 1 : 0) ||
            shown.compare(0, typed.size(), typed) != 0 || (caret && shown.back() != '|'))
            shown = typed + (caret ? "|" : "");
    }
}

void UISystem::DropLostCaptures()
{
    // A control hidden while a pointer holds it lets go as that pointer lifting away would. The
    // releases run once the captures are dropped: they may change them.
    std::vector<std::pair<UIControl::Pointer, UIControl*>> hidden;
    for (auto it = m_captures.begin(); it != m_captures.end();) {
        if (it->second->Owner().Active()) {
            ++it;
            continue;
        }
        // Copied out before the erase, because erasing destroys the entry.
        hidden.emplace_back(*it);
        it = m_captures.erase(it);
    }
    for (const auto& [pointer, control] : hidden)
        control->PointerUp(pointer, {}, false);
    // A hidden field gives up the typing focus too, which also stops the display's text input.
    if (m_focus && !m_focus->Owner().Active())
        Focus(nullptr);
}

// Searches from the last node drawn, so the topmost control wins. The test is made along the
// rectangle's own axes and so holds for turned and scaled ones; points on the edge count as
// inside, and a rectangle without width or height is not hit.
UIControl* UISystem::ControlAt(Vec2 point) const
{
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it) {
        const Node& node = *it;
        // An operation run by an earlier event of the batch may have hidden it.
        if (!node.control || !node.object->Active())
            continue;
        const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
        const Vec2 hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
        if (Inside01(FractionOf(node.origin, node.axisX, node.axisY, lo, hi, point)))
            return node.control;
    }
    return nullptr;
}

void UISystem::HandleEvents(const std::vector<InputEvent>& events)
{
    Layout();
    for (const InputEvent& event : events) {
        // An operation of the previous event may have freed objects (a scene replaced at once).
        if (m_nodes.empty())
            Layout();
        // Event points are y down; a resize earlier in the batch changes the height they use.
        const auto height = static_cast<float>(m_screen.height);
        // A key that steered or pressed the focus is the focus's alone: the Return that starts
        // typing in a field does not also submit it.
        const bool focusTook = FocusEvent(event);
        std::visit(
            [this, height, focusTook](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, MouseButtonEvent>) {
                    // Touches come as finger events; the mouse events made from them are
                    // duplicates.
                    if (e.fromTouch || e.button != MouseButton::Left)
                        return;
                    // The first member sets the mouse apart from the fingers, so a finger with id
                    // 0 does not share the mouse's capture.
                    const UIControl::Pointer mouse{true, 0};
                    // Turned to y up, as the nodes are: on a screen 720 high, an event at y 700 is
                    // 20 above the bottom.
                    const Vec2 point{e.x, height - e.y};
                    if (e.down)
                        PointerDown(mouse, point);
                    else
                        PointerUp(mouse, point);
                } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
                    if (!e.fromTouch)
                        PointerMove({true, 0}, {e.x, height - e.y});
                } else if constexpr (std::is_same_v<E, FingerEvent>) {
                    const UIControl::Pointer finger{false, e.fingerId};
                    const Vec2 point{e.x, height - e.y};
                    if (e.phase == FingerPhase::Down)
                        PointerDown(finger, point);
                    else if (e.phase == FingerPhase::Up)
                        PointerUp(finger, point);
                    else
                        PointerMove(finger, point);
                } else if constexpr (std::is_same_v<E, KeyEvent>) {
                    if (!focusTook)
                        Key(e);
                } else if constexpr (std::is_same_v<E, TextInputEvent>) {
                    Typed(e.text);
                } else if constexpr (std::is_same_v<E, WindowResizedEvent>) {
                    SetScreenSize({e.width, e.height});
                    // At once, so that later events of the batch are tested against the rectangles
                    // of the new size.
                    Layout();
                }
            },
            event);
    }
}

void UISystem::PointerDown(UIControl::Pointer pointer, Vec2 point)
{
    // A pointer that went down twice lost its release on the way: its control lets go first.
    if (auto it = m_captures.find(pointer); it != m_captures.end()) {
        UIControl* held = it->second;
        // Taken out before the call: a handler may change m_captures and leave the iterator
        // dangling.
        m_captures.erase(it);
        held->PointerUp(pointer, point, false);
    }
    UIControl* control = ControlAt(point);
    // A press anywhere but on the focused field ends the typing, even where there is no control.
    if (m_focus && control != m_focus)
        Focus(nullptr);
    // Only a control that accepts the press is captured; one that refuses it gets no moves and no
    // release from this pointer.
    if (control && control->PointerDown(pointer, point))
        m_captures[pointer] = control;
}

// Follows the capture and not the point, so a drag goes on after the pointer leaves the control.
// Moves of a pointer that holds nothing are dropped.
void UISystem::PointerMove(UIControl::Pointer pointer, Vec2 point)
{
    auto it = m_captures.find(pointer);
    if (it != m_captures.end() && it->second->Owner().Active())
        it->second->PointerMove(pointer, point);
}

void UISystem::PointerUp(UIControl::Pointer pointer, Vec2 point)
{
    auto it = m_captures.find(pointer);
    if (it == m_captures.end())
        return;
    UIControl* control = it->second;
    m_captures.erase(it);
    // The last argument tells the control whether the release counts as over it: it must still be
    // shown and be the topmost one at the point. A release over another control reports false to
    // the pressed one, and the other hears nothing.
    control->PointerUp(pointer, point, control->Owner().Active() && ControlAt(point) == control);
}

void UISystem::ReleaseAll()
{
    // The captures move to a local map first, so handlers may change m_captures during the loop. A
    // later release of the same pointer then finds no capture and is ignored.
    std::map<UIControl::Pointer, UIControl*> captures;
    captures.swap(m_captures);
    for (const auto& [pointer, control] : captures)
        control->PointerUp(pointer, {}, false);
}

void UISystem::Focus(TextField* field)
{
    // Leaves the display's text input alone when the focus does not change.
    if (field == m_focus)
        return;
    m_focus = field;
    if (Display* display = m_world.FindService<Display>()) {
        if (field)
            display->StartTextInput();
        else
            display->StopTextInput();
    }
}

void UISystem::Key(const KeyEvent& key)
{
    if (!m_focus || !key.down)
        return;
    // Backspace acts on key repeats too, so holding it goes on deleting; Return submits once per
    // press.
    if (key.key == Key::Backspace)
        m_focus->Backspace();
    else if (key.key == Key::Return && !key.repeat)
        m_focus->Submit();
}

void UISystem::Typed(const std::string& text)
{
    if (m_focus)
        m_focus->TypeText(text);
}

// Goes the way of a real touch, through the same hit test and captures, so a control lying over
// the button at that point gets the press instead. Press and release use the same finger id, made
// from the button's object id, which is how the release finds its capture. Without a display that
// takes the event, it is handled on the spot.
void UISystem::Inject(Button& button, bool down, Vec2 point)
{
    const FingerEvent event{down ? FingerPhase::Down : FingerPhase::Up,
                            kScriptedFingerBase + static_cast<std::int64_t>(button.Owner().Id()),
                            point.x,
                            static_cast<float>(m_screen.height) - point.y,
                            0.0f,
                            0.0f};
    Display* display = m_world.FindService<Display>();
    if (display && display->PushEvent(event))
        return;
    HandleEvents({event});
}

void UISystem::Draw(Display& display)
{
    SetScreenSize(display.OutputSize());
    Layout();
    // Counted before the drawing, so that copies used now are stamped with this draw's number.
    ++m_drawCount;
    PrepareHidden(display);
    // The ring goes over the focused control and its parts, under whatever is drawn later:
    // after the last node of the control's subtree (the nodes are in drawing order, each before
    // its children).
    std::size_t ringAfter = kNoParent;
    if (m_ringShown)
        KeepFocus();
    if (FocusShown()) {
        std::size_t focused = 0;
        while (focused < m_nodes.size() && m_nodes[focused].object != &m_keyFocus->Owner())
            ++focused;
        // If the focused control has no node, ringAfter keeps kNoParent, which no index equals,
        // and no ring is drawn.
        if (focused < m_nodes.size()) {
            ringAfter = focused;
            // A subtree is one unbroken run in the list, so the first node outside it ends the
            // search. With the focus at 4 and nodes 5, 6 and 7 having parents 4, 5 and 2, node 6
            // climbs over 5 to 4 and belongs to it, while 7 climbs to 2 and stops the loop with
            // ringAfter at 6.
            for (std::size_t i = focused + 1; i < m_nodes.size(); ++i) {
                std::size_t up = m_nodes[i].parent;
                while (up != kNoParent && up > focused)
                    up = m_nodes[up].parent;
                if (up != focused)
                    break;
                ringAfter = i;
            }
        }
    }
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        DrawNode(display, m_nodes[i]);
        if (i == ringAfter)
            DrawFocusRing(display);
    }
    if (m_drawCount % kReleaseInterval == 0)
        ReleaseUnused(display);
}

// The test itself releases the image of each entry it condemns, just before erase_if removes it.
// Copies made ahead are spared however old they are, and the rasters in m_textures are not swept,
// so a released copy can be made again from its raster.
void UISystem::ReleaseUnused(Display& display)
{
    const auto unused = [&](const auto& entry) {
        const bool release =
            !entry.second.ahead && m_drawCount - entry.second.lastDrawn > kDrawsBeforeRelease;
        if (release)
            display.ReleaseImage(entry.second.id);
        return release;
    };
    std::erase_if(m_scaled, unused);
}

void UISystem::DrawNode(Display& display, Node& node)
{
    const auto height = static_cast<float>(m_screen.height);
    const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
    const Vec2 hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
    const float lengthX = node.axisX.Length();
    const float lengthY = node.axisY.Length();
    const Vec2 drawn{lengthX * node.size.x, lengthY * node.size.y};
    // A fully transparent image (the finish flash before the finish) costs nothing to skip.
    if (node.image && node.image->color.a > 0.0f) {
        Color color = node.image->color;
        if (node.button && node.button->Held())
            color = Tint(color, node.button->pressedTint);
        if (node.image->image) {
            const ImageAsset& asset = *node.image->image;
            // The raster scaled once more to the whole pixels the image covers, unless its size
            // changed since it was last drawn (a bar that grows every step).
            const PixelSize pixels{static_cast<int>(drawn.x), static_cast<int>(drawn.y)};
            // A bar first drawn 100 pixels wide gets a scaled copy for 100. At 101 and then 102
            // the raster is stretched instead, and only a second draw at 102 makes another copy,
            // so growth does not fill the cache.
            const bool steady = node.drawnPixels == PixelSize{} || node.drawnPixels == pixels;
            node.drawnPixels = pixels;
            const TextureId texture = Texture(display, asset, RasterScaleFor(asset, drawn),
                                              steady ? pixels : PixelSize{}, false);
            // A mirrored rectangle (a negative scale on one axis) is drawn turned and flipped
            // top to bottom, which mirrors the picture the same way.
            const bool mirrored = Cross(node.axisX, node.axisY) < 0.0f;
            ImageDraw draw;
            draw.position = {node.origin.x, height - node.origin.y};
            draw.size = drawn;
            draw.rotation = std::atan2(node.axisX.y, node.axisX.x) * kDegreesPerRadian;
            draw.tint = color;
            draw.flipY = mirrored;
            // The pivot is counted down from the top here, so 0.25 above the bottom becomes 0.75.
            // In the mirrored case the turn has already swapped top and bottom, and the fraction
            // stays.
            draw.pivot = {node.pivot.x, mirrored ? node.pivot.y : 1.0f - node.pivot.y};
            const Vec2 own = display.ImageSize(texture);
            if (pixels.width > 0 && pixels.height > 0 &&
                own == Vec2{static_cast<float>(pixels.width), static_cast<float>(pixels.height)}) {
                // Drawn at its own size about the same point, from the same top left corner.
                draw.pivot = {draw.pivot.x * drawn.x / own.x, draw.pivot.y * drawn.y / own.y};
                draw.size = own;
            }
            display.DrawImage(texture, draw);
        } else {
            FillQuad(display, node, color);
        }
    }
    if (node.graph)
        DrawGraph(display, node);
    if (node.label && !node.label->text.empty()) {
        const Label& label = *node.label;
        // The origin is the pivot, not the middle: with the pivot at the left edge and a width of
        // 200, the centre lies 100 along axisX from it.
        const Vec2 centre =
            node.origin + node.axisX * ((lo.x + hi.x) * 0.5f) + node.axisY * ((lo.y + hi.y) * 0.5f);
        TextStyle style;
        style.sizePx = static_cast<int>(
            std::clamp(std::lround(static_cast<float>(label.fontSize) * lengthY), 1L, 512L));
        style.bold = label.bold;
        style.color = label.color;
        style.align = AlignFrom(label.align);
        style.verticalAlign = TextVerticalAlign::Middle;
        // Lines are broken again only when the text, its width or its style changed.
        if (label.wrap && (node.wrappedFrom != label.text || node.wrappedWidth != drawn.x ||
                           node.wrappedSizePx != style.sizePx || node.wrappedBold != style.bold)) {
            // Measured at the final pixel size and weight, which is why both belong to what the
            // stored lines are checked against.
            node.wrapped = WrapText(label.text, drawn.x, [&display, &style](std::string_view line) {
                return display.MeasureText(line, style.sizePx, style.bold).x;
            });
            node.wrappedFrom = label.text;
            node.wrappedWidth = drawn.x;
            node.wrappedSizePx = style.sizePx;
            node.wrappedBold = style.bold;
        }
        // The box is upright around the centre, so a turned node moves its text but does not turn
        // it.
        display.DrawText(
            label.wrap ? node.wrapped : label.text, style,
            {centre.x - drawn.x * 0.5f, height - centre.y - drawn.y * 0.5f, drawn.x, drawn.y});
    }
}

void UISystem::DrawGraph(Display& display, const Node& node)
{
    const auto height = static_cast<float>(m_screen.height);
    const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
    const float scale = node.axisY.Length();
    for (const GraphLine& line : node.graph->lines) {
        m_graphPoints.clear();
        for (const Vec2& point : line.points) {
            // The fraction becomes reference pixels from the low corner. On a 200 by 100 rectangle
            // with a centred pivot, 0.5, 1 gives 100, 100, and adding the low corner, -100, -50,
            // leads to 0, 50, the middle of the top edge.
            const Vec2 f = Mul(line.Fraction(point), node.size);
            const Vec2 p = node.origin + node.axisX * (lo.x + f.x) + node.axisY * (lo.y + f.y);
            m_graphPoints.push_back({p.x, height - p.y});
        }
        display.DrawPolyline(m_graphPoints, line.width * scale, line.color);
    }
}

void UISystem::FillQuad(Display& display, const Node& node, Color color)
{
    const auto height = static_cast<float>(m_screen.height);
    const Vec2 lo = Mul(node.pivot, node.size) * -1.0f;
    const Vec2 hi = Mul(Vec2{1.0f, 1.0f} - node.pivot, node.size);
    auto at = [&node, height](float a, float b) {
        const Vec2 p = node.origin + node.axisX * a + node.axisY * b;
        return Vec2{p.x, height - p.y};
    };
    // In order around the quad, so that neighbours share an edge; the row loop below pairs each
    // corner with the next.
    const std::array<Vec2, 4> corners = {at(lo.x, lo.y), at(hi.x, lo.y), at(hi.x, hi.y),
                                         at(lo.x, hi.y)};
    // Upright (or turned by a quarter): one rectangle.
    const float tolerance = 1e-4f * (node.axisX.Length() + node.axisY.Length());
    if ((std::fabs(node.axisX.y) <= tolerance && std::fabs(node.axisY.x) <= tolerance) ||
        (std::fabs(node.axisX.x) <= tolerance && std::fabs(node.axisY.y) <= tolerance)) {
        // The smallest and largest are taken because a quarter turn or a mirrored axis changes
        // which corner is which.
        const float x0 = std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
        const float x1 = std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
        const float y0 = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
        const float y1 = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
        display.FillRect({x0, y0, x1 - x0, y1 - y0}, color);
        return;
    }
    // Turned: the Display fills only upright rectangles, so the quad is filled one pixel row
    // at a time, each row spanning the quad's edges at the row's centre line.
    float top = corners[0].y;
    float bottom = corners[0].y;
    for (const Vec2& c : corners) {
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    // Rows off the screen are cut away, so a quad lying mostly outside costs only its visible
    // rows.
    const int firstRow = std::max(0, static_cast<int>(std::floor(top)));
    const int endRow = std::min(m_screen.height, static_cast<int>(std::ceil(bottom)));
    for (int row = firstRow; row < endRow; ++row) {
        const float y = static_cast<float>(row) + 0.5f;
        float left = std::numeric_limits<float>::max();
        float right = std::numeric_limits<float>::lowest();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Vec2 a = corners[i];
            const Vec2 b = corners[(i + 1) % corners.size()];
            // Skips edges that do not cross the row's centre line. A level edge is among them, so
            // the division below is not by zero, and a corner exactly on the line is counted for
            // one side only.
            if ((y < a.y) == (y < b.y))
                continue;
            const float x = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        // Whole pixels whose centres the span covers, so that no renderer's rounding of a
        // fractional rectangle leaves gaps or overlaps between rows.
        const float first = std::ceil(left - 0.5f);
        // A span from 2.3 to 5.6 gives 2 and 6, so pixels 2 to 5 are filled, whose centres run
        // from 2.5 to 5.5. A row no edge crosses leaves left above right and fills nothing.
        const float end = std::ceil(right - 0.5f);
        if (end > first)
            display.FillRect({first, static_cast<float>(row), end - first, 1.0f}, color);
    }
}

// The larger of the two ratios decides, so that neither direction is short of detail up to
// RasterStep's limit. An asset of 100 by 50 drawn 150 by 150 has the ratios 1.5 and 3, and 3 is
// rounded up to 4.
float UISystem::RasterScaleFor(const ImageAsset& asset, Vec2 drawn)
{
    return RasterStep(
        std::max(asset.width > 0 ? drawn.x / static_cast<float>(asset.width) : 0.0f,
                 asset.height > 0 ? drawn.y / static_cast<float>(asset.height) : 0.0f));
}

void UISystem::PrepareHidden(Display& display)
{
    for (const Node& root : m_nodes) {
        if (root.parent != kNoParent || root.object->Get<Canvas>() == nullptr)
            continue;
        const Canvas* canvas = root.object->Get<Canvas>();
        if (!canvas->prepareHidden ||
            std::find(m_prepared.begin(), m_prepared.end(), canvas) != m_prepared.end())
            continue;
        // A canvas is prepared once in its life, at the first draw that finds it shown and asking
        // for it; the entry stays until its object is freed.
        m_prepared.push_back(canvas);
        for (Object* child : root.object->Children())
            PrepareNode(display, *child, root, false);
    }
}

// Hidden objects have no entry in m_nodes, so their placement is worked out here in temporary
// nodes. The hidden flag is handed down: a child active in itself still counts as hidden under a
// hidden panel. Images that are shown are left to DrawNode.
void UISystem::PrepareNode(Display& display, Object& object, const Node& parent, bool hidden)
{
    if (object.Get<Canvas>())
        return;
    Node node;
    node.object = &object;
    node.rect = object.Get<UIRect>();
    Reckon(node, parent);
    hidden = hidden || !object.ActiveSelf();
    const UIImage* image = object.Get<UIImage>();
    if (hidden && image != nullptr && image->image) {
        const Vec2 drawn{node.axisX.Length() * node.size.x, node.axisY.Length() * node.size.y};
        // Cut to whole pixels just as DrawNode does it. The sizes are part of the cache key, so a
        // different rounding would make a copy that the later draw does not find.
        Texture(display, *image->image, RasterScaleFor(*image->image, drawn),
                {static_cast<int>(drawn.x), static_cast<int>(drawn.y)}, true);
    }
    for (Object* child : object.Children())
        PrepareNode(display, *child, node, hidden);
}

// Looks first for the raster of the image at its scale, then for a copy of it in exactly the
// wanted pixels, and makes each when its entry is new or was made from another file.
TextureId UISystem::Texture(Display& display, const ImageAsset& image, float rasterScale,
                            PixelSize exact, bool ahead)
{
    // An image that comes after the start is drawn from the frame it is here.
    if (image.waiting)
        return {};
    // PNGs have one size; only SVGs are rasterised at a scale.
    constexpr std::string_view kSvg = ".svg";
    const bool svg = image.file.size() >= kSvg.size() &&
                     image.file.compare(image.file.size() - kSvg.size(), kSvg.size(), kSvg) == 0;
    const float scale = svg ? rasterScale : 1.0f;
    CachedTexture& cached = m_textures[{&image, scale}];
    if (cached.file != image.file) {
        display.ReleaseImage(cached.id);
        cached = {image.file, display.LoadImage(image.file, scale)};
        if (display.ImagePending()) {
            // Its pixels are on their way (a page's background reading): asked again next
            // frame, nothing drawn meanwhile.
            cached.file.clear();
            return {};
        }
        // The file name stays recorded after a failed load, so the image is neither loaded again
        // nor warned about at every draw.
        if (!cached.id.Valid())
            m_world.GetLog().Warn("UI image not drawn: " + display.LastError());
    }
    // The raster itself serves when no exact size is asked for or when it already has that size.
    if (!cached.id.Valid() || exact.width <= 0 || exact.height <= 0 ||
        display.ImageSize(cached.id) ==
            Vec2{static_cast<float>(exact.width), static_cast<float>(exact.height)})
        return cached.id;
    ScaledCopy& copy = m_scaled[{&image, scale, exact.width, exact.height}];
    if (copy.file != image.file) {
        display.ReleaseImage(copy.id);
        copy.file = image.file;
        copy.id = display.Resample(cached.id, exact);
        copy.ahead = ahead;
    }
    // The first real draw ends the protection of a copy made ahead, and its age counts from there.
    // A request made ahead leaves an existing copy's age and flag alone.
    if (!ahead) {
        copy.ahead = false;
        copy.lastDrawn = m_drawCount;
    }
    // If the scaling failed the raster is returned, and DrawNode stretches it to the rectangle, as
    // its size does not match the whole pixels.
    return copy.id.Valid() ? copy.id : cached.id;
}

}
