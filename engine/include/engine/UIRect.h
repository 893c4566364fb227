#pragma once
// User-interface layout: canvases, rectangles and canvas groups (included by UI.h).
//
// A user interface is a tree of scene objects under an object that carries a `Canvas`. Every element of
// the tree that is drawn or hit by the pointer carries a `RectTransform`, which places its rectangle
// inside its parent's rectangle. Objects without a RectTransform pass their parent's rectangle through
// unchanged (handy for plain grouping objects).
//
// Units and spaces
//   * Screen space: pixels, origin at the BOTTOM-LEFT corner of the screen, x right, y up (as in
//     Screen.h and Camera.h). A screen-space canvas covers the whole screen (ew::Screen of the world).
//   * UI units: the numbers in `anchoredPosition` and `sizeDelta`. On a screen-space canvas one UI unit is
//     `Canvas::scaleFactor()` pixels, so a layout made for one reference resolution keeps its look on other
//     screens.
//   * World-space canvases lay their tree out in the canvas object's local plane (x right, y up, one UI
//     unit = one local unit, the canvas rectangle centred on its pivot); the client places that plane with
//     the canvas object's transform. The event system does not route pointer events to them.
//
// Layout rule of one RectTransform inside its parent rectangle P (all done in screen pixels):
//   anchor box  = P.x + P.width × anchorMin.x … P.x + P.width × anchorMax.x   (same for y)
//   size        = anchor box size + sizeDelta × scale
//   pivot point = anchor box min + anchor box size × pivot + anchoredPosition × scale
//   rectangle   = size × localScale (of the object's Transform), placed so that `pivot` sits on the pivot
//                 point.
// `scale` is the canvas scale factor times the localScale (x, y) of every ancestor up to the canvas, so
// scaling an object (a pressed button growing, say) scales its children with it. Rotation is ignored.
//
// Draw order: canvases by `sortingOrder` (lower first, ties in the order they were enabled); inside a
// canvas, parents before children and siblings in sibling order (Transform::SetAsLastSibling brings an
// element to the front). Later drawn is on top, and the pointer hits the top-most element.
#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace ew {

class SceneObject;
class World;

// Axis-aligned rectangle; (x, y) is the minimum (bottom-left) corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    static constexpr Rect MinMax(float xMin, float yMin, float xMax, float yMax) {
        return {xMin, yMin, xMax - xMin, yMax - yMin};
    }
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 min() const { return {x, y}; }
    constexpr Vector2 max() const { return {x + width, y + height}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Minimum edges inclusive, maximum edges exclusive, so neighbouring rectangles never both contain a
    // point. Rectangles of zero or negative size contain nothing.
    constexpr bool Contains(Vector2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    // The overlap of two rectangles (zero size when they do not overlap).
    static Rect Intersect(const Rect& a, const Rect& b);
    constexpr bool operator==(const Rect&) const = default;
};

// Root of a user interface tree.
class Canvas final : public Component {
  public:
    enum class RenderMode { ScreenSpaceOverlay, WorldSpace };

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    // A canvas inside another canvas normally draws as part of its parent; with overrideSorting it is drawn
    // (and hit) as its own layer with its own sortingOrder.
    bool overrideSorting = false;

    // Scaling of a screen-space root canvas. With a referenceResolution of (0, 0) one UI unit is
    // `constantScaleFactor` pixels. Otherwise the canvas scales with the screen: the scale is the
    // geometric blend of screenWidth / reference.x and screenHeight / reference.y, weighted by
    // matchWidthOrHeight (0 = follow the width, 1 = follow the height).
    float constantScaleFactor = 1;
    Vector2 referenceResolution{0, 0};
    float matchWidthOrHeight = 0;

    // Pixels per UI unit of this canvas (of its root canvas when nested; 1 for world space).
    float scaleFactor() const;
    // True when no ancestor carries a Canvas.
    bool isRootCanvas() const;
    // The top-most canvas of this canvas's tree (this one when it is the root).
    Canvas* rootCanvas() const;
    // The render mode of the root canvas, which decides it for the whole tree.
    RenderMode effectiveRenderMode() const;

    void OnEnable() override;
    void OnDisable() override;
};

// Places an element's rectangle inside its parent's (see the layout rule at the top of this file).
class RectTransform final : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    // The element's rectangle in screen pixels (screen-space canvas), or in the canvas plane (world-space
    // canvas), computed now from the parent chain and the world's Screen.
    Rect GetWorldRect() const;
    // The pivot point in the same space.
    Vector2 GetWorldPivot() const;
    // Moves the element (through anchoredPosition) so that its pivot lies on `point` (screen pixels on a
    // screen-space canvas), for example a marker following Camera::WorldToScreenPoint.
    void SetWorldPivot(Vector2 point);
    // Whether a screen point lies inside the element's rectangle.
    bool ContainsScreenPoint(Vector2 point) const;

    // Size of the element in its own UI units (the world rectangle divided by its scale).
    Vector2 size() const;
    // Sets sizeDelta so that the element has this size in UI units with its current anchors.
    void SetSize(Vector2 size);
    // Anchors at the parent's corners with no offsets: the element fills its parent.
    void Stretch();
    // Anchors, pivot and position in one call; for builders.
    void Set(Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 anchoredPosition,
             Vector2 sizeDelta);

    // The nearest Canvas up the parent chain (this object included); null outside any canvas.
    Canvas* canvas() const;
};

// Fades, disables or makes click-through a whole subtree. Groups multiply down the tree: the alpha of an
// element is the product of the groups above it, and it is interactable / blocks raycasts only when every
// group above it says so, stopping at a group with ignoreParentGroups. Disabled groups count for nothing.
class CanvasGroup final : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// Clips its children (drawing and pointer hits) to its own rectangle, as a scroll view's viewport does.
class RectMask final : public Component {};

// One element of a canvas as the client draws it and the event system hits it.
struct UINode {
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;    // the canvas layer being visited (root or override-sorting canvas)
    Rect rect;                   // the element's rectangle (see RectTransform::GetWorldRect)
    Vector2 scale{1, 1};         // pixels per UI unit at this element (canvas scale × ancestor scales)
    bool hasRect = false;        // the object carries a RectTransform
    float alpha = 1;             // product of the canvas groups above (this object's included)
    bool interactable = true;    // canvas groups allow interaction
    bool blocksRaycasts = true;  // canvas groups let the pointer hit this element
    bool clipped = false;        // a RectMask above limits this element to `clip`
    Rect clip;
    int depth = 0;  // distance from the canvas object
};

// Visits the active objects of a canvas layer in draw order (see the top of this file). A child object
// with a disabled Canvas, or with an override-sorting Canvas of its own, is not entered. Inactive objects
// and their subtrees are skipped. `visit` must not add or remove objects of the tree.
void VisitCanvas(Canvas& canvas, const std::function<void(const UINode&)>& visit);
// The node of one object computed from its ancestors (what VisitCanvas would report for it).
UINode ResolveUINode(const SceneObject* object);

}  // namespace ew
