/*
 * Lays out, draws and feeds touches to a tree of widgets under canvases. UiSystem::Run places the
 * rect nodes on every call, then either routes touches or builds quads for the renderer, depending
 * on the phase. Painting and hit testing share one depth-first walk of the nodes, the second
 * reading it backwards, so the widget drawn last is the first to be hit. A press stays with the
 * handler it began on until the finger lifts or vanishes. Buttons change no graphic's colour
 * themselves; their state becomes a tint while quads are built.
 */
#include "engine/ui/widgets.h"

#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/render/canvas2d.h"
#include "engine/render/renderer.h"

namespace jd {

template <>
struct EnumNames<ImageType> {
    static constexpr const char* kNames[] = {"Simple", "Sliced", "Filled"};
    static constexpr std::span<const char* const> names{kNames};
};
template <>
struct EnumNames<FillOrigin> {
    static constexpr const char* kNames[] = {"Left", "Right"};
    static constexpr std::span<const char* const> names{kNames};
};
template <>
struct EnumNames<TextAnchor> {
    // Rows of three, left to right, from the top. EmitText splits the value the same way: 5 is
    // column 2 of row 1, MiddleRight.
    static constexpr const char* kNames[] = {"UpperLeft",  "UpperCenter",  "UpperRight", "MiddleLeft", "MiddleCenter",
                                             "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    static constexpr std::span<const char* const> names{kNames};
};
template <>
struct EnumNames<JoystickAxes> {
    static constexpr const char* kNames[] = {"Both", "Horizontal", "Vertical"};
    static constexpr std::span<const char* const> names{kNames};
};

namespace {
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Vector2 XY(const Vector3& v) { return {v.x, v.y}; }
}  // namespace

// ---- canvas ----

void Canvas::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("referenceResolution", referenceResolution);
    v.Field("matchWidthOrHeight", matchWidthOrHeight);
    v.Field("sortingOrder", sortingOrder);
}

// Enabling again adds no second entry, because AddCanvas skips a canvas it already holds. Nothing
// is undone on disabling; Canvases leaves out the inactive ones.
void Canvas::OnEnable() {
    if (Scene* s = GetScene()) {
        ui::System(*s).AddCanvas(this);
        input::System(*s);  // widgets need the touches
        render::EnsureRenderer(*s);
    }
    Apply();
}

float Canvas::ScaleFactor() const {
    const float w = float(screen::Width()), h = float(screen::Height());
    if (w <= 0 || h <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    // Blend the width and height ratios in log space, so that halving one and doubling the other
    // at a match of 0.5 keeps the scale.
    const float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
    // A match of 0 takes the width ratio and 1 the height ratio. A 1600 x 600 screen against 800 x
    // 600 has ratios 2 and 1, so logs 1 and 0; a match of 0.5 gives 2^0.5, about 1.41.
    return std::exp2(lw + (lh - lw) * std::clamp(matchWidthOrHeight, 0.f, 1.f));
}

// The screen measured in canvas units, with the origin at the lower left. Since Apply scales the
// node by the same factor, a child that fills this rect fills the screen.
UiRect Canvas::Rect() const {
    const float s = ScaleFactor();
    return {{0, 0}, {float(screen::Width()) / s, float(screen::Height()) / s}};
}

void Canvas::Apply() {
    Node* n = GetNode();
    const float s = ScaleFactor();
    if (n->LocalPosition() != Vector3(0, 0, 0)) n->SetLocalPosition({0, 0, 0});
    if (n->LocalScale() != Vector3(s, s, 1)) n->SetLocalScale({s, s, 1});
}

// ---- rect node ----

void RectNode::Visit(FieldVisitor& v) {
    Component::Visit(v);
    v.Field("anchorMin", anchorMin);
    v.Field("anchorMax", anchorMax);
    v.Field("pivot", pivot);
    v.Field("anchoredPosition", anchoredPosition_);
    v.Field("sizeDelta", sizeDelta);
}

// The nearest parent decides, with a Canvas taking precedence over a RectNode on the same node.
// Rect, Size and this function call each other up the tree to a canvas or the root; nothing is
// cached, so a changed anchor or screen size shows at the next call.
UiRect RectNode::ParentRect(const Node* node) {
    const Node* parent = node ? node->Parent() : nullptr;
    if (!parent) return {{0, 0}, {float(screen::Width()), float(screen::Height())}};
    if (auto* c = parent->GetComponent<Canvas>()) return c->Rect();
    if (auto* r = parent->GetComponent<RectNode>()) return r->Rect();
    return {};
}

Vector2 RectNode::Size() const {
    const UiRect p = ParentRect(GetNode());
    // With equal anchors sizeDelta is the size itself; with spread anchors it is added to the
    // stretched part. A parent 1000 wide, anchors 0.25 and 0.75 and a delta of -20 give 500 - 20 =
    // 480.
    return p.size * (anchorMax - anchorMin) + sizeDelta;
}

// In the node's own space, where the pivot is the origin: a size of 200 x 100 with the pivot at
// 0.5, 0.5 starts at -100, -50.
UiRect RectNode::Rect() const {
    const Vector2 s = Size();
    return {-pivot * s, s};
}

// The point in the parent's space that the anchored position is measured from. Anchors 0.25 and
// 0.75 in a parent spanning 0 to 1000 with a pivot of 0.5 give 250 + 500 * 0.5 = 500.
Vector2 RectNode::AnchorReference() const {
    const UiRect p = ParentRect(GetNode());
    const Vector2 lo = p.min + p.size * anchorMin, hi = p.min + p.size * anchorMax;
    return lo + (hi - lo) * pivot;
}

Vector2 RectNode::AnchoredPosition() {
    Node* n = GetNode();
    // written_ is the last position set from here, so a difference means that other code moved the
    // node. With the reference at 500 and 520 written, a node now at 560 gets an anchored position
    // of 60. Before the first placement there is nothing to compare with.
    if (n && placed_ && XY(n->LocalPosition()) != written_) {
        // Moved by something else: the anchored position follows the node.
        anchoredPosition_ = XY(n->LocalPosition()) - AnchorReference();
        written_ = XY(n->LocalPosition());
    }
    return anchoredPosition_;
}

// Without a node the value is only stored, and Apply places it later. The node's depth is kept,
// and written_ must be updated with each placement, or AnchoredPosition would take our own move
// for an outside one.
void RectNode::SetAnchoredPosition(Vector2 p) {
    anchoredPosition_ = p;
    Node* n = GetNode();
    if (!n) return;
    const Vector2 at = AnchorReference() + p;
    const Vector3 lp = n->LocalPosition();
    if (XY(lp) != at) n->SetLocalPosition({at.x, at.y, lp.z});
    written_ = at;
    placed_ = true;
}

void RectNode::Apply() {
    // Outside moves are read back before placing; the other way round, placing would overwrite
    // them. On the first pass the stored anchored position wins over whatever position the node
    // has. Placing again each time follows changes in the parent's size.
    if (placed_) AnchoredPosition();
    SetAnchoredPosition(anchoredPosition_);
}

// ---- graphics ----

void Graphic::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("color", color);
    v.Field("raycastTarget", raycastTarget);
}

bool Graphic::Contains(Vector2 screen) const {
    const RectNode* r = Rect();
    if (!r) return false;
    // Testing in the node's own space makes the hit area follow its position, scale and rotation.
    const Vector3 local = GetNode()->InverseTransformPoint({screen.x, screen.y, 0});
    return r->Rect().Contains(XY(local));
}

void Image::Visit(FieldVisitor& v) {
    Graphic::Visit(v);
    v.Field("sprite", sprite);
    v.Field("imageType", type);
    v.Field("fillAmount", fillAmount);
    v.Field("fillOrigin", fillOrigin);
    v.Field("preserveAspect", preserveAspect);
}

void Image::SetSprite(std::shared_ptr<Sprite> s) {
    // The name must be taken before the pointer is moved from on the next line. A null sprite
    // clears both.
    sprite.name = s ? s->name : "";
    sprite.asset = std::move(s);
}

void Image::SetFillAmount(float f) { fillAmount = std::clamp(f, 0.f, 1.f); }

void Text::Visit(FieldVisitor& v) {
    Graphic::Visit(v);
    v.Field("text", text);
    v.Field("fontSize", fontSize);
    v.Field("alignment", alignment);
    v.Field("bold", bold);
    v.Field("outlineColor", outlineColor);
    v.Field("outlineWidth", outlineWidth);
}

// ---- button ----

void Button::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("interactable", interactable);
    v.Field("onClick", onClick);
    v.Field("targetGraphic", targetGraphic);
    v.Field("normalColor", normalColor);
    v.Field("pressedColor", pressedColor);
    v.Field("disabledColor", disabledColor);
}

