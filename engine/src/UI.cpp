// Layout of user-interface trees and the graphics' own helpers.
#include "engine/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/Screen.h"
#include "engine/World.h"

namespace ew {

// Rectangles that do not overlap give a rect of zero size instead of a negative one, as the checks
// below pull the far edge back to the near one.
Rect Rect::Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    return MinMax(x0, y0, x1, y1);
}

namespace {

// A node plus the clip its children inherit (a RectMask on the node clips its children, not itself).
struct Context {
    UINode node;
    bool childClipped = false;
    Rect childClip;
};

// Disabled canvases count too: a canvas below one is still nested.
bool HasCanvasAncestor(const SceneObject* o) {
    for (const SceneObject* p = o->parent(); p; p = p->parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

// Folds the object's enabled groups into the values inherited from its parents, then works out the
// clip for its children. Two nested groups of alpha 0.5 give 0.25.
void ApplyGroupsAndMask(Context& c, const SceneObject* o) {
    for (auto* g : o->GetComponents<CanvasGroup>()) {
        if (!g->enabled()) continue;
        // Such a group replaces what was gathered so far instead of combining with it.
        if (g->ignoreParentGroups) {
            c.node.alpha = g->alpha;
            c.node.interactable = g->interactable;
            c.node.blocksRaycasts = g->blocksRaycasts;
        } else {
            c.node.alpha *= g->alpha;
            c.node.interactable = c.node.interactable && g->interactable;
            c.node.blocksRaycasts = c.node.blocksRaycasts && g->blocksRaycasts;
        }
    }
    c.childClipped = c.node.clipped;
    c.childClip = c.node.clip;
    if (auto* m = o->GetComponent<RectMask>(); m && m->enabled()) {
        // Nested masks only ever narrow the clip; the first one starts from its own rect.
        c.childClip = c.node.clipped ? Rect::Intersect(c.node.clip, c.node.rect) : c.node.rect;
        c.childClipped = true;
    }
}

// The whole screen at a given scale: what a screen-space root canvas covers, and what RectTransforms
// outside any canvas are laid out against.
Context ScreenContext(World& world, float scale) {
    Context c;
    const Screen& s = Screen::Of(world);
    c.node.rect = Rect(0, 0, static_cast<float>(s.width), static_cast<float>(s.height));
    c.node.scale = {scale, scale};
    // ChildContext adds one, so an object directly under the screen gets depth 0.
    c.node.depth = -1;
    c.childClip = c.node.rect;
    return c;
}

// Starts the layout at a canvas without canvas ancestors. In screen space the rect is the whole
// screen, whatever the object's RectTransform says. In world space it is laid around the pivot at
// the origin: the default size 100 with pivot 0.5 runs from -50 to 50.
Context RootContext(const SceneObject* o, const Canvas& canvas) {
    Context c;
    if (canvas.renderMode == Canvas::RenderMode::WorldSpace) {
        Vector2 size{100, 100}, pivot{0.5f, 0.5f};
        if (auto* rt = o->GetComponent<RectTransform>()) size = rt->sizeDelta, pivot = rt->pivot;
        c.node.rect = Rect(-size.x * pivot.x, -size.y * pivot.y, size.x, size.y);
        c.node.scale = {1, 1};
    } else {
        c = ScreenContext(o->world(), canvas.scaleFactor());
    }
    c.node.object = const_cast<SceneObject*>(o);
    c.node.hasRect = true;
    c.node.depth = 0;
    c.node.clipped = false;
    ApplyGroupsAndMask(c, o);
    return c;
}

// Derives a child's rect from its parent's. For a parent of width 800 at x = 0 and scale 2, with
// both anchors at 0.5, sizeDelta 100, anchoredPosition 10, pivot 0.5 and local scale 1, the anchor
// is at 400, the width is 200, the pivot lands at 420 and the rect starts at 320.
Context ChildContext(const Context& parent, const SceneObject* o) {
    Context c;
    c.node = parent.node;
    c.node.object = const_cast<SceneObject*>(o);
    c.node.depth = parent.node.depth + 1;
    c.node.clipped = parent.childClipped;
    c.node.clip = parent.childClip;
    // Without a RectTransform the child keeps the parent's rect and scale, so that its own
    // children can still be laid out against them, but it has no rect of its own to be hit.
    c.node.hasRect = false;
    if (auto* rt = o->GetComponent<RectTransform>()) {
        const Rect& p = parent.node.rect;
        const Vector2 k = parent.node.scale;
        const Vector3 ls = o->transform().localScale;
        float ax0 = p.x + p.width * rt->anchorMin.x, ax1 = p.x + p.width * rt->anchorMax.x;
        float ay0 = p.y + p.height * rt->anchorMin.y, ay1 = p.y + p.height * rt->anchorMax.y;
        // The local scale also multiplies the part that comes from the anchors, so the element
        // grows around its pivot.
        float w = ((ax1 - ax0) + rt->sizeDelta.x * k.x) * ls.x;
        float h = ((ay1 - ay0) + rt->sizeDelta.y * k.y) * ls.y;
        float px = ax0 + (ax1 - ax0) * rt->pivot.x + rt->anchoredPosition.x * k.x;
        float py = ay0 + (ay1 - ay0) * rt->pivot.y + rt->anchoredPosition.y * k.y;
        c.node.rect = Rect(px - w * rt->pivot.x, py - h * rt->pivot.y, w, h);
        c.node.scale = {k.x * ls.x, k.y * ls.y};
        c.node.hasRect = true;
    }
    ApplyGroupsAndMask(c, o);
    return c;
}

// Recurses up to the root canvas, or to the screen if there is none, and builds the contexts on
// the way back down. Each call repeats the whole walk, so the result reflects the current values.
Context Resolve(const SceneObject* o) {
    if (auto* canvas = o->GetComponent<Canvas>(); canvas && !HasCanvasAncestor(o))
        return RootContext(o, *canvas);
    if (const SceneObject* p = o->parent()) return ChildContext(Resolve(p), o);
    return ChildContext(ScreenContext(o->world(), 1), o);
}

// The context of an object's parent (the screen for objects without one).
Context ParentContext(const SceneObject* o) {
    if (const SceneObject* p = o->parent()) return Resolve(p);
    return ScreenContext(o->world(), 1);
}

// Visits a node before its children and siblings in list order. RaycastAll depends on this order
// to decide what lies on top.
void Visit(const Context& c, Canvas& canvas, const std::function<void(const UINode&)>& visit) {
    visit(c.node);
    // Copy the child list: a visitor must not restructure the tree, but a copy keeps a mistake harmless.
    std::vector<Transform*> children = c.node.object->transform().children();
    for (Transform* t : children) {
        SceneObject* child = t->gameObject();
        if (!child->activeSelf() || child->destroying()) continue;
        // A nested canvas with its own sorting is walked separately, as EventSystem::canvases
        // lists it by itself; a disabled one hides its subtree.
        if (auto* nested = child->GetComponent<Canvas>();
            nested && (!nested->enabled() || nested->overrideSorting))
            continue;
        Context cc = ChildContext(c, child);
        cc.node.canvas = &canvas;
        Visit(cc, canvas, visit);
    }
}

}  // namespace

void VisitCanvas(Canvas& canvas, const std::function<void(const UINode&)>& visit) {
    if (!canvas.isActiveAndEnabled()) return;
    // Resolved from the top, so a nested canvas starts with the clip, alpha and scale of its
    // ancestors.
    Context c = Resolve(canvas.gameObject());
    c.node.canvas = &canvas;
    Visit(c, canvas, visit);
}

UINode ResolveUINode(const SceneObject* object) {
    UINode n = Resolve(object).node;
    n.canvas = object->GetComponentInParent<Canvas>();
    return n;
}

SceneObject* CreateUIObject(World& world, std::string name, SceneObject* parent) {
    SceneObject* o = world.CreateObject(std::move(name), parent);
    o->AddComponent<RectTransform>();
    return o;
}

// --- Canvas ----------------------------------------------------------------------------------------

bool Canvas::isRootCanvas() const {
    return !HasCanvasAncestor(gameObject());
}

Canvas* Canvas::rootCanvas() const {
    // The last match on the way up wins, which is the outermost canvas; without ancestors it is
    // this one.
    Canvas* root = const_cast<Canvas*>(this);
    for (const SceneObject* p = gameObject()->parent(); p; p = p->parent())
        if (auto* c = p->GetComponent<Canvas>()) root = c;
    return root;
}

Canvas::RenderMode Canvas::effectiveRenderMode() const {
    return rootCanvas()->renderMode;
}

// Nested canvases use the settings of their root.
float Canvas::scaleFactor() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode == RenderMode::WorldSpace) return 1;
    if (root->referenceResolution.x > 0 && root->referenceResolution.y > 0) {
        const Screen& s = Screen::Of(world());
        // Blending logarithms lets opposite ratios cancel out. A 1600x300 screen against a
        // reference of 800x600 gives 1 and -1; a match of 0.5 blends them to 0, so the factor is
        // 1, where a plain average of 2 and 0.5 would give 1.25.
        float lw = std::log2(static_cast<float>(s.width) / root->referenceResolution.x);
        float lh = std::log2(static_cast<float>(s.height) / root->referenceResolution.y);
        return std::exp2(Mathf::Lerp(lw, lh, root->matchWidthOrHeight));
    }
    return root->constantScaleFactor > 0 ? root->constantScaleFactor : 1;
}

