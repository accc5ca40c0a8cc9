#pragma once
// Interface widgets in screen pixels, origin bottom-left.
//
// A Canvas scales its subtree from a reference resolution to the screen; its node sits at the
// origin with the scale factor as its scale, so every node under it has its world position in
// screen pixels and a projected world point can be used as a widget position directly.
//
// RectNode places its node inside the parent's rectangle: the anchors pick a point or box of the
// parent (0..1 each way), the pivot is the point of the widget's own rectangle that sits on it,
// anchoredPosition offsets it and sizeDelta grows it beyond the anchor box. The node's local
// position is the pivot's place in the parent; moving the node directly (a tween of its position)
// moves the anchored position with it.
//
// Widgets are drawn in hierarchy order (later on top) in Phase::Ui. Pointer handling runs in
// Phase::Input right after the input system: a touch that goes down on a widget belongs to the
// first button or joystick found from the widget upwards until it ends.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "engine/ui/sprite.h"

namespace jd {

struct UiRect {
    Vector2 min{0, 0};
    Vector2 size{0, 0};
    Vector2 Max() const { return min + size; }
    Vector2 Center() const { return min + size * 0.5f; }
    bool Contains(Vector2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y; }
};

class Canvas : public Behaviour {
public:
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.5f;  // 0: scale with the width, 1: with the height
    int sortingOrder = 0;

    void Visit(FieldVisitor& v) override;
    void OnEnable() override;

    float ScaleFactor() const;
    // The canvas rectangle in its own units (the screen divided by the scale factor).
    UiRect Rect() const;
    // Puts the node at the origin with the scale factor.
    void Apply();
};

class RectNode : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};

    void Visit(FieldVisitor& v) override;
    void OnEnable() override { Apply(); }

    Vector2 AnchoredPosition();
    void SetAnchoredPosition(Vector2 p);
    Vector2 SizeDelta() const { return sizeDelta; }
    void SetSizeDelta(Vector2 s) { sizeDelta = s; }
    Vector2 Size() const;  // width and height in the parent's units
    // This widget's rectangle in its own node's space (the pivot at the origin).
    UiRect Rect() const;
    // Writes the node's local position from the anchored position (following the node first if
    // something else moved it).
    void Apply();
    // The rectangle of the node's parent widget (or canvas) in the parent's space.
    static UiRect ParentRect(const Node* node);

private:
    Vector2 anchoredPosition_{0, 0};
    Vector2 written_{0, 0};
    bool placed_ = false;
    Vector2 AnchorReference() const;
};

// Something drawn and hit by pointers.
class Graphic : public Behaviour {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    void Visit(FieldVisitor& v) override;

    Color GetColor() const { return color; }
    void SetColor(Color c) { color = c; }
    float Alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }

    RectNode* Rect() const { return GetComponent<RectNode>(); }
    // Whether a screen point is inside this widget's rectangle.
    bool Contains(Vector2 screen) const;

    Color stateTint{1, 1, 1, 1};  // set by a button that targets this graphic
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillOrigin { Left, Right };

class Image : public Graphic {
public:
    AssetRef<Sprite> sprite;
    ImageType type = ImageType::Simple;
    float fillAmount = 1;  // Filled: the share of the width shown, from fillOrigin
    FillOrigin fillOrigin = FillOrigin::Left;
    bool preserveAspect = false;

    void Visit(FieldVisitor& v) override;

    Sprite* GetSprite() const { return sprite.Get(); }
    void SetSprite(std::shared_ptr<Sprite> s);
    float FillAmount() const { return fillAmount; }
    void SetFillAmount(float f);
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
public:
    std::string text;
    float fontSize = 48;  // pixels of the canvas
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = true;
    Color outlineColor{0, 0, 0, 0};  // drawn round every glyph when its alpha is above 0
    float outlineWidth = 0;          // pixels of the canvas

    Text() { raycastTarget = false; }
    void Visit(FieldVisitor& v) override;
    const std::string& GetText() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
};

// Gets the pointer that went down on it (or on a widget below it in the hierarchy).
class PointerHandler : public Behaviour {
public:
    virtual void OnPointerDown(int pointer, Vector2 screen) = 0;
    virtual void OnPointerDrag(int pointer, Vector2 screen) = 0;
    // inside: the pointer was still over this handler's widgets when it went up.
    virtual void OnPointerUp(int pointer, Vector2 screen, bool inside) = 0;
};

class Button : public PointerHandler {
public:
    enum class State { Normal, Pressed, Disabled };

    bool interactable = true;
    PlainEvent onClick;
    Ref<Graphic> targetGraphic;  // the image tinted by the state; the node's own if not set
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.72f, 0.72f, 0.72f, 1};
    Color disabledColor{0.55f, 0.55f, 0.55f, 0.6f};

    void Visit(FieldVisitor& v) override;
    void OnDisable() override { pressedBy_.clear(); }

    bool Interactable() const { return interactable; }
    void SetInteractable(bool on);
    State CurrentState() const;
    Color StateColor() const;
    Graphic* Target() const;

    void OnPointerDown(int pointer, Vector2 screen) override;
    void OnPointerDrag(int, Vector2) override {}
    void OnPointerUp(int pointer, Vector2 screen, bool inside) override;

