/*
 * Checks the Animator component through its public calls: typed parameters, triggers, layer
 * weights and state playback. A fresh World and one Animator are built for each test, and time
 * moves just when a test calls Advance or RunFor. Several tests compare version() before and after
 * a call to tell a real change from one that was ignored or refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Animator.h"
#include "engine/World.h"

using namespace ew;

namespace {

class AnimatorTest : public ::testing::Test {
  protected:
    // Must be declared before anim, whose initialiser uses it; the world also owns the component.
    World w;
    Animator* anim = w.CreateObject("wolf")->AddComponent<Animator>();
};

}  // namespace

TEST_F(AnimatorTest, ParametersKeepTheirTypeAndCountOnlyRealChanges) {
    anim->AddParameter("Speed", Animator::ParameterType::Float);
    anim->SetFloat("Speed", 2.5f);
    anim->SetBool("Walk", true);  // created by its first Set
    anim->SetInteger("Weapon", 3);
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 2.5f);
    EXPECT_TRUE(anim->GetBool("Walk"));
    EXPECT_EQ(anim->GetInteger("Weapon"), 3);
    // One declared parameter plus two created by their first Set.
    ASSERT_EQ(anim->parameters().size(), 3u);
    EXPECT_EQ(anim->parameters()[0].name, "Speed");  // declaration order is kept

    uint64_t v = anim->version();
    anim->SetFloat("Speed", 2.5f);  // same value
    anim->SetBool("Walk", true);
    EXPECT_EQ(anim->version(), v);

    // Captures the world's log so the refusal message can be checked.
    LogCapture logs(w.logger);
    anim->SetBool("Speed", true);  // wrong type: refused
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 2.5f);
    EXPECT_FALSE(anim->GetBool("Speed"));
    EXPECT_EQ(anim->version(), v);
    EXPECT_TRUE(logs.Contains("Animator: parameter 'Speed' is a float, not a bool"));

    // Unknown names read as defaults and create nothing.
    EXPECT_EQ(anim->GetFloat("Nope"), 0);
    EXPECT_FALSE(anim->HasParameter("Nope"));
    // Zero differs from the stored 2.5, so the version has to move.
    anim->SetFloat("Speed", 0);
    EXPECT_GT(anim->version(), v);
}

TEST_F(AnimatorTest, TriggersStaySetUntilConsumedAndAreLogged) {
    std::vector<std::string> fired;
    anim->triggerFired.Add([&](const std::string& n) { fired.push_back(n); });
    w.Advance(0.1);
    anim->SetTrigger("Attack");
    anim->SetTrigger("Attack");  // fired twice, still one set trigger
    w.Advance(0.1);
    anim->SetTrigger("GetHit");
    EXPECT_TRUE(anim->GetBool("Attack"));
    // The event fires per SetTrigger call, even when the trigger is already set.
    EXPECT_EQ(fired, (std::vector<std::string>{"Attack", "Attack", "GetHit"}));
    ASSERT_EQ(anim->triggerLog().size(), 3u);
    // One Advance lies between the first and third entries, hence a difference of one frame.
    EXPECT_EQ(anim->triggerLog()[2].frame, anim->triggerLog()[0].frame + 1);

    EXPECT_TRUE(anim->ConsumeTrigger("Attack"));
    // The first consume cleared the trigger, so the second finds nothing.
    EXPECT_FALSE(anim->ConsumeTrigger("Attack"));
    EXPECT_FALSE(anim->GetBool("Attack"));
    anim->ResetTrigger("GetHit");
    EXPECT_FALSE(anim->GetBool("GetHit"));

    // Three entries are already logged, so the total goes 13 past the capacity and the log has to
    // discard that many.
    for (size_t i = 0; i < Animator::kLogCapacity + 10; ++i) anim->SetTrigger("Die");
    EXPECT_EQ(anim->triggerLog().size(), Animator::kLogCapacity);
    EXPECT_EQ(anim->triggerLog().back().name, "Die");
}

TEST_F(AnimatorTest, LayerWeightsAreClampedAndBoundsChecked) {
    EXPECT_EQ(anim->layerCount(), 1);
    EXPECT_EQ(anim->GetLayerWeight(0), 1);
    anim->SetLayerCount(2);
    // A new layer starts with no weight, unlike layer 0.
    EXPECT_EQ(anim->GetLayerWeight(1), 0);
    anim->SetLayerWeight(1, 1);
    EXPECT_EQ(anim->GetLayerWeight(1), 1);
    // Weights are held between 0 and 1: 7 becomes 1 and -1 becomes 0.
    anim->SetLayerWeight(1, 7);
    EXPECT_EQ(anim->GetLayerWeight(1), 1);
    anim->SetLayerWeight(1, -1);
    EXPECT_EQ(anim->GetLayerWeight(1), 0);
    uint64_t v = anim->version();
    anim->SetLayerWeight(5, 1);  // no such layer
    EXPECT_EQ(anim->version(), v);
    EXPECT_EQ(anim->GetLayerWeight(5), 0);
    EXPECT_EQ(anim->GetLayerWeight(-1), 0);
}

TEST_F(AnimatorTest, PlayEntersStatesPerLayer) {
    anim->SetLayerCount(2);
    anim->Play("Idle");
    EXPECT_EQ(anim->GetCurrentStateName(0), "Idle");
    anim->Play("Hold", 1);
    EXPECT_TRUE(anim->IsInState(1, "Hold"));
    EXPECT_EQ(anim->GetCurrentStateName(7), "");

    // Ten frames of 0.1 bring the state time to about 1.0; the tolerance absorbs rounding.
    w.RunFor(1.0, 0.1);
    anim->Play("Idle");  // already playing: keeps its time
    EXPECT_NEAR(anim->GetStateTime(0), 1.0f, 1e-4f);
    // Speed applies to the time already elapsed, so the reading doubles from 1.0 to 2.0 without a
    // frame in between.
    anim->speed = 2;
    EXPECT_NEAR(anim->GetStateTime(0), 2.0f, 1e-4f);
    // An explicit start time restarts a state that is already playing, whereas the call above
    // without one left it running.
    anim->Play("Idle", 0, 0);  // from the start
    EXPECT_NEAR(anim->GetStateTime(0), 0.0f, 1e-6f);
    EXPECT_EQ(anim->layer(0)->startNormalizedTime, 0);
}