void Button::SetInteractable(bool on) { interactable = on; }

Button::State Button::CurrentState() const {
    // Disabled wins over pressed, so a button switched off under a finger shows the disabled
    // colour at once.
    if (!interactable || !Enabled()) return State::Disabled;
    return pressedBy_.empty() ? State::Normal : State::Pressed;
}

Color Button::StateColor() const {
    switch (CurrentState()) {
        case State::Pressed: return pressedColor;
        case State::Disabled: return disabledColor;
        default: return normalColor;
    }
}

// An explicit target comes first, then an Image on the same node, then any other graphic there.
// The result may be null, and BuildQuads then tints nothing for this button.
Graphic* Button::Target() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    if (Image* i = GetComponent<Image>()) return i;
    return GetComponent<Graphic>();
}

void Button::OnPointerDown(int pointer, Vector2) {
    if (!interactable || !IsActiveAndEnabled()) return;
    // Several fingers may hold the button at once; it looks pressed until the last one lifts.
    pressedBy_.push_back(pointer);
}

void Button::OnPointerUp(int pointer, Vector2, bool inside) {
    auto it = std::find(pressedBy_.begin(), pressedBy_.end(), pointer);
    if (it == pressedBy_.end()) return;  // went down while the button was disabled
    pressedBy_.erase(it);
    // The click comes last, after the finger has left the list, so code it runs finds this finger
    // already released. With two fingers down, each release inside gives its own click.
    if (inside && interactable && IsActiveAndEnabled()) onClick.Invoke();
}

