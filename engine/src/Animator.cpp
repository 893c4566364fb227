// Animator state recording.
#include "engine/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/World.h"

namespace ew {

namespace {
const char* TypeName(Animator::ParameterType t) {
    switch (t) {
        case Animator::ParameterType::Float:
            return "float";
        case Animator::ParameterType::Int:
            return "int";
        case Animator::ParameterType::Bool:
            return "bool";
        case Animator::ParameterType::Trigger:
            return "trigger";
    }
    return "?";
}
// GetCurrentStateName returns a reference, so its answer for a missing layer needs a string that
// outlives the call.
const std::string kNoState;
// A component without a game object has no world to take a logger from, so the message then goes
// to the current log.
void Warn(const Component& c, const std::string& text) {
    Logger& logger = c.gameObject() ? c.world().logger : Log::Current();
    logger.Write(LogLevel::Warning, text);
}
}  // namespace

// The base layer starts at full weight. SetLayerCount keeps at least one layer, so index 0 stays
// valid for Play.
Animator::Animator() {
    layers_.push_back({"Base Layer", 1, "", 0, 0});
}

// The returned pointer aims into parameters_ and may dangle once a parameter is added, so use it
// before anything else can grow the list.
Animator::Parameter* Animator::Find(std::string_view name) {
    for (auto& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}
const Animator::Parameter* Animator::Find(std::string_view name) const {
    for (auto& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

// A name that is already known keeps its type and value, even when a different type is asked for.
void Animator::AddParameter(std::string_view name, ParameterType type) {
    if (Find(name)) return;
    parameters_.push_back({std::string(name), type});
}

// The setters go through here. An unknown name is created with the setter's type; a known name of
// another type gives a warning and null. After SetBool("run", true), SetFloat("run", 1) therefore
// changes nothing.
Animator::Parameter* Animator::Writable(std::string_view name, ParameterType type) {
    Parameter* p = Find(name);
    if (!p) {
        parameters_.push_back({std::string(name), type});
        return &parameters_.back();
    }
    if (p->type != type) {
        Warn(*this, "Animator: parameter '" + std::string(name) + "' is a " + TypeName(p->type) + ", not a " +
                        TypeName(type));
        return nullptr;
    }
    return p;
}

void Animator::SetFloat(std::string_view name, float value) {
    Parameter* p = Writable(name, ParameterType::Float);
    // The version moves only when the stored value differs, so writing the same number each frame
    // is not seen as a change. NaN is the exception: it never equals itself, so each such write
    // counts.
    if (p && p->floatValue != value) p->floatValue = value, ++version_;
}
float Animator::GetFloat(std::string_view name) const {
    const Parameter* p = Find(name);
    // A missing parameter and one of another type both read as 0, with no warning, unlike the
    // setters.
    return p && p->type == ParameterType::Float ? p->floatValue : 0.0f;
}

void Animator::SetInteger(std::string_view name, int value) {
    Parameter* p = Writable(name, ParameterType::Int);
    if (p && p->intValue != value) p->intValue = value, ++version_;
}
int Animator::GetInteger(std::string_view name) const {
    const Parameter* p = Find(name);
    return p && p->type == ParameterType::Int ? p->intValue : 0;
}

void Animator::SetBool(std::string_view name, bool value) {
    Parameter* p = Writable(name, ParameterType::Bool);
    if (p && p->boolValue != value) p->boolValue = value, ++version_;
}
bool Animator::GetBool(std::string_view name) const {
    const Parameter* p = Find(name);
    // A trigger can be read like a bool, and reading leaves it set; only ConsumeTrigger or
    // ResetTrigger clears it.
    return p && (p->type == ParameterType::Bool || p->type == ParameterType::Trigger) && p->boolValue;
}

void Animator::SetTrigger(std::string_view name) {
    Parameter* p = Writable(name, ParameterType::Trigger);
    if (!p) return;
    p->boolValue = true;
    ++version_;  // every firing counts, even of a trigger already set
    // When the log is full the oldest entry goes first, so it keeps the latest kLogCapacity
    // firings in order.
    if (triggerLog_.size() >= kLogCapacity) triggerLog_.erase(triggerLog_.begin());
    World* w = gameObject() ? &world() : nullptr;
    triggerLog_.push_back({p->name, w ? w->time.frameCount : 0, w ? w->time.time : 0.0});
    std::string fired = p->name;  // the event's handlers may add parameters and move `p`
    triggerFired.Invoke(fired);
}

void Animator::ResetTrigger(std::string_view name) {
    ConsumeTrigger(name);
}

// Returns true once per set trigger: the flag is cleared here, so a second call gives false.
// Several firings before the call merge into one, though each is still in triggerLog_.
bool Animator::ConsumeTrigger(std::string_view name) {
    Parameter* p = Find(name);
    if (!p || p->type != ParameterType::Trigger || !p->boolValue) return false;
    p->boolValue = false;
    ++version_;
    return true;
}

// Layers are removed from or added to the end, so the remaining ones keep their index, state and
// weight. Added layers start at weight 0 and are named after their index: growing from 1 to 3 adds
// "Layer 1" and "Layer 2". The version rises even if the count stays the same.
void Animator::SetLayerCount(int count) {
    count = std::max(1, count);
    while (layerCount() > count) layers_.pop_back();
    while (layerCount() < count) layers_.push_back({"Layer " + std::to_string(layerCount()), 0, "", 0, 0});
    ++version_;
}

void Animator::SetLayerWeight(int index, float weight) {
    if (index < 0 || index >= layerCount()) return;
    // NaN is turned into 0 before the comparison, since a stored NaN would differ from itself and
    // raise the version on each call.
    weight = std::isnan(weight) ? 0.0f : Mathf::Clamp01(weight);
    if (layers_[index].weight != weight) layers_[index].weight = weight, ++version_;
}

float Animator::GetLayerWeight(int index) const {
    return index >= 0 && index < layerCount() ? layers_[index].weight : 0.0f;
}

const Animator::Layer* Animator::layer(int index) const {
    return index >= 0 && index < layerCount() ? &layers_[index] : nullptr;
}

void Animator::Play(std::string_view state, int index, float normalizedTime) {
    if (index < 0) index = 0;
    if (index >= layerCount()) {
        Warn(*this, "Animator: Play('" + std::string(state) + "') on missing layer " + std::to_string(index));
        return;
    }
    Layer& l = layers_[index];
    // Negative infinity stands for "no start time given". Asking for the state already playing is
    // then a no-op, and another state starts at 0. With a real time, even the same state is
    // restarted.
    bool keep = std::isinf(normalizedTime) && normalizedTime < 0;
    if (keep && l.state == state) return;
    l.state = std::string(state);
    l.startNormalizedTime = keep ? 0.0f : normalizedTime;
    World* w = gameObject() ? &world() : nullptr;
    l.stateStartTime = w ? w->time.time : 0.0;
    ++version_;
}

const std::string& Animator::GetCurrentStateName(int index) const {
    return index >= 0 && index < layerCount() ? layers_[index].state : kNoState;
}

// Seconds since Play, scaled by the present speed: started at 10, now 14, speed 0.5 gives 2. A
// later speed change rescales the whole span, and startNormalizedTime is not added. Without a
// world the result is 0.
float Animator::GetStateTime(int index) const {
    const Layer* l = layer(index);
    if (!l || l->state.empty()) return 0;
    World* w = gameObject() ? &world() : nullptr;
    double now = w ? w->time.time : l->stateStartTime;
    return static_cast<float>(now - l->stateStartTime) * speed;
}

}  // namespace ew
