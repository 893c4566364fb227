// Pointer routing, selection and keyboard focus of the user interface.
#include <algorithm>

#include "engine/UI.h"
#include "engine/World.h"

namespace ew {

namespace {

// Components of one object that implement a handler interface and may receive events now.
template <class I>
std::vector<I*> HandlersOn(SceneObject* o) {
    // The list is complete before any handler runs, so components added by a handler do not get
    // the same event.
    std::vector<I*> out;
    if (!o || o->destroying() || !o->activeInHierarchy()) return out;
    for (auto& c : o->components())
        if (!c->destroyed() && c->enabled())
            if (auto* h = dynamic_cast<I*>(c.get())) out.push_back(h);
    return out;
}

// The nearest object, from `o` up, that handles I.
template <class I>
SceneObject* HandlerObject(SceneObject* o) {
    // Objects whose handlers are all disabled are passed over, and the search goes on to their
    // parents.
    for (; o; o = o->parent())
        if (!HandlersOn<I>(o).empty()) return o;
    return nullptr;
}

// Sends an event to the handlers on `o` itself. Returns whether any handled it.
template <class I, class F>
bool Execute(SceneObject* o, F&& f) {
    auto handlers = HandlersOn<I>(o);
    for (I* h : handlers) f(h);
    return !handlers.empty();
}

// Sends an event to the nearest handler object from `o` up; returns that object.
template <class I, class F>
SceneObject* ExecuteHierarchy(SceneObject* o, F&& f) {
    SceneObject* target = HandlerObject<I>(o);
    if (target) Execute<I>(target, f);
    return target;
}

// A disabled canvas hides the canvases below it, even those that sort on their own.
bool AncestorCanvasesEnabled(const Canvas* c) {
    for (const SceneObject* p = c->gameObject()->parent(); p; p = p->parent())
        if (auto* pc = p->GetComponent<Canvas>(); pc && !pc->enabled()) return false;
    return true;
}

bool Contains(const std::vector<SceneObject*>& v, const SceneObject* o) {
    return std::find(v.begin(), v.end(), o) != v.end();
}

constexpr double kDoubleClickSeconds = 0.3;

}  // namespace

EventSystem::EventSystem(World& world) : world_(world) {}

EventSystem& EventSystem::Of(World& world) {
    return world.Service<EventSystem>();
}
EventSystem& EventSystem::Current() {
    return Of(World::Current());
}

// --- canvases --------------------------------------------------------------------------------------

void Canvas::OnEnable() {
    EventSystem::Of(world()).canvases_.push_back(Ref<Canvas>(this));
}

void Canvas::OnDisable() {
    // Looked up without creating it, as there may be no event system left to leave.
    auto* es = world().FindService<EventSystem>();
    if (!es) return;
    auto& v = es->canvases_;
    v.erase(
        std::remove_if(v.begin(), v.end(), [this](const Ref<Canvas>& r) { return !r || r.get() == this; }),
        v.end());
}

std::vector<Canvas*> EventSystem::canvases() const {
    std::vector<Canvas*> out;
    for (auto& r : canvases_) {
        Canvas* c = r.get();
        if (!c || !c->isActiveAndEnabled() || c->gameObject()->destroying()) continue;
        // Other nested canvases are drawn as part of the canvas above them and must not be listed
        // twice.
        if (!c->isRootCanvas() && !c->overrideSorting) continue;
        if (!AncestorCanvasesEnabled(c)) continue;
        out.push_back(c);
    }
    // Stable, so canvases with equal sortingOrder keep the order in which they were enabled, the
    // latest on top.
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// --- hits ------------------------------------------------------------------------------------------

std::vector<EventSystem::Hit> EventSystem::RaycastAll(Vector2 p) const {
    std::vector<Hit> hits;
    int order = 0;
    for (Canvas* c : canvases()) {
        // The point is in screen coordinates, which match the layout rects of overlay canvases
        // only.
        if (c->effectiveRenderMode() != Canvas::RenderMode::ScreenSpaceOverlay) continue;
        VisitCanvas(*c, [&](const UINode& n) {
            // The count runs on across canvases, so a higher number means nearer to the user. A
            // node adds at most one hit, so no two hits share a number.
            ++order;
            if (!n.hasRect || !n.blocksRaycasts || !n.rect.Contains(p)) return;
            if (n.clipped && !n.clip.Contains(p)) return;
            for (auto* g : n.object->GetComponents<Graphic>())
                if (g->enabled() && g->raycastTarget) {
                    hits.push_back({n.object, g, c, order});
                    return;
                }
        });
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.order > b.order; });
    return hits;
}

SceneObject* EventSystem::Raycast(Vector2 p) const {
    auto hits = RaycastAll(p);
    return hits.empty() ? nullptr : hits.front().object;
}

bool EventSystem::IsPointerOverUI(int pointerId) const {
    // Casts again at the last known position, so interface changes since the last pointer event
    // are taken into account.
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && Raycast(it->second.data.position) != nullptr;
}

const PointerEventData* EventSystem::pointer(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second.data;
}

// --- pointer routing -------------------------------------------------------------------------------

EventSystem::PointerState& EventSystem::State(int pointerId) {
    auto [it, inserted] = pointers_.try_emplace(pointerId);
    if (inserted) it->second.data.pointerId = pointerId;
    return it->second;
}

// Gives handlers a copy with plain pointers taken from the stored references at this moment. Their
// changes to it do not reach the pointer's state unless the caller copies them back, as
// PointerDown does for one flag.
PointerEventData EventSystem::Snapshot(PointerState& s) const {
    PointerEventData d = s.data;
    d.pointerCurrentRaycast = s.current.get();
    d.pointerEnter = s.current.get();
    d.pointerPress = s.press.get();
    d.rawPointerPress = s.rawPress.get();
    d.pointerDrag = s.drag.get();
    return d;
}

// Hover covers the hit object and all its ancestors, and only the difference is reported. Moving
// from a button to a label in the same panel sends exit to the button and enter to the label, but
// nothing to the panel. A null hit leaves everything.
void EventSystem::UpdateHover(PointerState& s, SceneObject* hit) {
    std::vector<SceneObject*> chain;
    for (SceneObject* o = hit; o; o = o->parent()) chain.push_back(o);
    std::vector<SceneObject*> old;
    for (auto& r : s.hovered)
        if (SceneObject* o = r.get()) old.push_back(o);
    // The new chain is stored before any handler is called, so the state is already up to date if
    // a handler looks at it.
    s.hovered.clear();
    for (SceneObject* o : chain) s.hovered.emplace_back(o);
    PointerEventData e = Snapshot(s);
    for (SceneObject* o : old)
        if (!Contains(chain, o)) Execute<IPointerExitHandler>(o, [&](auto* h) { h->OnPointerExit(e); });
    for (SceneObject* o : chain)
        if (!Contains(old, o)) Execute<IPointerEnterHandler>(o, [&](auto* h) { h->OnPointerEnter(e); });
}

void EventSystem::ProcessDrag(PointerState& s) {
    if (!s.pressed || !s.data.IsPointerMoving()) return;
    SceneObject* drag = s.drag.get();
    if (!drag) return;
    if (!s.data.dragging) {
        // Measured from the press position, not from the last move: with a threshold of 10, a
        // press at 100 starts no drag at 106 but does at 111.
        float moved = Vector2::Distance(s.data.position, s.data.pressPosition);
        if (!s.data.useDragThreshold || moved >= dragThreshold) {
            PointerEventData e = Snapshot(s);
            Execute<IBeginDragHandler>(drag, [&](auto* h) { h->OnBeginDrag(e); });
            s.data.dragging = true;
        }
    }
    if (!s.data.dragging) return;
    // When press and drag are the same object, the press lives on and a click stays possible.
    if (SceneObject* press = s.press.get(); press != drag) {
        // The press turned into a drag of another object (a list under a button): the press ends here.
        if (press) {
            PointerEventData e = Snapshot(s);
            Execute<IPointerUpHandler>(press, [&](auto* h) { h->OnPointerUp(e); });
        }
        s.data.eligibleForClick = false;
        s.press.reset();
        s.rawPress.reset();
    }
    // Taken anew because the block above may have ended the press. The move that begins a drag
    // also delivers the first OnDrag.
    PointerEventData e = Snapshot(s);
    Execute<IDragHandler>(drag, [&](auto* h) { h->OnDrag(e); });
}

void EventSystem::PointerMove(Vector2 position, int pointerId) {
    if (!enabled) return;
    bool seen = pointers_.count(pointerId) > 0;
    PointerState& s = State(pointerId);
    // The first event of a pointer has no earlier position, so it must not report a jump.
    s.data.delta = seen ? position - s.data.position : Vector2::zero();
    s.data.position = position;
    SceneObject* hit = Raycast(position);
    // Stored before the hover and drag events, whose snapshots read it. PointerDown, PointerUp and
    // Scroll also use this hit.
    s.current = hit;
    UpdateHover(s, hit);
    ProcessDrag(s);
}

void EventSystem::PointerDown(Vector2 position, int pointerId, PointerButton button) {
    if (!enabled) return;
    // Brings the position, hit and hover up to date before the press is handled.
    PointerMove(position, pointerId);
    PointerState& s = State(pointerId);
    if (s.pressed) Release(s, true);  // a second press without a release: end the first one quietly

    s.pressed = true;
    s.data.button = button;
    s.data.pressPosition = position;
    s.data.delta = Vector2::zero();
    s.data.dragging = false;
    s.data.eligibleForClick = true;
    s.data.useDragThreshold = true;
    SceneObject* hit = s.current.get();
    s.rawPress = hit;

    // Pressing outside the current selection deselects it (an input field loses the focus).
    SceneObject* selectable = HandlerObject<Selectable>(hit);
    // Done before OnPointerDown, so the old selection has ended its edit before the pressed
    // control selects itself. Pressing the selected control again keeps it selected.
    if (selectable != selected_.get()) SetSelected(nullptr);

    PointerEventData e = Snapshot(s);
    SceneObject* press = ExecuteHierarchy<IPointerDownHandler>(hit, [&](auto* h) { h->OnPointerDown(e); });
    // An object that handles only clicks still becomes the press target, or Release would have
    // nothing to compare the click with.
    if (!press) press = HandlerObject<IPointerClickHandler>(hit);

    double now = world_.time.unscaledTime;
    // Repeated presses on the same object count up while each gap stays under the limit. Presses
    // at 5.0, 5.2 and 5.4 count 1, 2 and 3; one at 5.9 starts again at 1.
    if (press && press == s.lastPress.get() && s.lastClickTime >= 0 &&
        now - s.lastClickTime < kDoubleClickSeconds)
        ++s.data.clickCount;
    else
        s.data.clickCount = 1;
    s.lastClickTime = now;
    s.press = press;

    // Searched separately from the press, so a button inside a draggable list can take the press
    // while the list takes the drag.
    s.drag = HandlerObject<IDragHandler>(hit);
    if (SceneObject* drag = s.drag.get()) {
        PointerEventData init = Snapshot(s);
        Execute<IInitializePotentialDragHandler>(drag, [&](auto* h) { h->OnInitializePotentialDrag(init); });
        // The handler worked on a copy, so its choice has to be carried back into the state.
        s.data.useDragThreshold = init.useDragThreshold;
    }
}

// Ends a press in a fixed order: pointer up, then click or drop, then end of drag. A cancelled
// press skips click and drop, but the other two are still sent so that handlers can reset
// themselves.
void EventSystem::Release(PointerState& s, bool cancelled) {
    SceneObject* hit = s.current.get();
    SceneObject* press = s.press.get();
    SceneObject* drag = s.drag.get();
    // Taken before the fields are cleared, so OnEndDrag still sees the pressed and dragged
    // objects.
    PointerEventData e = Snapshot(s);
    if (press) Execute<IPointerUpHandler>(press, [&](auto* h) { h->OnPointerUp(e); });
    if (!cancelled) {
        // The click target comes from what is under the pointer now, so letting go elsewhere gives
        // no click.
        SceneObject* clickTarget = HandlerObject<IPointerClickHandler>(hit);
        if (press && press == clickTarget && s.data.eligibleForClick)
            Execute<IPointerClickHandler>(press, [&](auto* h) { h->OnPointerClick(e); });
        else if (drag && s.data.dragging)
            ExecuteHierarchy<IDropHandler>(hit, [&](auto* h) { h->OnDrop(e); });
    }
    s.data.eligibleForClick = false;
    // Null if a drag took over the press, so the next press starts a new click count.
    s.lastPress = press;
    s.press.reset();
    s.rawPress.reset();
    // Needs the dragging flag, which is therefore cleared only afterwards.
    if (drag && s.data.dragging) Execute<IEndDragHandler>(drag, [&](auto* h) { h->OnEndDrag(e); });
    s.data.dragging = false;
    s.drag.reset();
    s.pressed = false;
}

void EventSystem::PointerUp(Vector2 position, int pointerId) {
    if (!enabled) return;
    // Delivers the last stretch of a drag and finds the object under the release point.
    PointerMove(position, pointerId);
    PointerState& s = State(pointerId);
    if (!s.pressed) return;
    Release(s, false);
    if (pointerId >= 0) {  // a lifted finger is over nothing
        // Sends the exit events while the state still exists; s is invalid after the erase.
        UpdateHover(s, nullptr);
        pointers_.erase(pointerId);
    }
}

void EventSystem::PointerCancel(int pointerId) {
    // Does not check enabled, so a pointer can be cleaned up while the system is switched off.
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    if (it->second.pressed) Release(it->second, true);
    UpdateHover(it->second, nullptr);
    pointers_.erase(pointerId);
}

void EventSystem::Scroll(Vector2 position, Vector2 delta) {
    if (!enabled) return;
    PointerMove(position, PointerEventData::kMouse);
    PointerState& s = State(PointerEventData::kMouse);
    s.data.scrollDelta = delta;
    PointerEventData e = Snapshot(s);
    ExecuteHierarchy<IScrollHandler>(s.current.get(), [&](auto* h) { h->OnScroll(e); });
    // Cleared so that later events of this pointer do not repeat the scroll.
    s.data.scrollDelta = Vector2::zero();
}

void EventSystem::Click(Vector2 position, int pointerId) {
    PointerDown(position, pointerId);
    PointerUp(position, pointerId);
}

// Clicks the centre of the object's rect. The click goes to whatever is on top there, and the
// result tells whether that was the object or one of its descendants.
bool EventSystem::ClickObject(SceneObject* object) {
    if (!object || object->destroying() || !object->activeInHierarchy()) return false;
    UINode n = ResolveUINode(object);
    if (!n.hasRect) return false;
    Vector2 centre = n.rect.center();
    // Asked before the click, whose handlers may change the tree.
    SceneObject* top = Raycast(centre);
    bool reached = top && top->transform().IsChildOf(&object->transform());
    Click(centre);
    return reached;
}

void EventSystem::DragPointer(Vector2 from, Vector2 to, int steps, int pointerId) {
    PointerDown(from, pointerId);
    // At least one step, so the move always reaches the end point: 0 to 100 in 4 steps visits 25,
    // 50, 75 and 100.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        PointerMove(Vector2::Lerp(from, to, static_cast<float>(i) / steps), pointerId);
    PointerUp(to, pointerId);
}

// --- selection and keyboard ------------------------------------------------------------------------

void EventSystem::SetSelected(SceneObject* object) {
    SceneObject* old = selected_.get();
    if (old == object) return;
    // Changed before the callbacks, so isSelected already gives the new answer inside them.
    selected_ = object;
    if (old)
        for (auto* s : old->GetComponents<Selectable>()) s->OnDeselect();
    // A listener of the deselection may have selected something else; then this object must not be
    // told it is selected.
    if (object && selected_.get() == object)
        for (auto* s : object->GetComponents<Selectable>()) s->OnSelect();
}

InputField* EventSystem::focusedInputField() const {
    SceneObject* sel = selected_.get();
    if (!sel) return nullptr;
    for (auto* f : sel->GetComponents<InputField>())
        if (f->isFocused() && f->isActiveAndEnabled()) return f;
    return nullptr;
}

// Returns whether a field took the input, which is true even if the filter refused every
// character.
bool EventSystem::TypeText(std::string_view utf8) {
    InputField* f = enabled ? focusedInputField() : nullptr;
    if (!f || !f->IsInteractable()) return false;
    f->AppendText(utf8);
    return true;
}

bool EventSystem::Backspace() {
    InputField* f = enabled ? focusedInputField() : nullptr;
    if (!f || !f->IsInteractable()) return false;
    f->Backspace();
    return true;
}

bool EventSystem::Submit() {
    InputField* f = enabled ? focusedInputField() : nullptr;
    // No check for interactable here, so a field that was locked during editing can still end its
    // edit.
    if (!f) return false;
    f->Submit();
    return true;
}

}  // namespace ew
