// Buttons, toggles, sliders and input fields.
#include <cmath>

#include "engine/UI.h"
#include "engine/World.h"

namespace ew {

// --- Selectable ------------------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    // Climbs through the parents' groups; one that is not interactable blocks everything below it.
    // A group with ignoreParentGroups ends the climb, but only after the other groups on the same
    // object have been asked.
    for (const SceneObject* o = gameObject(); o; o = o->parent()) {
        bool stop = false;
        for (auto* g : o->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!g->interactable) return false;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return true;
}

bool Selectable::isSelected() const {
    // The event system may not exist yet, in which case nothing is selected.
    auto* es = world().FindService<EventSystem>();
    return es && es->selected() == gameObject();
}

// The order of the tests is the priority: a pressed control that is also selected and hovered
// shows as Pressed.
Selectable::State Selectable::state() const {
    if (!IsInteractable()) return State::Disabled;
    if (down_) return State::Pressed;
    if (isSelected()) return State::Selected;
    if (inside_) return State::Highlighted;
    return State::Normal;
}

void Selectable::Select() {
    EventSystem::Of(world()).SetSelected(gameObject());
}

void Selectable::OnPointerEnter(const PointerEventData&) {
    inside_ = true;
}
void Selectable::OnPointerExit(const PointerEventData&) {
    inside_ = false;
}

void Selectable::OnPointerDown(const PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    if (IsInteractable()) Select();
    down_ = true;
}

void Selectable::OnPointerUp(const PointerEventData& e) {
    if (e.button == PointerButton::Left) down_ = false;
}

// A disabled component gets no exit or release events, so the flags would otherwise still be set
// when it is enabled again.
void Selectable::OnDisable() {
    inside_ = false;
    down_ = false;
}

// --- Button and Toggle -----------------------------------------------------------------------------

void Button::OnPointerClick(const PointerEventData& e) {
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    onClick.Invoke();
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    // Stored before the listeners run, so they read the new state, and one that sets the same
    // value again stops at the check above.
    isOn_ = on;
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEventData& e) {
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

// --- Slider ----------------------------------------------------------------------------------------

float Slider::Constrain(float v) const {
    // The bounds may be given in reverse, so they are put in order for the clamp. NaN becomes the
    // lower bound.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers) v = static_cast<float>(Mathf::RoundToInt(v));
    return v;
}

void Slider::SetValue(float v) {
    float before = value();
    value_ = Constrain(v);
    if (value_ != before) onValueChanged.Invoke(value_);
}

// Also works for reversed bounds: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75. Equal
// bounds would divide by zero and give 0 instead.
float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    return Mathf::Clamp01((value() - minValue) / (maxValue - minValue));
}

void Slider::SetNormalizedValue(float t) {
    SetValue(Mathf::LerpUnclamped(minValue, maxValue, Mathf::Clamp01(t)));
}

// Maps the pointer's place along the slider's axis to a value. At x = 150 on a rect from 100 with
// width 200, t is 0.25; right to left turns it into 0.75, which is 7.5 for a range of 0 to 10.
void Slider::SetFromPointer(Vector2 p) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    Rect r = rt->GetWorldRect();
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    float extent = horizontal ? r.width : r.height;
    if (extent <= 0) return;
    float t = Mathf::Clamp01(horizontal ? (p.x - r.x) / extent : (p.y - r.y) / extent);
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button == PointerButton::Left && IsInteractable()) SetFromPointer(e.position);
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) {
    // PointerDown copies this flag back from the event, so the first movement already drags the
    // handle.
    e.useDragThreshold = false;
}

void Slider::OnDrag(const PointerEventData& e) {
    if (e.button == PointerButton::Left && IsInteractable()) SetFromPointer(e.position);
}

// --- InputField ------------------------------------------------------------------------------------

namespace {

// Decodes one UTF-8 code point at s[i]; returns its length in bytes, or 0 for an invalid sequence
// (overlong forms, surrogates and values past U+10FFFF are invalid).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    // The caller must pass i within s, and may use cp only if the result is not 0.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // The lead byte gives the length and the top bits, and min is the smallest value that
        // needs this length. C3 A9 yields 3, then 3 * 64 + 0x29 = 0xE9.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // C0 80 decodes to 0, which is below its minimum of 0x80, so this overlong form is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Counts the bytes that are not continuation bytes, which equals the number of code points in
// valid UTF-8.
size_t CountCodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Includes line breaks and tabs, so Filter removes them from every input.
bool IsControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

}  // namespace

// Returns the part of the input that may follow the existing text. For an integer field, "-1-2a3"
// after an empty text gives "-123", and with a characterLimit of 3 it gives "-12".
std::string InputField::Filter(std::string_view in, std::string_view existing) const {
    std::string out;
    size_t count = CountCodePoints(existing);
    size_t i = 0;
    while (i < in.size()) {
        char32_t cp;
        size_t len = DecodeUtf8(in, i, cp);
        if (len == 0) {  // skip the bad byte and resynchronise on the next one
            ++i;
            continue;
        }
        std::string_view bytes = in.substr(i, len);
        i += len;
        if (IsControl(cp)) continue;
        if (contentType == ContentType::IntegerNumber) {
            bool digit = cp >= '0' && cp <= '9';
            // A minus is accepted just once, as the first character of the whole text.
            bool leadingMinus = cp == '-' && existing.empty() && out.empty();
            if (!digit && !leadingMinus) continue;
        }
        // The limit counts code points including the existing text; zero or less means no limit.
        if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
        out += bytes;
        ++count;
    }
    return out;
}

void InputField::SetTextWithoutNotify(std::string_view utf8) {
    text_ = Filter(utf8, {});
}

void InputField::SetText(std::string_view utf8) {
    std::string next = Filter(utf8, {});
    // Compares the filtered text, so input that differs only in refused characters does not
    // notify.
    if (next == text_) return;
    text_ = std::move(next);
    onValueChanged.Invoke(text_);
}

std::string InputField::displayText() const {
    // One mask character per code point, so a two-byte letter does not show as two.
    if (contentType == ContentType::Password) return std::string(CountCodePoints(text_), maskCharacter);
    return text_;
}

bool InputField::AppendText(std::string_view utf8) {
    // Passing the current text makes the limit and the minus rule apply to the combined result.
    std::string add = Filter(utf8, text_);
    if (add.empty()) return false;
    text_ += add;
    onValueChanged.Invoke(text_);
    return true;
}

bool InputField::Backspace() {
    if (text_.empty()) return false;
    // Steps back over continuation bytes to the lead byte, so a whole code point goes: in 61 C3 A9
    // the erase starts at C3 and leaves 61.
    size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
    text_.erase(end);
    onValueChanged.Invoke(text_);
    return true;
}

void InputField::Submit() {
    DeactivateInputField();
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    if (!isSelected()) Select();
    // Selecting already sets this through OnSelect; the line is needed for a field that is still
    // selected but lost its focus through Submit.
    focused_ = true;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the listeners run, so a listener that ends the edit again does not raise a
    // second event.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnSelect() {
    if (IsInteractable()) focused_ = true;
}

void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button == PointerButton::Left) ActivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    // Focus is dropped here without raising onEndEdit.
    focused_ = false;
}

}  // namespace ew