// ---- joystick ----

void Joystick::Visit(FieldVisitor& v) {
    Behaviour::Visit(v);
    v.Field("handleRange", handleRange);
    v.Field("deadZone", deadZone);
    v.Field("axisOptions", axisOptions);
    v.Field("snapX", snapX);
    v.Field("snapY", snapY);
    v.Field("background", background);
    v.Field("handle", handle);
}

void Joystick::Start() {
    // The background stays hidden until a press, which shows it under the finger.
    if (RectNode* b = background.Get()) b->GetNode()->SetActive(false);
}

float Joystick::Snap(float value, float other) const {
    if (value == 0) return 0;
    // Round the direction to the nearest of eight: this axis counts when within 67.5 degrees.
    constexpr float kTan22_5 = 0.41421356f;
    // For an input of 0.3, 0.9 the x axis needs 0.9 * 0.414 = 0.37 and gives 0, while y gives 1.
    // At 0.5, 0.9 both give 1, so a snapped diagonal is longer than 1.
    return std::abs(value) >= std::abs(other) * kTan22_5 ? (value > 0 ? 1.f : -1.f) : 0.f;
}

float Joystick::Horizontal() const { return snapX ? Snap(input_.x, input_.y) : input_.x; }
float Joystick::Vertical() const { return snapY ? Snap(input_.y, input_.x) : input_.y; }

void Joystick::OnPointerDown(int pointer, Vector2 screen) {
    if (pointer_ >= 0) return;  // one finger drives it
    pointer_ = pointer;
    // The stick is centred where the finger lands, so a press alone gives no input; only the drag
    // away from this point counts. The background moves there too and keeps its depth.
    center_ = screen;
    input_ = {0, 0};
    if (RectNode* b = background.Get()) {
        Node* n = b->GetNode();
        n->SetActive(true);
        n->SetPosition({screen.x, screen.y, n->Position().z});
    }
    if (RectNode* h = handle.Get()) h->SetAnchoredPosition({0, 0});
}

