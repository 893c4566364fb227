#pragma once
// FarmPlot: a placed farm plot that grows carrots on the master's timer.
//
//   "SetGrowthStage"(int stage)   master → all: every carrot mesh moves to that stage's height and shows
//   "HideCarrotMeshes"()          master → all: the grown carrots become loot, the meshes hide
//   "SetGrowCount"(int value)     master → all: carrots still lying unpicked
//
// Growth on the master: stage 0 for `growDelay1`, stage 1 for `growDelay2`, stage 2 for 2 s, then the
// harvest: one `lootableTemplate` loot per carrot mesh at the mesh's position, linked to this plot (on
// the master directly, on the others through the loot's "RPC_SetFarmPlotViewID", buffered). Each carrot
// picked up tells the master (RPC_OnCarrotPicked); `restartDelay` seconds after the last one the plot
// grows again.
//
// The three calls are not buffered; a player who joins later gets the plot as it is from the master
// (the same calls, sent to that player alone): the stage shown, or the meshes hidden, and the count.
//
// A peer that becomes master carries on: with carrots of this plot still lying it waits for them to be
// picked, otherwise it starts the growth again. A solo save keeps how far the plot had grown
// (GrowthSeconds / RestoreGrowth).
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/Transform.h>
#include <net/Client.h>

#include "Managers/StateReport.h"

namespace net {
class NetworkedObject;
}

class FarmPlot : public ew::Component, public StateReport, private net::Listener {
  public:
    static constexpr float RIPE_SECONDS = 2;  // stage 2 before the harvest

    std::vector<ew::Ref<ew::Transform>> carrotMeshes;
    float stage0_Y = -0.15f, stage1_Y = 0.05f, stage2_Y = 0.1f;
    std::string lootableTemplate = "Carrot";
    int _GrowCount = 0;
    float growDelay1 = 10;
    float growDelay2 = 15;
    float restartDelay = 5;

    int stage = -1;  // the stage last shown (-1 before the first)

    // Master only: one of this plot's carrots was picked up.
    void RPC_OnCarrotPicked();
    // Receivers of the three calls.
    void SetGrowthStage(int value);
    void HideCarrotMeshes();
    void SetGrowCount(int value) { _GrowCount = value; }

    // Seconds into the growth cycle on the master (0 once harvested, and on other peers).
    int GrowthSeconds() const;
    // Continues a saved plot `seconds` into its growth cycle (master; kept until it starts otherwise).
    void RestoreGrowth(int seconds);
    bool Growing() const { return growRoutine_.running(); }
    float CycleSeconds() const { return growDelay1 + growDelay2 + RIPE_SECONDS; }

    net::NetworkedObject* View() const;

    // "farmPlot:<view id>": the stage shown (-1 none yet, 3 harvested), the carrots lying, whether this
    // peer runs the growth and how far into the cycle it is.
    std::string ReportName() const override;
    void ReportState(ew::Json& out) const override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    bool IsMaster() const;
    void StartGrowth(float fromSeconds);
    void Harvest();
    void Send(const char* rpc, int value);
    void OnResync();
    void OnPlayerEnteredRoom(const net::Player& player) override;
    ew::Routine Grow(float fromSeconds);
    ew::Routine RestartLater();
    ew::RoutineHandle growRoutine_, restartRoutine_;
    double cycleStart_ = 0;
    bool harvested_ = false;
    int resyncHandler_ = 0;
    net::Client* listening_ = nullptr;
};