// --- RectTransform ---------------------------------------------------------------------------------

Rect RectTransform::GetWorldRect() const {
    return Resolve(gameObject()).node.rect;
}

Vector2 RectTransform::GetWorldPivot() const {
    Rect r = GetWorldRect();
    return {r.x + r.width * pivot.x, r.y + r.height * pivot.y};
}

void RectTransform::SetWorldPivot(Vector2 point) {
    if (auto* c = GetComponent<Canvas>(); c && c->isRootCanvas())
        return;  // a root canvas is placed by its mode
    Vector2 k = ParentContext(gameObject()).node.scale;
    // The offset is in world units while anchoredPosition is in the parent's scaled units: a move
    // of 30 at scale 2 adds 15. An axis with zero scale cannot be moved and is left alone.
    Vector2 d = point - GetWorldPivot();
    if (k.x != 0) anchoredPosition.x += d.x / k.x;
    if (k.y != 0) anchoredPosition.y += d.y / k.y;
}

bool RectTransform::ContainsScreenPoint(Vector2 point) const {
    return GetWorldRect().Contains(point);
}

// Divides the accumulated scale out of the rect, giving the size in the element's own units.
Vector2 RectTransform::size() const {
    UINode n = Resolve(gameObject()).node;
    return {n.scale.x != 0 ? n.rect.width / n.scale.x : 0, n.scale.y != 0 ? n.rect.height / n.scale.y : 0};
}