void Joystick::OnPointerDrag(int pointer, Vector2 screen) {
    if (pointer == pointer_) Follow(screen);
}

void Joystick::OnPointerUp(int pointer, Vector2, bool) {
    // Other fingers are ignored, as they never took the stick. Setting pointer_ to -1 frees it for
    // the next press.
    if (pointer != pointer_) return;
    pointer_ = -1;
    input_ = {0, 0};
    if (RectNode* h = handle.Get()) h->SetAnchoredPosition({0, 0});
    if (RectNode* b = background.Get()) b->GetNode()->SetActive(false);
}

// Input is the drag as a fraction of the background's radius. A background 200 wide at a scale of
// 2 has a radius of 100 units or 200 pixels, so a drag of 100 pixels gives 0.5 and moves the
// handle by 50 units times handleRange.
void Joystick::Follow(Vector2 screen) {
    float radiusUnits = 100, scale = 1;  // the background's radius, in its own units and on screen
    if (RectNode* b = background.Get()) {
        radiusUnits = b->Size().x * 0.5f;
        scale = b->GetNode()->LossyScale().x;
    } else if (GetNode()) {
        scale = GetNode()->LossyScale().x;
    }
    // The lower limit keeps the division below finite when the background has no width or scale.
    const float radius = std::max(1e-3f, radiusUnits * scale);
    Vector2 d = (screen - center_) / radius;
    // The unused axis is dropped before the length is taken; otherwise a sideways stick pulled
    // diagonally would be cut to less than full input.
    if (axisOptions == JoystickAxes::Horizontal) d.y = 0;
    if (axisOptions == JoystickAxes::Vertical) d.x = 0;
    const float m = glm::length(d);
    // The dead zone cuts off without rescaling: with 0.2, a pull of 0.19 gives 0 and one of 0.2
    // gives 0.2. Pulls beyond the radius keep their direction at length 1.
    if (m < deadZone) d = {0, 0};
    else if (m > 1) d /= m;
    input_ = d;
    if (RectNode* h = handle.Get()) h->SetAnchoredPosition(d * radiusUnits * handleRange);
}

// ---- system ----

void UiSystem::AddCanvas(Canvas* c) {
    for (auto& r : canvases_)
        if (r.Get() == c) return;
    canvases_.push_back(Ref<Canvas>(c));
}

std::vector<Canvas*> UiSystem::Canvases() {
    // Dead references go first, as the loop below dereferences each one that is left.
    std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r.Get(); });
    std::vector<Canvas*> out;
    for (auto& r : canvases_)
        if (r->IsActiveAndEnabled()) out.push_back(r.Get());
    // Higher orders come later and so are painted on top. The stable sort keeps canvases of equal
    // order in the order they were added, so they cannot swap places between calls.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

