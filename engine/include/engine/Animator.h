#pragma once
// Animator: the animation state of a character or creature as game code drives it. Headless it only
// records state: parameters, layer weights, the state each layer plays and the triggers fired. The client
// reads it to pose its models; networking streams it (see version()).
//
//   auto* anim = obj->AddComponent<ew::Animator>();        // content
//   anim->controller = "Wolf";
//   anim->AddParameter("Speed", ew::Animator::ParameterType::Float);
//   anim->SetLayerCount(2);
//   anim->SetFloat("Speed", 3.5f);                          // game code
//   anim->SetTrigger("Attack");
//   anim->Play("Idle", 0, 0);
//
// Parameters may be declared by content (AddParameter, in the order networking streams them) or come
// into being on their first Set, with the type of that call. Setting an existing parameter through the
// wrong type (SetBool on a float) logs a warning and changes nothing. Reading an unknown parameter gives
// 0 / false.
//
// Triggers are bools that stay set until something consumes them: ResetTrigger, or ConsumeTrigger by
// whoever runs transitions (the client's pose logic). Every SetTrigger is also recorded in triggerLog()
// (the most recent kLogCapacity firings) and raised on `triggerFired`.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"

namespace ew {

class Animator final : public Component {
  public:
    enum class ParameterType { Float, Int, Bool, Trigger };
    struct Parameter {
        std::string name;
        ParameterType type = ParameterType::Float;
        float floatValue = 0;
        int intValue = 0;
        bool boolValue = false;  // bools and triggers
    };
    struct Layer {
        std::string name;
        float weight = 0;
        std::string state;  // the state playing ("" before the first Play)
        float startNormalizedTime = 0;
        double stateStartTime = 0;  // game time at which the state was entered
    };
    struct TriggerRecord {
        std::string name;
        long frame = 0;
        double time = 0;  // game time
    };
    static constexpr size_t kLogCapacity = 256;
    // Play's default normalized time: keep the state's time if it is already playing, else start it.
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    Animator();

    // Name of the animation set the client uses for this animator (content chooses it).
    std::string controller;
    // Playback speed multiplier; the client scales its animation clock by it.
    float speed = 1;

    // --- parameters ------------------------------------------------------------------------------
    void AddParameter(std::string_view name, ParameterType type);
    bool HasParameter(std::string_view name) const { return Find(name) != nullptr; }
    const std::vector<Parameter>& parameters() const { return parameters_; }

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;  // bools and triggers
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Clears a set trigger and returns whether it was set.
    bool ConsumeTrigger(std::string_view name);

    // --- layers ----------------------------------------------------------------------------------
    // Layer 0 ("Base Layer", weight 1) always exists; content sets how many there are.
    void SetLayerCount(int count);
    int layerCount() const { return static_cast<int>(layers_.size()); }
    // Out-of-range indices are ignored (Set) or read as 0 (Get). Weights are kept in [0, 1].
    void SetLayerWeight(int layer, float weight);
    float GetLayerWeight(int layer) const;
    const Layer* layer(int index) const;

    // --- states ----------------------------------------------------------------------------------
    // Enters a state on a layer (-1: the base layer). normalizedTime 0 starts it from the beginning,
    // kKeepTime restarts it only if another state is playing.
    void Play(std::string_view state, int layer = -1, float normalizedTime = kKeepTime);
    // The state playing on a layer ("" when none or out of range).
    const std::string& GetCurrentStateName(int layer = 0) const;
    bool IsInState(int layer, std::string_view state) const { return GetCurrentStateName(layer) == state; }
    // Game seconds since the layer entered its state, times speed.
    float GetStateTime(int layer = 0) const;

    // --- observation -----------------------------------------------------------------------------
    // Grows on every change of a parameter value, a layer weight or a layer state (and every SetTrigger),
    // so a sender can tell cheaply whether anything needs streaming.
    uint64_t version() const { return version_; }
    const std::vector<TriggerRecord>& triggerLog() const { return triggerLog_; }
    void ClearTriggerLog() { triggerLog_.clear(); }
    Event<const std::string&> triggerFired;

  private:
    Parameter* Find(std::string_view name);
    const Parameter* Find(std::string_view name) const;
    // The parameter to write with a given type (created when missing); null on a type mismatch.
    Parameter* Writable(std::string_view name, ParameterType type);

    std::vector<Parameter> parameters_;
    std::vector<Layer> layers_;
    std::vector<TriggerRecord> triggerLog_;
    uint64_t version_ = 0;
};

}  // namespace ew
