#pragma once
// User-interface controls: buttons, toggles, sliders and input fields (included by UI.h).
// Controls take the pointer through the object's Graphic (Image or Text) and the EventSystem; they need
// a RectTransform and a raycast-target Graphic on the same object (or on a child, whose events bubble up).
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/UIEvents.h"

namespace ew {

// Base of the controls: interactable flag, hover/press state for the client's tinting, selection.
class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler {
  public:
    enum class State { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable = true;

    // Own flag, active and enabled, and every canvas group above allows interaction.
    bool IsInteractable() const;
    // What the client shows: Disabled when not interactable, else Pressed, Highlighted (pointer over),
    // Selected, Normal.
    State state() const;
    bool isPointerInside() const { return inside_; }
    bool isPointerDown() const { return down_; }
    bool isSelected() const;
    // Makes this the event system's selection.
    void Select();

    // Called by the event system when the selection changes to / away from this object.
    virtual void OnSelect() {}
    virtual void OnDeselect() {}

    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDisable() override;

  private:
    bool inside_ = false;
    bool down_ = false;
};

// Raises onClick when clicked with the left button while interactable.
class Button : public Selectable, public IPointerClickHandler {
  public:
    Event<> onClick;
    void OnPointerClick(const PointerEventData& e) override;
};

// An on/off switch: a click flips isOn.
class Toggle final : public Selectable, public IPointerClickHandler {
  public:
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the value changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    void OnPointerClick(const PointerEventData& e) override;

  private:
    bool isOn_ = false;
};

// A value between minValue and maxValue, set by pressing or dragging along the slider's rectangle.
class Slider final : public Selectable, public IInitializePotentialDragHandler, public IDragHandler {
  public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;  // values are rounded to whole numbers
    Direction direction = Direction::LeftToRight;
    Event<float> onValueChanged;

    // The value, clamped to the current range (and rounded when wholeNumbers).
    float value() const { return Constrain(value_); }
    // Sets the value (constrained); raises onValueChanged when it changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v) { value_ = Constrain(v); }
    // The value as a fraction of the range, 0..1.
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void OnPointerDown(const PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

  private:
    float Constrain(float v) const;
    void SetFromPointer(Vector2 screenPoint);
    float value_ = 0;
};

// A single-line text box. Pressing it (when interactable) gives it the keyboard focus; the event system's
// TypeText / Backspace / Submit then edit it. Losing the focus or Submit raises onEndEdit.
class InputField final : public Selectable {
  public:
    enum class ContentType {
        Standard,       // any printable text
        Password,       // any printable text, shown masked
        IntegerNumber,  // digits with an optional leading minus
    };

    std::string placeholder;  // shown (dimmed) while the text is empty
    // Maximum number of characters (Unicode code points); 0 means no limit.
    int characterLimit = 0;
    ContentType contentType = ContentType::Standard;
    char maskCharacter = '*';

    Event<const std::string&> onValueChanged;  // after every change of the text
    Event<const std::string&> onEndEdit;       // when editing ends (submit or focus lost)

    const std::string& text() const { return text_; }
    // Replaces the text (filtered by the content type, cut to the character limit); raises onValueChanged
    // when that changes it.
    void SetText(std::string_view utf8);
    void SetTextWithoutNotify(std::string_view utf8);
    // What the client draws in the box: the text, masked for passwords; empty while the text is empty
    // (the client shows the placeholder then).
    std::string displayText() const;

    bool isFocused() const { return focused_; }
    // Takes / drops the keyboard focus (dropping it raises onEndEdit).
    void ActivateInputField();
    void DeactivateInputField();

    // Keyboard editing (the event system routes to the focused field). Invalid UTF-8 and control
    // characters are dropped; characters past the limit or not allowed by the content type are ignored.
    // Return whether the text changed.
    bool AppendText(std::string_view utf8);
    bool Backspace();
    void Submit();

    void OnSelect() override;
    void OnDeselect() override;
    void OnPointerDown(const PointerEventData& e) override;  // also re-focuses a selected field
    void OnDisable() override;                               // drops the focus without raising onEndEdit

  private:
    std::string Filter(std::string_view utf8, std::string_view existing) const;
    std::string text_;
    bool focused_ = false;
};

}  // namespace ew
