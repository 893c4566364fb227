#pragma once
// Pointer and keyboard events of the user interface (included by UI.h).
//
// The EventSystem (one per world: `world.Service<ew::EventSystem>()`) is fed pointer positions in screen
// pixels (origin bottom-left) by the client, by tests and by bots. For each pointer it finds the top-most
// pointer target under the position (see RaycastAll) and sends events to components that implement the
// handler interfaces below:
//
//   class HoldButton : public ew::Component, public ew::IPointerDownHandler, public ew::IPointerUpHandler {
//       void OnPointerDown(const ew::PointerEventData& e) override { ... }
//       void OnPointerUp(const ew::PointerEventData& e) override { ... }
//   };
//
// Routing ("the handler object" of an event is the nearest object, from the hit object up through its
// parents, with an active and enabled component implementing the event's interface; every such component
// of that object receives the event):
//   enter / exit   sent to each object that the pointer starts or stops being over, the hit object and its
//                  ancestors; an object stays "over" while the pointer is over any of its descendants.
//   down           to the handler object of the hit. The object that then owns the press is that object,
//                  or, when nothing handles down, the click handler object of the hit.
//   begin drag     when a pressed pointer has moved `dragThreshold` pixels from where it was pressed, to the
//                  drag handler object found at press time; then drag on every move while pressed. When
//                  the drag object is not the press object, the press object gets up and loses its click.
//   up             to the press object, at release, wherever the pointer is.
//   click          at release, to the press object, if the click handler object under the pointer at
//                  release is that same object (so a press that slides off a button does not click it).
//                  A click still follows a drag when both happened on the same object: handlers that care
//                  check `dragging`.
//   drop           at release after a drag, when no click was sent, to the drop handler object under the
//                  pointer.
//   end drag       at release after a drag, to the drag object.
//   scroll         to the scroll handler object under the pointer.
// A mouse keeps hovering after its release; a touch (pointer id ≥ 0) leaves (exit) at release.
//
// Selection and keyboard: pressing a selectable (Button, Slider, InputField, …) that is interactable
// selects it; pressing anything else deselects. A selected InputField has the keyboard focus and receives
// TypeText, Backspace and Submit.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/UIRect.h"

namespace ew {

class Graphic;
class InputField;
class SceneObject;
class World;

enum class PointerButton { Left, Right, Middle };

// What a handler learns about the pointer. Object pointers are valid during the call.
struct PointerEventData {
    static constexpr int kMouse = -1;  // pointer id of the mouse; touches use their finger ids (≥ 0)

    int pointerId = kMouse;
    PointerButton button = PointerButton::Left;
    Vector2 position;       // screen pixels now
    Vector2 delta;          // movement since the previous event of this pointer
    Vector2 pressPosition;  // where the pointer went down
    Vector2 scrollDelta;
    SceneObject* pointerCurrentRaycast = nullptr;  // the top-most target under the pointer
    SceneObject* pointerEnter = nullptr;           // the object the pointer is over (same as above)
    SceneObject* pointerPress = nullptr;           // the object that owns the current press
    SceneObject* rawPointerPress = nullptr;        // the object hit at press time
    SceneObject* pointerDrag = nullptr;            // the drag handler object of the current press
    bool dragging = false;
    bool eligibleForClick = false;
    // Dragging starts only past the system's drag threshold; a handler of OnInitializePotentialDrag may
    // switch that off to start at the first move (as the slider does).
    bool useDragThreshold = true;
    int clickCount = 0;  // 2 for the second click within 0.3 s of real time, …
    bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
};

struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEventData& e) = 0;
};
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};
struct IDropHandler {
    virtual ~IDropHandler() = default;
    virtual void OnDrop(const PointerEventData& e) = 0;
};
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEventData& e) = 0;
};

class EventSystem {
  public:
    explicit EventSystem(World& world);
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    static EventSystem& Of(World& world);
    static EventSystem& Current();  // of World::Current()