// Chooses sizeDelta so that size() returns s. With a parent of width 800, scale 2 and anchors from
// 0 to 1, the anchors already give 400 units, so a width of 300 needs a sizeDelta of -100.
void RectTransform::SetSize(Vector2 s) {
    Context p = ParentContext(gameObject());
    Vector2 k = p.node.scale;
    float boxW = p.node.rect.width * (anchorMax.x - anchorMin.x);
    float boxH = p.node.rect.height * (anchorMax.y - anchorMin.y);
    sizeDelta.x = s.x - (k.x != 0 ? boxW / k.x : 0);
    sizeDelta.y = s.y - (k.y != 0 ? boxH / k.y : 0);
}

void RectTransform::Stretch() {
    Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

void RectTransform::Set(Vector2 aMin, Vector2 aMax, Vector2 piv, Vector2 pos, Vector2 size) {
    anchorMin = aMin;
    anchorMax = aMax;
    pivot = piv;
    anchoredPosition = pos;
    sizeDelta = size;
}

Canvas* RectTransform::canvas() const {
    return GetComponentInParent<Canvas>();
}

// --- graphics --------------------------------------------------------------------------------------

Canvas* Graphic::canvas() const {
    return GetComponentInParent<Canvas>();
}

void Image::SetFillAmount(float amount) {
    // NaN fails every comparison, so it is caught before the clamp.
    fillAmount_ = std::isnan(amount) ? 0.0f : Mathf::Clamp01(amount);
}

namespace {
// Takes the text between the angle brackets. The match is case-sensitive, and the closing tags
// must match exactly.
bool IsRichTag(std::string_view t) {
    static constexpr std::string_view kExact[] = {"b", "/b", "i", "/i", "/color", "/size"};
    for (auto e : kExact)
        if (t == e) return true;
    return t.starts_with("color=") || t.starts_with("size=") || t.starts_with("sprite ") ||
           t.starts_with("sprite=");
}
}  // namespace

// Drops known tags and keeps all other text, so "<b>Hi</b> 1<2" becomes "Hi 1<2".
std::string Text::PlainText() const {
    if (!richText) return text;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            size_t close = text.find('>', i + 1);
            if (close != std::string::npos &&
                IsRichTag(std::string_view(text).substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        // After an unknown tag only the bracket is copied, so a real tag inside is still found:
        // "<<b>" leaves "<".
        out += text[i++];
    }
    return out;
}

}  // namespace ew