namespace {
// Parents come before their children and siblings keep their order, which makes the graphics list
// the painting order. An inactive node hides its whole subtree. The buttons and rects lists are
// optional; null skips them.
void Collect(Node* n, std::vector<Graphic*>& graphics, std::vector<Button*>* buttons, std::vector<RectNode*>* rects) {
    if (!n->ActiveInHierarchy()) return;
    for (size_t i = 0; i < n->ComponentCount(); ++i) {
        Component* c = n->GetComponentAt(i);
        if (auto* g = dynamic_cast<Graphic*>(c); g && g->IsActiveAndEnabled()) graphics.push_back(g);
        // Disabled buttons are collected too, unlike disabled graphics, because they must still
        // tint their target with the disabled colour.
        if (buttons)
            if (auto* b = dynamic_cast<Button*>(c)) buttons->push_back(b);
        if (rects)
            if (auto* r = dynamic_cast<RectNode*>(c)) rects->push_back(r);
    }
    for (size_t i = 0; i < n->ChildCount(); ++i) Collect(n->GetChild(i), graphics, buttons, rects);
}

// Searches from the hit node upwards, so a touch on a label inside a button reaches the button.
// Disabled handlers are passed over in favour of one further up.
PointerHandler* HandlerFor(Node* n) {
    for (; n; n = n->Parent())
        for (size_t i = 0; i < n->ComponentCount(); ++i)
            if (auto* h = dynamic_cast<PointerHandler*>(n->GetComponentAt(i)); h && h->IsActiveAndEnabled()) return h;
    return nullptr;
}

struct QuadOut {
    std::vector<UiQuad>& out;
    Matrix4 m;
    Color color;
    std::shared_ptr<const RgbaImage> tex;
    // Corners run lower left, lower right, upper right, upper left. Draw relies on this: it takes
    // 0 to 1 as the width and 0 to 3 as the height.
    void Add(Vector2 lo, Vector2 hi, Vector2 uvMin, Vector2 uvMax) {
        // Empty pieces are dropped here, so callers need not check for a border of 0 or a fill of
        // 0.
        if (hi.x <= lo.x || hi.y <= lo.y) return;
        UiQuad q;
        const Vector2 c[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
        for (int i = 0; i < 4; ++i) q.corners[i] = XY(Vector3(m * Vector4(c[i], 0, 1)));
        q.uvMin = uvMin;
        q.uvMax = uvMax;
        q.color = color;
        q.texture = tex;
        out.push_back(std::move(q));
    }
};

// An image without a sprite becomes a plain coloured quad with no texture. A sliced type only
// takes effect when the sprite has a border; otherwise the image is drawn whole.
void EmitImage(Image* img, std::vector<UiQuad>& out) {
    RectNode* rn = img->Rect();
    if (!rn) return;
    UiRect r = rn->Rect();
    Node* n = img->GetNode();
    const float scale = n->LossyScale().x;
    QuadOut q{out, n->LocalToWorld(), Mul(img->color, img->stateTint), nullptr};
    if (q.color.a <= 0) return;
    Sprite* s = img->GetSprite();
    if (s && img->preserveAspect && r.size.y > 0) {
        const float want = s->Aspect(), have = r.size.x / r.size.y;
        const Vector2 c = r.Center();
        // The longer direction is shrunk and the rect centred again. A square sprite in 300 x 100
        // has 3 against 1, so it becomes 100 x 100 in the middle.
        if (have > want) r.size.x = r.size.y * want;
        else r.size.y = r.size.x / want;
        r.min = c - r.size * 0.5f;
    }
    // Asks for the picture at its size on screen, so this must follow the aspect fit. A sprite
    // made of shapes picks its raster step from this number; one made from an image returns that
    // image.
    if (s) q.tex = s->ImageFor(std::max(r.size.x, r.size.y) * scale);
    if (s && s->IsSliced() && img->type == ImageType::Sliced && q.tex) {
        // Nine slices: corners keep their size (shrunk together if the widget is too small).
        const Vector4 b = s->Border();  // left, bottom, right, top in image pixels
        const float tw = float(q.tex->width), th = float(q.tex->height);
        // Borders of 30 + 30 in a width of 40 give k = 0.67, so each corner is 20 wide and the
        // middle has no width left. The texture coordinates ignore k, so shrunk corners are
        // squeezed and not cropped.
        float k = 1;
        if (b.x + b.z > r.size.x) k = std::min(k, r.size.x / (b.x + b.z));
        if (b.y + b.w > r.size.y) k = std::min(k, r.size.y / (b.y + b.w));
        const float xs[4] = {r.min.x, r.min.x + b.x * k, r.Max().x - b.z * k, r.Max().x};
        const float ys[4] = {r.min.y, r.min.y + b.y * k, r.Max().y - b.w * k, r.Max().y};
        const float us[4] = {0, b.x / tw, 1 - b.z / tw, 1};
        const float vs[4] = {1, 1 - b.y / th, b.w / th, 0};  // image rows run downwards
        // Positions go up with j while the texture rows go down, hence vs[j + 1] is the smaller
        // value and comes first.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) q.Add({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j + 1]}, {us[i + 1], vs[j]});
        return;
    }
    Vector2 lo = r.min, hi = r.Max(), uvMin{0, 0}, uvMax{1, 1};
    // Cuts the rect and the texture by the same fraction, so the picture is uncovered and not
    // squeezed. For a width of 200 and a fill of 0.25, Left shows the first 50 units with u from 0
    // to 0.25, Right the last 50 with u from 0.75 to 1.
    if (img->type == ImageType::Filled) {
        const float f = std::clamp(img->fillAmount, 0.f, 1.f);
        if (img->fillOrigin == FillOrigin::Left) {
            hi.x = lo.x + r.size.x * f;
            uvMax.x = f;
        } else {
            lo.x = hi.x - r.size.x * f;
            uvMin.x = 1 - f;
        }
    }
    q.Add(lo, hi, uvMin, uvMax);
}

// A label becomes one entry that holds a single point in corner 0 and no texture; Draw tells it
// from a picture by its non-empty text. Size and outline are scaled here, because the drawing side
// works in screen pixels.
void EmitText(Text* t, std::vector<UiQuad>& out) {
    RectNode* rn = t->Rect();
    if (!rn || t->text.empty()) return;
    const Color c = Mul(t->color, t->stateTint);
    if (c.a <= 0) return;
    Node* n = t->GetNode();
    const UiRect r = rn->Rect();
    const int a = static_cast<int>(t->alignment);
    const int col = a % 3, row = a / 3;  // column: left, centre, right; row: upper, middle, lower
    const Vector2 at{col == 0 ? r.min.x : col == 1 ? r.Center().x : r.Max().x,
                     row == 0 ? r.Max().y : row == 1 ? r.Center().y : r.min.y};
    UiQuad q;
    q.corners[0] = XY(n->TransformPoint({at.x, at.y, 0}));
    q.color = c;
    q.text = t->text;
    q.textSize = t->fontSize * n->LossyScale().y;
    q.bold = t->bold;
    q.outlineColor = t->outlineColor;
    q.outlineColor.a *= c.a;  // fades with the label
    q.outlineWidth = t->outlineWidth * n->LossyScale().y;
    q.alignColumn = col;
    q.alignRow = row;  // an upper-aligned label hangs below its point
    out.push_back(std::move(q));
}
}  // namespace

// Inactive subtrees are not collected, so their rect nodes are placed only once they are active.
void UiSystem::Layout() {
    for (Canvas* c : Canvases()) {
        c->Apply();
        std::vector<Graphic*> g;
        std::vector<RectNode*> rects;
        Collect(c->GetNode(), g, nullptr, &rects);
        for (RectNode* r : rects) r->Apply();
    }
}

std::vector<UiQuad> UiSystem::BuildQuads() {
    std::vector<UiQuad> out;
    for (Canvas* c : Canvases()) {
        std::vector<Graphic*> graphics;
        std::vector<Button*> buttons;
        Collect(c->GetNode(), graphics, &buttons, nullptr);
        // All tints are reset before any button sets one, since a button's target may sit on
        // another node. Without the reset a graphic would keep the tint of a button that no longer
        // targets it.
        for (Graphic* g : graphics) g->stateTint = {1, 1, 1, 1};
        for (Button* b : buttons)
            if (Graphic* g = b->Target()) g->stateTint = b->StateColor();
        for (Graphic* g : graphics) {
            if (auto* img = dynamic_cast<Image*>(g)) EmitImage(img, out);
            else if (auto* t = dynamic_cast<Text*>(g)) EmitText(t, out);
        }
    }
    return out;
}

// Walks the painting order backwards and returns the topmost target. The graphic needs no handler
// to be found, so a plain panel blocks the widgets below it. Colour is not looked at: a fully
// transparent graphic can still be hit.
Graphic* UiSystem::HitTest(Vector2 screen) {
    auto canvases = Canvases();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        std::vector<Graphic*> graphics;
        Collect((*it)->GetNode(), graphics, nullptr, nullptr);
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g)
            if ((*g)->raycastTarget && (*g)->Contains(screen)) return *g;
    }
    return nullptr;
}

