#pragma once
// Tree: a networked tree whose state is its growth level and whether it has been cut.
//
// Authority: the room's master grows trees on a timer, takes chop requests ("RPC_RequestChop"), decides
// when a tree falls and spawns the firewood drop the fallen tree leaves. Every peer shows the tree from
// the master's broadcasts: "RPC_SetupAll" (level, cut; buffered, and answered to one player on
// "RPC_RequestState"), "RPC_Shake" on each accepted hit and "RPC_SetCut" (buffered) when it falls.
//
// Trees are placed in the world scene (listed by TreeManager, fixed scene view ids) or network-
// instantiated from the "Tree" template when a sprout is planted, with instantiation data
// (int level, bool enable-growth).
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>

namespace ew {
class CapsuleCollider;
}
namespace net {
class NetworkedObject;
}

// Growth level of a tree; stored and sent as a 32-bit integer.
enum class TreeLevel : int {
    TreeSprout = 0,
    TreeLittle = 1,
    TreeLogFirst = 2,
    TreeLogTwo = 3,
};

// What a tree looks like and how strong it is at one level; the index in Tree::_TreeData is the level.
struct TreeData {
    std::string _Name;                         // descriptive label
    TreeLevel _level = TreeLevel::TreeSprout;  // descriptive label; the logic uses the array index
    bool _IsLog = false;                       // choppable at this level
    int _MaxHealth = 3;
    ew::Ref<ew::SceneObject> _TreeMesh;       // the visible tree (child of the tree)
    ew::Ref<ew::SceneObject> _TreeStumpMesh;  // the stump, shown whenever this level is current
};

class Tree : public ew::Component {
  public:
    static constexpr float FALL_TIME = 1.2f;
    static constexpr float SHAKE_TIME = 0.25f;
    static constexpr float SHAKE_MAGNITUDE = 3;  // degrees
    static constexpr float SHAKE_FREQUENCY = 40;
    static constexpr float DROP_HEIGHT = 1.5f;  // along the mesh's up direction
    static constexpr int SPROUT_CHANCE = 70;    // percent
    // A state asked for this recently is not asked for again: the answer is on its way, and every change
    // after it reaches this peer as a broadcast anyway. Keeps a forest's worth of requests (and the
    // master's answers) per joining player to one each.
    static constexpr float REQUEST_INTERVAL = 1.0f;

    // ---- fields, in declaration order ---------------------------------------------------------------
    TreeLevel _Level = TreeLevel::TreeLogTwo;
    bool _IsLog = false;
    int _MaxHealth = 3;
    int _CurrentHealth = 0;
    bool _EnableGrowth = false;
    float _TimeToNextStage = 60;
    float _GrowthTimer = 0;
    std::vector<TreeData> _TreeData;
    std::string _FirewoodDrop = "FirewoodDrop";  // template name of the firewood drop
    ew::Ref<ew::SceneObject> _TreeMesh;
    ew::Ref<ew::CapsuleCollider> _CapsuleCollider;
    bool _IsCut = false;
    bool _IsSetupComplete = false;
    bool _pendingCut = false;
    ew::Vector3 _pendingAxis = ew::Vector3::zero();
    bool _serverSpawnLootPending = false;  // on the peer that granted the cut: the fall must leave the drop
    ew::Quaternion _OriginalRotation = ew::Quaternion::identity();

    // ---- operations ---------------------------------------------------------------------------------
    // On the master: broadcasts the state buffered to all; elsewhere: asks the master for it.
    void Setup();
    // Master only, uncut trees only: the next level, or the end of growth past the last level.
    void TryGrow();
    // A horizontal unit direction from the world's random numbers (zero when the draw is degenerate).
    ew::Vector3 GenerateRandomAxis();
    // True with 70 % chance (an integer 0..99 below 70).
    bool GetRandomChance();

    // The damage a hit of `hitValue` does: hitValue / 10, at least 1.
    static int DamageFor(int hitValue);
    // Firewood logs a tree cut at `level` leaves.
    static int FirewoodCountFor(TreeLevel level);

    // Entry points of the remote calls (also used directly where a test or the master calls them).
    void ApplySetup(int level, bool isCut);
    void RequestChop(int actorID, int hitValue);
    void ApplyCut(ew::Vector3 axis);
    void Shake();

    // The routines in flight.
    bool IsFalling() const { return fallRoutine_.running(); }
    bool IsShaking() const { return shakeRoutine_.running(); }
    bool IsGrowing() const { return growthRoutine_.running(); }

    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    bool IsMaster() const;
    bool InRoom() const;
    void RequestState();
    void BroadcastState(int level);
    void OnRequestState();
    ew::Routine FallRoutine(ew::Vector3 axis);
    ew::Routine ShakeRoutine();
    ew::Routine GrowthRoutine();

    ew::RoutineHandle fallRoutine_;
    ew::RoutineHandle shakeRoutine_;
    ew::RoutineHandle growthRoutine_;
    ew::Ref<ew::SceneObject> fallingMesh_;  // the mesh the fall in progress turns
    bool started_ = false;
    int resyncSub_ = 0;
    double lastRequestAt_ = -1e9;  // real time of the last state request
    // The last state this peer put in the room's buffer as master: the master's Setup() does not send
    // the same state again (every change goes out buffered, so the buffer already holds it).
    bool broadcast_ = false;
    int broadcastLevel_ = 0;
    bool broadcastCut_ = false;
};
