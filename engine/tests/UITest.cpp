/*
 * Tests the interface layer from layout through pointer routing to the controls. The tests build
 * canvases and boxes in a World, send input through its EventSystem at screen points and compare
 * the outcome with expected rectangles, object names, event logs or values. Recorder and DragOnly
 * write what they receive into the scene's log, so the order across objects is checked too. The
 * routing, sequence and button tables build a fresh scene for each case, so that hover or changed
 * objects cannot spoil the next one. Coordinates start at the bottom left of a 1280 × 720 screen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Screen.h"
#include "engine/UI.h"
#include "engine/World.h"

using namespace ew;

namespace {

// Records every pointer event it receives as "<object>:<Event>".
class Recorder : public Component,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler {
  public:
    explicit Recorder(std::vector<std::string>* log) : log_(log) {}
    void OnPointerEnter(const PointerEventData&) override { Add("Enter"); }
    void OnPointerExit(const PointerEventData&) override { Add("Exit"); }
    void OnPointerDown(const PointerEventData&) override { Add("Down"); }
    void OnPointerUp(const PointerEventData&) override { Add("Up"); }
    // dragging is still set when the click arrives after a drag, which lets the log tell the two
    // kinds of click apart.
    void OnPointerClick(const PointerEventData& e) override { Add(e.dragging ? "ClickAfterDrag" : "Click"); }
    void OnBeginDrag(const PointerEventData&) override { Add("BeginDrag"); }
    void OnDrag(const PointerEventData&) override { Add("Drag"); }
    void OnEndDrag(const PointerEventData&) override { Add("EndDrag"); }
    void OnDrop(const PointerEventData& e) override {
        // pointerDrag is the object being dragged, not the one receiving the drop; the "?" covers
        // a null pointer so that the log can still be written.
        Add("Drop<" + (e.pointerDrag ? e.pointerDrag->name : std::string("?")) + ">");
    }

  private:
    void Add(const std::string& what) { log_->push_back(gameObject()->name + ":" + what); }
    std::vector<std::string>* log_;
};

// A component that only takes drags (a scrolling list).
class DragOnly : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
  public:
    explicit DragOnly(std::vector<std::string>* log) : log_(log) {}
    void OnBeginDrag(const PointerEventData&) override { log_->push_back(gameObject()->name + ":BeginDrag"); }
    // Moves are left out of the log, so the expected list does not depend on how many there were.
    void OnDrag(const PointerEventData&) override {}
    void OnEndDrag(const PointerEventData&) override { log_->push_back(gameObject()->name + ":EndDrag"); }

  private:
    std::vector<std::string>* log_;
};

// A world with helpers for building interfaces.
struct UIScene {
    SceneObject* MakeCanvas(const std::string& name, int order = 0) {
        auto* o = w.CreateObject(name);
        o->AddComponent<Canvas>()->sortingOrder = order;
        return o;
    }
    // A raycast-target image at a rectangle given by its centre-anchored position and size.
    SceneObject* Box(const std::string& name, SceneObject* parent, Vector2 pos, Vector2 size) {
        auto* o = CreateUIObject(w, name, parent);
        // Both anchors and the pivot sit at the middle, so pos is the offset from the parent's
        // centre to the box's centre: {260, 0} with size {200, 100} on a canvas covers x from 800
        // to 1000.
        o->GetComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
        o->AddComponent<Image>();
        return o;
    }
    EventSystem& es() { return EventSystem::Of(w); }
    std::string TopAt(Vector2 p) {
        SceneObject* o = es().Raycast(p);
        return o ? o->name : "none";
    }

    World w;
    std::vector<std::string> log;
    // The middle of the 1280 × 720 screen, where a box at {0, 0} on a canvas lies.
    const Vector2 centre{640, 360};
};

class UITest : public ::testing::Test, public UIScene {};

void ExpectRect(const Rect& r, const Rect& want) {
    EXPECT_NEAR(r.x, want.x, 1e-3f);
    EXPECT_NEAR(r.y, want.y, 1e-3f);
    EXPECT_NEAR(r.width, want.width, 1e-3f);
    EXPECT_NEAR(r.height, want.height, 1e-3f);
}

}  // namespace

// --- layout ----------------------------------------------------------------------------------------

TEST_F(UITest, AnchorsPivotAndOffsetsPlaceTheRectangleOnTheScreen) {
    struct Case {
        const char* what;
        Vector2 anchorMin, anchorMax, pivot, pos, sizeDelta;
        Rect want;
    };
    // The size is the distance between the anchors plus sizeDelta, and pos moves the pivot away
    // from the anchors. For the bottom bar the anchors span 1280, so -100 gives a width of 1180,
    // centred at x = 640 and so starting at 50; the pivot on its bottom edge puts y at 10. For the
    // top-right corner the pivot lands at (1275, 715), and taking off 100 × 40 gives (1175, 675).
    const Case cases[] = {
        {"centred, offset",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {10, 20},
         {100, 50},
         {600, 355, 100, 50}},
        {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {10, 20, 1260, 680}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {100, 40}, {1175, 675, 100, 40}},
        {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-100, 60}, {50, 10, 1180, 60}},
        {"pivot at left edge",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0.5f},
         {0, 0},
         {100, 100},
         {640, 310, 100, 100}},
    };
    auto* canvas = MakeCanvas("ui");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* rt = CreateUIObject(w, c.what, canvas)->GetComponent<RectTransform>();
        rt->Set(c.anchorMin, c.anchorMax, c.pivot, c.pos, c.sizeDelta);
        ExpectRect(rt->GetWorldRect(), c.want);
        EXPECT_TRUE(rt->ContainsScreenPoint(c.want.center()));
    }
}

TEST_F(UITest, ChildrenFollowParentRectScaleAndCanvasScaling) {
    auto* canvas = MakeCanvas("ui");
    auto* panel = CreateUIObject(w, "panel", canvas);
    panel->GetComponent<RectTransform>()->Set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    auto* bar = CreateUIObject(w, "bar", panel)->GetComponent<RectTransform>();
    bar->Set({0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-20, 30});  // a strip along the panel's top
    // 10 is cut from each side, and the pivot on the top edge hangs the bar 10 below the panel's
    // top at 460: 460 - 10 - 30 = 420.
    ExpectRect(bar->GetWorldRect(), {450, 260 + 200 - 10 - 30, 380, 30});

    // Scaling the panel about its pivot scales the child's offsets with it.
    panel->transform().localScale = {2, 2, 1};
    ExpectRect(panel->GetComponent<RectTransform>()->GetWorldRect(), {240, 160, 800, 400});
    // The gap of 10 becomes 20 and the height of 30 becomes 60, so y is 560 - 20 - 60 = 480.
    ExpectRect(bar->GetWorldRect(), {240 + 20, 160 + 400 - 20 - 60, 760, 60});

    // A canvas made for 640 × 360 doubles everything on the 1280 × 720 screen; resizing the screen follows.
    panel->transform().localScale = {1, 1, 1};
    canvas->GetComponent<Canvas>()->referenceResolution = {640, 360};
    ExpectRect(panel->GetComponent<RectTransform>()->GetWorldRect(), {240, 160, 800, 400});
    // The screen now equals the reference size, so the factor drops from 2 to 1 without touching
    // the panel.
    Screen::Of(w).SetSize(640, 360);
    ExpectRect(panel->GetComponent<RectTransform>()->GetWorldRect(), {120, 80, 400, 200});
    EXPECT_NEAR(panel->GetComponent<RectTransform>()->size().x, 400, 1e-3f);
}

TEST_F(UITest, SetWorldPivotPutsTheElementUnderAScreenPoint) {
    auto* canvas = MakeCanvas("ui");
    canvas->GetComponent<Canvas>()->constantScaleFactor = 2;
    auto* panel = Box("panel", canvas, {100, 0}, {100, 100});
    auto* icon = CreateUIObject(w, "icon", panel)->GetComponent<RectTransform>();
    icon->sizeDelta = {10, 10};
    icon->SetWorldPivot({37, 91});
    Vector2 p = icon->GetWorldPivot();
    EXPECT_NEAR(p.x, 37, 1e-3f);
    EXPECT_NEAR(p.y, 91, 1e-3f);
    // The canvas factor of 2 makes the 10 × 10 icon 20 × 20 on screen, centred on (37, 91). The
    // point lies outside the panel, which does not limit it.
    ExpectRect(icon->GetWorldRect(), {27, 81, 20, 20});
}

// --- hits and routing order ------------------------------------------------------------------------

TEST_F(UITest, TheTopMostEligibleTargetTakesThePointer) {
    struct Case {
        const char* what;
        std::function<void(UIScene&)> change;
        const char* top;
    };
    auto find = [](UIScene& t, const char* name) { return t.w.Find(name); };
    const Case cases[] = {
        {"the child of the later sibling", [](UIScene&) {}, "child"},
        {"a higher canvas sort order wins over creation order",
         [](UIScene& t) { t.w.Find("overlayCanvas")->GetComponent<Canvas>()->sortingOrder = 5; }, "overlay"},
        {"an inactive child is skipped", [=](UIScene& t) { find(t, "child")->SetActive(false); }, "front"},
        {"a graphic that is not a raycast target is skipped",
         [=](UIScene& t) { find(t, "child")->GetComponent<Image>()->raycastTarget = false; }, "front"},
        {"a disabled graphic is skipped",
         [=](UIScene& t) { find(t, "child")->GetComponent<Image>()->SetEnabled(false); }, "front"},
        {"a canvas group that does not block raycasts lets the pointer through its subtree",
         [=](UIScene& t) { find(t, "front")->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, "back"},
        {"a group ignoring its parents blocks again",
         [=](UIScene& t) {
             // With this group alone, front and its subtree would be passed over and "back" would
             // be hit; the child's own group cuts the inherited setting off and blocks by default.
             find(t, "front")->AddComponent<CanvasGroup>()->blocksRaycasts = false;
             auto* g = find(t, "child")->AddComponent<CanvasGroup>();
             g->ignoreParentGroups = true;
         },
         "child"},
        {"sibling order decides: front moved behind back",
         [=](UIScene& t) { find(t, "front")->transform().SetAsFirstSibling(); }, "back"},
        {"a disabled canvas is not hit",
         [=](UIScene& t) { t.w.Find("mainCanvas")->GetComponent<Canvas>()->SetEnabled(false); }, "overlay"},
        {"a mask clips what lies outside it",
         [=](UIScene& t) {
             auto* front = find(t, "front");
             front->AddComponent<RectMask>();
             // Front now covers x from 690 to 990, while the child is moved back to 640 and so
             // lies outside the mask. Neither can be hit at the centre, which leaves back.
             front->GetComponent<RectTransform>()->anchoredPosition = {200, 0};  // child stays at the centre
             find(t, "child")->GetComponent<RectTransform>()->anchoredPosition = {-200, 0};
         },
         "back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene t;
        // "overlay" sits on a canvas created first with the same order: it draws first, so it is below.
        auto* overlayCanvas = t.MakeCanvas("overlayCanvas");
        t.Box("overlay", overlayCanvas, {0, 0}, {100, 100});
        auto* main = t.MakeCanvas("mainCanvas");
        t.Box("back", main, {0, 0}, {1000, 600});
        auto* front = t.Box("front", main, {0, 0}, {300, 300});
        t.Box("child", front, {0, 0}, {50, 50});
        c.change(t);
        EXPECT_EQ(t.TopAt(t.centre), c.top);
    }
}

// --- pointer events --------------------------------------------------------------------------------

TEST_F(UITest, ClickAndDragSequences) {
    struct Case {
        const char* what;
        std::function<void(EventSystem&)> input;
        std::vector<std::string> want;
    };
    // The target covers x from 540 to 740 and the drop zone 800 to 1000, both around y = 360.
    // nearby is about 5 pixels from in and stays a click; inFar is 50 away but still on the
    // target; out is the middle of the drop zone.
    const Vector2 in{640, 360}, nearby{645, 362}, inFar{690, 360}, out{900, 360};
    // The order within a release is Up, then a click or a drop, then EndDrag. A click needs the
    // release to be on the pressed object, even if the pointer left it in between, and then no
    // Drop is sent although Recorder could take one. A plain click ends without Exit as the
    // pointer is still there, while a lifted touch is gone and so leaves the element.
    const Case cases[] = {
        {"a click",
         [=](EventSystem& e) { e.Click(in); },
         {"target:Enter", "target:Down", "target:Up", "target:Click"}},
        {"a wobble under the drag threshold is still a click",
         [=](EventSystem& e) {
             e.PointerDown(in);
             e.PointerMove(nearby);
             e.PointerUp(nearby);
         },
         {"target:Enter", "target:Down", "target:Up", "target:Click"}},
        {"a drag that ends on the same object drags and still clicks",
         [=](EventSystem& e) { e.DragPointer(in, inFar, 2); },
         {"target:Enter", "target:Down", "target:BeginDrag", "target:Drag", "target:Drag", "target:Up",
          "target:ClickAfterDrag", "target:EndDrag"}},
        {"a drag that leaves exits, does not click, and drops on what lies under the release",
         [=](EventSystem& e) { e.DragPointer(in, out, 1); },
         {"target:Enter", "target:Down", "target:Exit", "dropZone:Enter", "target:BeginDrag", "target:Drag",
          "target:Up", "dropZone:Drop<target>", "target:EndDrag"}},
        {"a press that slides off and back on drags, then clicks",
         [=](EventSystem& e) {
             // Going out already starts the drag, and coming back does not undo it: the second
             // move is one more Drag and the final click is marked as following a drag.
             e.PointerDown(in);
             e.PointerMove(out);
             e.PointerMove(in);
             e.PointerUp(in);
         },
         {"target:Enter", "target:Down", "target:Exit", "dropZone:Enter", "target:BeginDrag", "target:Drag",
          "dropZone:Exit", "target:Enter", "target:Drag", "target:Up", "target:ClickAfterDrag",
          "target:EndDrag"}},
        {"a cancelled touch ends the press without a click",
         [=](EventSystem& e) {
             e.PointerDown(in, 3);
             e.PointerCancel(3);
         },
         {"target:Enter", "target:Down", "target:Up", "target:Exit"}},
        {"a lifted touch leaves the element",
         [=](EventSystem& e) { e.Click(in, 0); },
         {"target:Enter", "target:Down", "target:Up", "target:Click", "target:Exit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene t;
        auto* canvas = t.MakeCanvas("ui");
        t.Box("target", canvas, {0, 0}, {200, 100})->AddComponent<Recorder>(&t.log);
        t.Box("dropZone", canvas, {260, 0}, {200, 100})->AddComponent<Recorder>(&t.log);
        c.input(t.es());
        EXPECT_EQ(t.log, c.want);
    }
}

TEST_F(UITest, EventsBubbleToTheNearestHandlingParent) {
    auto* canvas = MakeCanvas("ui");
    auto* card = Box("card", canvas, {0, 0}, {300, 300});
    card->AddComponent<Recorder>(&log);
    auto* label = Box("label", card, {0, 0}, {100, 40});  // no handlers of its own
    es().Click(centre);
    // Enter and exit go to every object the pointer is over; the rest bubble from the label to the card.
    EXPECT_EQ(log, (std::vector<std::string>{"card:Enter", "card:Down", "card:Up", "card:Click"}));

    // A button inside the card takes the click; the card hears nothing more.
    log.clear();
    int clicks = 0;
    label->AddComponent<Button>()->onClick.Add([&] { ++clicks; });
    // One pixel further, still on the label. The pointer never left the card, so no second Enter
    // is logged, and the Button now stops the press and click from bubbling.
    es().Click(centre + Vector2(1, 0));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(log.empty());

    // Leaving both sends one exit to the card when the pointer is no longer over its subtree.
    es().PointerMove({10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"card:Exit"}));
}

TEST_F(UITest, DraggingAListUnderAButtonCancelsTheButtonsClick) {
    auto* canvas = MakeCanvas("ui");
    auto* list = Box("list", canvas, {0, 0}, {400, 400});
    list->AddComponent<DragOnly>(&log);
    int clicks = 0;
    auto* button = Box("button", list, {0, 0}, {100, 100})->AddComponent<Button>();
    button->onClick.Add([&] { ++clicks; });
    es().PointerDown(centre);
    EXPECT_EQ(button->state(), Selectable::State::Pressed);
    // 30 pixels up is still on the button, so the press ends because of the drag and not because
    // the pointer left. The list gets the drag as the nearest parent that handles one.
    es().PointerMove(centre + Vector2(0, 30));
    EXPECT_EQ(button->state(), Selectable::State::Selected);  // the press ended when the drag began
    // Released over the button again, yet no click follows. In the sequences above the target
    // clicked after a drag because the same object took both the drag and the press.
    es().PointerUp(centre);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"list:BeginDrag", "list:EndDrag"}));
}

TEST_F(UITest, ButtonsClickOnlyWhenInteractable) {
    struct Case {
        const char* what;
        std::function<void(SceneObject* button, SceneObject* panel)> change;
        int clicks;
    };
    const Case cases[] = {
        {"interactable", [](SceneObject*, SceneObject*) {}, 1},
        {"not interactable",
         [](SceneObject* b, SceneObject*) { b->GetComponent<Button>()->interactable = false; }, 0},
        {"disabled button",
         [](SceneObject* b, SceneObject*) { b->GetComponent<Button>()->SetEnabled(false); }, 0},
        {"group above not interactable",
         [](SceneObject*, SceneObject* p) { p->AddComponent<CanvasGroup>()->interactable = false; }, 0},
        {"disabled group counts for nothing",
         [](SceneObject*, SceneObject* p) {
             // The group is switched off after setting interactable, so its setting must be
             // ignored, unlike that of the enabled group in the case before.
             auto* g = p->AddComponent<CanvasGroup>();
             g->interactable = false;
             g->SetEnabled(false);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIScene t;
        auto* panel = t.Box("panel", t.MakeCanvas("ui"), {0, 0}, {500, 500});
        auto* b = t.Box("button", panel, {0, 0}, {100, 50});
        int clicks = 0;
        b->AddComponent<Button>()->onClick.Add([&] { ++clicks; });
        c.change(b, panel);
        // True even when the button does not react: the return value tells that the pointer
        // reached the object, and the click count tells whether the button acted on it.
        EXPECT_TRUE(t.es().ClickObject(b));
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(UITest, ClickObjectReportsWhenSomethingElseCoversTheTarget) {
    auto* canvas = MakeCanvas("ui");
    int under = 0, over = 0;
    auto* b = Box("button", canvas, {0, 0}, {100, 50});
    b->AddComponent<Button>()->onClick.Add([&] { ++under; });
    Box("popup", canvas, {0, 0}, {300, 300})->AddComponent<Button>()->onClick.Add([&] { ++over; });
    // A real click is still sent at that point, which is why the popup counts one.
    EXPECT_FALSE(es().ClickObject(b));
    EXPECT_EQ(under, 0);
    EXPECT_EQ(over, 1);
    b->SetActive(false);
    // An inactive target gets no click at all: the popup is still there, and its count stays at 1.
    EXPECT_FALSE(es().ClickObject(b));
    EXPECT_EQ(over, 1);
}

TEST_F(UITest, HandlersMayDestroyOrHideObjectsMidSequence) {
    auto* canvas = MakeCanvas("ui");
    auto* b = Box("button", canvas, {0, 0}, {100, 50});
    // Destroys the clicked object while its own click is being handled. Removal waits for the end
    // of the frame, hence the Advance before looking for it.
    b->AddComponent<Button>()->onClick.Add([&] { w.Destroy(b); });
    es().Click(centre);
    w.Advance(0.02);
    EXPECT_EQ(w.Find("button"), nullptr);
    // The event system last hovered and pressed the button, which no longer exists, so this input
    // has to work without it.
    es().Click(centre);  // nothing there any more
    es().PointerMove({0, 0});
    EXPECT_EQ(es().Raycast(centre), nullptr);
}

// --- controls --------------------------------------------------------------------------------------

TEST_F(UITest, InputFieldFocusTypingAndEndEdit) {
    auto* canvas = MakeCanvas("ui");
    auto* fieldObj = Box("name", canvas, {0, 100}, {300, 40});
    auto* field = fieldObj->AddComponent<InputField>();
    field->characterLimit = 4;
    std::vector<std::string> changes, ends;
    field->onValueChanged.Add([&](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.Add([&](const std::string& s) { ends.push_back(s); });
    Box("elsewhere", canvas, {0, -200}, {100, 100});

    EXPECT_FALSE(es().TypeText("x"));  // nothing focused yet
    es().ClickObject(fieldObj);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(es().focusedInputField(), field);
    es().TypeText("Привет");  // limited to four characters, not bytes
    // Each letter takes two bytes in UTF-8, so a limit counted in bytes would have kept two of
    // them, not four.
    EXPECT_EQ(field->text(), "Прив");
    es().TypeText("!");  // at the limit: no change, no event
    es().Backspace();
    EXPECT_EQ(field->text(), "При");
    // The "!" left no entry: a change is reported when the text changes, not when a key arrives.
    EXPECT_EQ(changes, (std::vector<std::string>{"Прив", "При"}));

    es().Submit();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"При"}));
    EXPECT_FALSE(es().TypeText("a"));

    // Clicking the field again focuses it again; clicking elsewhere ends the edit.
    es().ClickObject(fieldObj);
    es().TypeText("a");
    // The click elsewhere takes the focus away and ends the edit; the text is what the field kept
    // from before plus the "a".
    es().ClickObject(w.Find("elsewhere"));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"При", "Приa"}));

    // A field that is not interactable does not take the focus.
    field->interactable = false;
    es().ClickObject(fieldObj);
    EXPECT_FALSE(field->isFocused());
}

TEST(InputFieldText, FilteringByContentTypeAndLimit) {
    struct Case {
        InputField::ContentType type;
        int limit;
        std::string typed;
        std::string text, shown;
    };
    using CT = InputField::ContentType;
    // A limit of 0 means no limit. A broken sequence costs its own bytes alone, so the "(" after
    // one is kept. The password keeps its text and shows one star for each character, six here
    // although the letters take twelve bytes. For integers a minus counts at the start alone, so
    // the second one in "-12a3-4" is dropped along with the letter.
    const Case cases[] = {
        {CT::Standard, 0, "Room 1", "Room 1", "Room 1"},
        {CT::Standard, 3, "abcdef", "abc", "abc"},
        {CT::Standard, 0, "a\nb\tc\x7f", "abc", "abc"},          // control characters are dropped
        {CT::Standard, 0, "ok\xff\xc3(\xe2\x82", "ok(", "ok("},  // invalid UTF-8 is dropped
        {CT::Standard, 0, "\xc0\xaf", "", ""},                   // overlong form
        {CT::Password, 0, "пароль", "пароль", "******"},
        {CT::IntegerNumber, 0, "-12a3-4", "-1234", "-1234"},
        {CT::IntegerNumber, 2, "987", "98", "98"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        World w;
        auto* f = w.CreateObject("f")->AddComponent<InputField>();
        f->contentType = c.type;
        f->characterLimit = c.limit;
        f->AppendText(c.typed);
        EXPECT_EQ(f->text(), c.text);
        EXPECT_EQ(f->displayText(), c.shown);
        // Replaces what AppendText left, so the same result is expected and not the text twice.
        f->SetText(c.typed);  // programmatic text obeys the same rules
        EXPECT_EQ(f->text(), c.text);
    }
}

TEST_F(UITest, SliderFollowsThePointerAndNotifiesChanges) {
    auto* canvas = MakeCanvas("ui");
    auto* obj = Box("volume", canvas, {0, 0}, {200, 20});  // x from 540 to 740
    auto* slider = obj->AddComponent<Slider>();
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    std::vector<float> values;
    slider->onValueChanged.Add([&](float v) { values.push_back(v); });

    es().PointerDown({540 + 150, 360});  // 75 % → 7.5 → 8 (halves to even)
    es().PointerMove({540 + 20, 360});   // drags start at once on a slider: 10 % → 1
    es().PointerMove({540 + 22, 360});   // still 1: no event
    es().PointerMove({900, 360});        // past the end: clamped to 10
    es().PointerUp({900, 360});
    // Four positions give three events, because 11 % rounds to 1 again.
    EXPECT_EQ(values, (std::vector<float>{8, 1, 10}));

    slider->SetValue(42);
    EXPECT_EQ(slider->value(), 10);
    slider->maxValue = 5;  // the value follows the range
    // Lowering maxValue needs no SetValue call: 10 becomes 5, the new end, and the normalized
    // value is 1.
    EXPECT_EQ(slider->value(), 5);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
}

TEST_F(UITest, ToggleFlipsOnClick) {
    auto* obj = Box("sound", MakeCanvas("ui"), {0, 0}, {50, 50});
    auto* toggle = obj->AddComponent<Toggle>();
    std::vector<bool> seen;
    toggle->onValueChanged.Add([&](bool on) { seen.push_back(on); });
    es().ClickObject(obj);
    es().ClickObject(obj);
    // Two clicks have turned it on and off again, so this is a real change that reports nothing.
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(toggle->isOn());
}

TEST(UIGraphics, RichTextTagsAreStrippedFromPlainText) {
    struct Case {
        std::string in, plain;
    };
    // Known tags go and the text around them stays as it is, so removing the sprite leaves both of
    // its neighbouring spaces. A "<" that starts no known, closed tag is ordinary text.
    const Case cases[] = {
        {"<b>Room</b> <sprite index=12> 2/4", "Room  2/4"},
        {"<color=#ff0000>hot</color> <size=20>big</size>", "hot big"},
        {"a < b and <unknown> stays", "a < b and <unknown> stays"},
        {"unterminated <b", "unterminated <b"},
    };
    for (const auto& c : cases) {
        Text t;
        t.text = c.in;
        EXPECT_EQ(t.PlainText(), c.plain) << c.in;
    }
    Image img;
    img.SetFillAmount(1.5f);
    EXPECT_EQ(img.fillAmount(), 1);
    img.SetFillAmount(-2);
    EXPECT_EQ(img.fillAmount(), 0);
}

TEST_F(UITest, CanvasTraversalGivesDrawOrderInheritedAlphaAndLayers) {
    auto* ui = MakeCanvas("ui", 3);
    auto* a = Box("a", ui, {0, 0}, {10, 10});
    a->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* a1 = Box("a1", a, {0, 0}, {10, 10});
    a1->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* b = Box("b", ui, {0, 0}, {10, 10});
    auto* popup = Box("popup", b, {0, 0}, {10, 10});  // its own layer, drawn below "ui"
    auto* popupCanvas = popup->AddComponent<Canvas>();
    popupCanvas->overrideSorting = true;
    popupCanvas->sortingOrder = -1;
    Box("inPopup", popup, {0, 0}, {10, 10});
    auto* hidden = Box("hidden", b, {0, 0}, {10, 10});
    // A disabled nested canvas takes its whole subtree out: neither hidden nor inHidden is visited
    // or hit.
    hidden->AddComponent<Canvas>()->SetEnabled(false);
    Box("inHidden", hidden, {0, 0}, {10, 10});

    std::vector<std::string> order;
    float a1Alpha = 0;
    VisitCanvas(*ui->GetComponent<Canvas>(), [&](const UINode& n) {
        order.push_back(n.object->name);
        if (n.object == a1) a1Alpha = n.alpha;
    });
    // Parents come before children, and siblings follow their order. popup and inPopup are missing
    // because their canvas is a layer of its own.
    EXPECT_EQ(order, (std::vector<std::string>{"ui", "a", "a1", "b"}));
    // 0.5 from a times 0.5 from a1.
    EXPECT_FLOAT_EQ(a1Alpha, 0.25f);
    // Sorted from the lowest order up, -1 before 3, so the last one is on top.
    EXPECT_EQ(es().canvases(), (std::vector<Canvas*>{popupCanvas, ui->GetComponent<Canvas>()}));
    EXPECT_EQ(TopAt(centre), "b");  // the popup layer is below the main canvas

    ui->GetComponent<Canvas>()->SetEnabled(false);  // a disabled parent canvas hides nested layers too
    EXPECT_TRUE(es().canvases().empty());
}