void UiSystem::HandlePointers(Scene& scene) {
    InputSystem* in = scene.FindSys<InputSystem>();
    // Without an input system the frame has no touches, so the sweep below lets go of all held
    // presses.
    const InputFrame empty;
    const InputFrame& f = in ? in->Current() : empty;
    // Presses whose handler is gone, or whose touch vanished without ending, are let go.
    std::erase_if(presses_, [&](Press& p) {
        if (!p.handler.Get()) return true;
        const bool present = std::any_of(f.touches.begin(), f.touches.end(), [&](const Touch& t) { return t.fingerId == p.pointer; });
        // Passing false for inside lets the handler drop its pressed state without a click.
        if (!present) p.handler->OnPointerUp(p.pointer, {0, 0}, false);
        return !present;
    });
    for (const Touch& t : f.touches) {
        auto press = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.pointer == t.fingerId; });
        switch (t.phase) {
            case TouchPhase::Began: {
                // A finger that already holds a press keeps its first handler.
                if (press != presses_.end()) break;
                Graphic* hit = HitTest(t.position);
                PointerHandler* h = hit ? HandlerFor(hit->GetNode()) : nullptr;
                if (!h) break;
                presses_.push_back({t.fingerId, Ref<PointerHandler>(h)});
                h->OnPointerDown(t.fingerId, t.position);
                break;
            }
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // Drags go to the handler that took the press, even when the finger has left it; a
                // joystick needs this to follow a finger beyond its edge.
                if (press != presses_.end()) press->handler->OnPointerDrag(t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled: {
                if (press == presses_.end()) break;
                // The reference is copied and the press erased before the callback, as erasing
                // makes press invalid.
                Ref<PointerHandler> h = press->handler;
                presses_.erase(press);
                bool inside = false;
                if (t.phase == TouchPhase::Ended) {
                    Graphic* hit = HitTest(t.position);
                    // Compares handlers, not graphics: going down on a button's label and up on
                    // its background still counts as inside. Another widget now covering the spot
                    // does not. A cancelled touch is never inside.
                    inside = hit && HandlerFor(hit->GetNode()) == h.Get();
                }
                h->OnPointerUp(t.fingerId, t.position, inside);
                break;
            }
        }
    }
}