private:
    std::vector<int> pressedBy_;  // pointers holding it down
};

enum class JoystickAxes { Both, Horizontal, Vertical };

// A joystick that appears where the finger goes down inside its area and follows the finger
// while it is held. Values are -1..1 per axis; below the dead zone both are 0; with snapping an
// axis gives -1, 0 or 1 (the direction rounded to the nearest of eight).
class Joystick : public PointerHandler {
public:
    float handleRange = 1;  // how far the handle may go, in background radii
    float deadZone = 0.1f;
    JoystickAxes axisOptions = JoystickAxes::Both;
    bool snapX = false;
    bool snapY = false;
    Ref<RectNode> background;
    Ref<RectNode> handle;

    void Visit(FieldVisitor& v) override;
    void Start() override;

    float Horizontal() const;
    float Vertical() const;
    Vector2 Direction() const { return {Horizontal(), Vertical()}; }
    bool Held() const { return pointer_ >= 0; }

    void OnPointerDown(int pointer, Vector2 screen) override;
    void OnPointerDrag(int pointer, Vector2 screen) override;
    void OnPointerUp(int pointer, Vector2 screen, bool inside) override;

private:
    void Follow(Vector2 screen);
    float Snap(float value, float other) const;
    int pointer_ = -1;
    Vector2 center_{0, 0};  // screen pixels
    Vector2 input_{0, 0};
};

// One item of the interface's drawing, in screen pixels: a quad (plain or textured) or a label.
struct UiQuad {
    Vector2 corners[4];     // bottom-left, bottom-right, top-right, top-left
    Vector2 uvMin{0, 0};    // image space (v down): top-left of the part shown
    Vector2 uvMax{1, 1};    // bottom-right
    Color color{1, 1, 1, 1};
    std::shared_ptr<const RgbaImage> texture;  // nullptr: plain colour
    // A label when text is not empty: drawn at corners[0] with this size and alignment
    // (column 0..2: left, centre, right of the point; row 0..2: below, around, above it).
    std::string text;
    float textSize = 0;
    bool bold = false;
    Color outlineColor{0, 0, 0, 0};
    float outlineWidth = 0;  // screen pixels
    int alignColumn = 1, alignRow = 1;
};

class UiRenderer {
public:
    virtual ~UiRenderer() = default;
    virtual void Draw(const std::vector<UiQuad>& quads, int screenWidth, int screenHeight) = 0;
};

// Draws through the renderer's screen-space canvas (queued now, drawn by the renderer later in
// the same phase). Textures are made from the sprites' pixels and kept while the pixels live.
class Canvas2dUiRenderer : public UiRenderer {
public:
    ~Canvas2dUiRenderer() override;
    void Draw(const std::vector<UiQuad>& quads, int screenWidth, int screenHeight) override;

private:
    struct Tex {
        uint32_t id = 0;
        uint64_t version = 0;
        std::weak_ptr<const RgbaImage> image;
    };
    uint32_t TextureFor(const std::shared_ptr<const RgbaImage>& img);
    std::map<uint64_t, Tex> textures_;
};

class UiSystem : public System {
public:
    void Run(Phase phase, Scene& scene, float dt) override;
    bool RunsIn(Phase p) const override { return p == Phase::Input || p == Phase::Ui; }
    int Order() const override { return system_order::kUi; }

    void AddCanvas(Canvas* c);
    // The drawing backend (the renderer's canvas unless replaced; nullptr draws nothing).
    void SetRenderer(std::shared_ptr<UiRenderer> r) { renderer_ = std::move(r); }
    UiRenderer* Renderer() const { return renderer_.get(); }

    // The quads of every canvas, in drawing order (also done in Phase::Ui).
    std::vector<UiQuad> BuildQuads();
    // The top-most widget that pointers hit at a screen point; nullptr if none.
    Graphic* HitTest(Vector2 screen);
    void Layout();
    void HandlePointers(Scene& scene);

private:
    std::vector<Canvas*> Canvases();
    std::vector<Ref<Canvas>> canvases_;
    std::shared_ptr<UiRenderer> renderer_ = std::make_shared<Canvas2dUiRenderer>();
    struct Press {
        int pointer;
        Ref<PointerHandler> handler;
    };
    std::vector<Press> presses_;
};

namespace ui {
// Whether a screen point, or the pointer with this touch id (-1: the mouse), is over a widget of
// the active scene.
bool IsPointerOverWidget(Vector2 screen);
bool IsPointerOverWidget(int pointerId = -1);
// The active scene's interface system (created on first use).
UiSystem& System(Scene& scene);
}  // namespace ui

void RegisterUiTypes();

}  // namespace jd