    // When off, pointer and keyboard input is ignored (the interface still draws).
    bool enabled = true;
    // Pixels a pressed pointer must move before a drag begins.
    float dragThreshold = 10;

    // --- hits ------------------------------------------------------------------------------------
    struct Hit {
        SceneObject* object = nullptr;  // the object of the graphic hit
        Graphic* graphic = nullptr;
        Canvas* canvas = nullptr;  // its canvas layer
        int order = 0;             // draw order across all canvases (higher is on top)
    };
    // Every pointer target under a screen point, top-most first. Targets are enabled Graphics with
    // raycastTarget, active in the hierarchy, on enabled screen-space canvases, not under a canvas group
    // that stops raycasts, inside every RectMask above them.
    std::vector<Hit> RaycastAll(Vector2 screenPoint) const;
    // The top-most target's object, or null.
    SceneObject* Raycast(Vector2 screenPoint) const;
    // Whether the pointer (mouse by default) is over a pointer target, so that game input can ignore
    // presses meant for the interface.
    bool IsPointerOverUI(int pointerId = PointerEventData::kMouse) const;

    // --- pointer input ---------------------------------------------------------------------------
    void PointerMove(Vector2 position, int pointerId = PointerEventData::kMouse);
    void PointerDown(Vector2 position, int pointerId = PointerEventData::kMouse,
                     PointerButton button = PointerButton::Left);
    void PointerUp(Vector2 position, int pointerId = PointerEventData::kMouse);
    // A touch that the device cancelled: the press ends (up, end drag, exit) without click or drop.
    void PointerCancel(int pointerId);
    void Scroll(Vector2 position, Vector2 delta);
    // Conveniences for tests and bots.
    // Move, down and up at one point.
    void Click(Vector2 position, int pointerId = PointerEventData::kMouse);
    // Clicks the centre of the object's rectangle. Returns whether the top-most target there is the object
    // or one of its descendants (false, and nothing sent, when the object has no rectangle or is inactive;
    // false, after the click went to whatever covers it, when something else is on top).
    bool ClickObject(SceneObject* object);
    // Down at `from`, `steps` moves along the straight line to `to`, up at `to`.
    void DragPointer(Vector2 from, Vector2 to, int steps = 4, int pointerId = PointerEventData::kMouse);
    // The state of a pointer that has been seen (null otherwise).
    const PointerEventData* pointer(int pointerId = PointerEventData::kMouse) const;

    // --- selection and keyboard ------------------------------------------------------------------
    SceneObject* selected() const { return selected_.get(); }
    // Deselects the current selection (OnDeselect) and selects the object's Selectable (OnSelect), if any.
    void SetSelected(SceneObject* object);
    // The selected InputField when it has the keyboard focus.
    InputField* focusedInputField() const;
    // Keyboard text (UTF-8) into the focused input field; returns whether a field took it.
    bool TypeText(std::string_view utf8);
    bool Backspace();
    // Enter: ends editing of the focused field (onEndEdit) and drops the focus.
    bool Submit();

    // --- canvases --------------------------------------------------------------------------------
    // Enabled canvas layers (root canvases and override-sorting ones) in draw order.
    std::vector<Canvas*> canvases() const;

  private:
    friend class Canvas;
    struct PointerState {
        PointerEventData data;
        Ref<SceneObject> current, press, rawPress, drag;
        Ref<SceneObject> lastPress;             // press object of the previous press, for click counting
        std::vector<Ref<SceneObject>> hovered;  // the hit object and its ancestors
        bool pressed = false;
        double lastClickTime = -1;
    };
    PointerEventData Snapshot(PointerState& s) const;
    void UpdateHover(PointerState& s, SceneObject* hit);
    void ProcessDrag(PointerState& s);
    void Release(PointerState& s, bool cancelled);
    PointerState& State(int pointerId);

    World& world_;
    std::vector<Ref<Canvas>> canvases_;  // enabled canvases in enable order
    std::map<int, PointerState> pointers_;
    Ref<SceneObject> selected_;
};

}  // namespace ew