void UiSystem::Run(Phase phase, Scene& scene, float) {
    // Placing before either branch means that touches are tested, and quads built, against current
    // positions.
    Layout();
    if (phase == Phase::Input) {
        HandlePointers(scene);
    } else if (phase == Phase::Ui && renderer_) {
        renderer_->Draw(BuildQuads(), screen::Width(), screen::Height());
    }
}

// ---- drawing through the renderer's canvas ----

Canvas2dUiRenderer::~Canvas2dUiRenderer() {
    for (auto& [key, t] : textures_) canvas2d::DestroyTexture(t.id);
}

// Keeps one texture per image id and uploads the pixels again only when the image's version has
// changed, as it does after Sprite::Paint. Returns 0, meaning no texture, for a missing or empty
// image.
uint32_t Canvas2dUiRenderer::TextureFor(const std::shared_ptr<const RgbaImage>& img) {
    if (!img || img->width <= 0 || img->height <= 0) return 0;
    Tex& t = textures_[img->id];
    if (!t.id) {
        t.id = canvas2d::CreateTexture(img->width, img->height, img->pixels.data());
    } else if (t.version != img->version) {
        canvas2d::UpdateTexture(t.id, img->width, img->height, img->pixels.data());
    }
    t.version = img->version;
    // Held weakly, so this cache does not keep a picture alive; Draw destroys the texture once the
    // last owner is gone.
    t.image = img;
    return t.id;
}

void Canvas2dUiRenderer::Draw(const std::vector<UiQuad>& quads, int, int) {
    // Textures of pictures that are gone (an icon size no longer shown, a destroyed sprite).
    std::erase_if(textures_, [](auto& kv) {
        if (!kv.second.image.expired()) return false;
        canvas2d::DestroyTexture(kv.second.id);
        return true;
    });
    for (const UiQuad& q : quads) {
        if (!q.text.empty()) {
            canvas2d::TextStyle style;
            style.size = q.textSize;
            style.color = q.color;
            style.bold = q.bold;
            style.outlineColor = q.outlineColor;
            style.outlineWidth = q.outlineWidth;
            style.align = q.alignColumn == 0 ? canvas2d::Align::Left
                          : q.alignColumn == 1 ? canvas2d::Align::Center
                                               : canvas2d::Align::Right;
            style.valign = q.alignRow == 0 ? canvas2d::VAlign::Top
                           : q.alignRow == 1 ? canvas2d::VAlign::Middle
                                             : canvas2d::VAlign::Bottom;
            canvas2d::DrawText(q.text, glm::round(q.corners[0]), style);
            continue;
        }
        // The canvas takes a rectangle turned about its centre.
        const Vector2 right = q.corners[1] - q.corners[0], up = q.corners[3] - q.corners[0];
        // Lengths are taken along the edges, so a turned quad keeps its size. Corners 0,0 then 0,4
        // then -2,4 then -2,0 give w = 4, h = 2, centre -1,2 and a rotation of 90 degrees.
        const Vector2 centre = (q.corners[0] + q.corners[2]) * 0.5f;
        const float w = glm::length(right), h = glm::length(up);
        canvas2d::Quad c;
        c.rect = {centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
        c.rotation = std::atan2(right.y, right.x) * kRad2Deg;
        c.color = q.color;
        c.texture = TextureFor(q.texture);
        // Our uv runs down the image; the canvas's runs up.
        c.uv = {q.uvMin.x, 1 - q.uvMax.y, q.uvMax.x - q.uvMin.x, q.uvMax.y - q.uvMin.y};
        canvas2d::DrawQuad(c);
    }
}

namespace ui {
// True over any raycast target, whether or not it handles touches. Without an active scene or a UI
// system the answer is false.
bool IsPointerOverWidget(Vector2 screen) {
    Scene* s = Scene::Active();
    UiSystem* sys = s ? s->FindSys<UiSystem>() : nullptr;
    return sys && sys->HitTest(screen) != nullptr;
}
bool IsPointerOverWidget(int pointerId) {
    const InputFrame& f = input::Frame();
    // A negative id stands for the mouse. A finger that is not in the current frame counts as not
    // over a widget.
    if (pointerId < 0) return IsPointerOverWidget(f.mousePosition);
    for (const Touch& t : f.touches)
        if (t.fingerId == pointerId) return IsPointerOverWidget(t.position);
    return false;
}
UiSystem& System(Scene& scene) { return scene.Sys<UiSystem>(); }
}  // namespace ui

void RegisterUiTypes() {
    auto& r = TypeRegistry::Get();
    r.Register<Canvas>("Canvas");
    r.Register<RectNode>("RectNode");
    r.Register<Image>("Image").Method("SetFillAmount", &Image::SetFillAmount).Method("SetAlpha", &Image::SetAlpha);
    r.Register<Text>("Text").Method("SetText", &Text::SetText);
    r.Register<Button>("Button").Method("SetInteractable", &Button::SetInteractable);
    r.Register<Joystick>("Joystick");
    // Tweens of an anchored position reach the rect node through this hook.
    tween::SetAnchoredPositionAccess(
        {[](Node* n) {
             // Reading through the accessor picks up moves made directly on the node. A node
             // without a RectNode reads as zero and ignores writes.
             auto* rect = n->GetComponent<RectNode>();
             return rect ? rect->AnchoredPosition() : Vector2(0);
         },
         [](Node* n, Vector2 p) {
             if (auto* rect = n->GetComponent<RectNode>()) rect->SetAnchoredPosition(p);
         }});
}

}  // namespace jd
