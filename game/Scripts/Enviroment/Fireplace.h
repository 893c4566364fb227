#pragma once
// Fireplace: the campfire at the centre of the world. Its fuel burns down on the room's master; wood fed
// to it adds fuel and, past the maximum, raises its level (up to 10), which widens its radius, its spot
// light's cone and the camp wall and raises the maximum. Raw meat thrown into the burning fire is roasted
// and handed back to the thrower. Every peer shows a screen marker with the distance to the fire and,
// near it, the fuel bar with progress and level texts in the chosen language; while the fire is out a
// button offers to relight it with a rewarded ad.
//
// Authority: fuel, level and roasting are decided by the master, which sends every change buffered to
// the others ("RPC_SetFuel", "RPC_ToggleFire", "PlayFireSoundRPC", "RPC_SyncLevel"); a peer that joins,
// resumes or is asked to resync requests the full state ("RPC_RequestFullState") and gets it in one
// answer ("RPC_FullState"). "RPC_SetFuel" goes out every frame while burning and keeps only its newest
// buffered copy, as do the other state calls, so a late joiner's replay does not grow with the game.
//
// Instance() is the last one enabled. Every remote call is sent only when the fire is ready: in a room,
// with a networked view that has a view id.
#include <string>
#include <vector>

#include <engine/Audio.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Particles.h>
#include <engine/Ref.h>
#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/UIGraphics.h>
#include <engine/World.h>

#include "Managers/StateReport.h"

class PlayerMovement;
class LootableObject;
namespace net {
class NetworkedObject;
}

class Fireplace : public ew::Component, public StateReport, public ew::WorldSingleton<Fireplace> {
  public:
    static constexpr int MAX_LEVEL = 10;
    static constexpr float AD_FUEL = 50;  // fuel granted by the relight ad
    static constexpr const char* AD_PLACEMENT = "AddFuel";

    // One row of the level table: what DoLevelUp applies when the level becomes `level`.
    struct LevelRow {
        int level;
        float radius;
        float fuelAdded;  // capacity added to the maximum (cumulative: 100 at level 0, 470 at level 10)
        float innerSpotAngle;
        float outerSpotAngle;
        float wallScale;  // uniform wall scale; 0 leaves the wall as it is (levels 6 to 10)
    };
    // The row for levels 1..10 (null outside that range).
    static const LevelRow* LevelTableRow(int level);
    // What a fire at `level` (clamped to 0..10) has after levelling up from level 0 with its radius 8 and
    // capacity 100: for restoring a saved fire. `inner`, `outer` and `wallScale` start as given (the
    // light's and wall's values at level 0) and are overwritten by the rows applied.
    struct LevelParams {
        float maxFuel = 100;
        float radius = 8;
        float innerSpotAngle = 0;
        float outerSpotAngle = 0;
        ew::Vector3 wallScale = ew::Vector3::one();
    };
    static LevelParams ParamsForLevel(int level, LevelParams levelZero);
    static LevelParams ParamsForLevel(int level);

    // ---- set by content ---------------------------------------------------------------------------
    float _Radius = 8;
    int _Level = 0;
    float maxFuel = 100;
    float currentFuel = 0;
    float burnRate = 5;  // fuel per second
    ew::Ref<ew::SceneObject> _FireEffect;
    ew::Ref<ew::Light> _Light;
    ew::Ref<PlayerMovement> _PlayerMovement;  // the local player, found at run time
    ew::Ref<ew::DecalProjector> _DecalProjector;
    ew::Ref<ew::SceneObject> _FloorFireLight;
    ew::Ref<ew::SceneObject> _Wall;
    std::vector<ew::Ref<ew::ParticleSystem>> _LevelUpFXs;
    ew::Ref<ew::SceneObject> _RootUI;           // screen marker root (a RectTransform on a screen canvas)
    ew::Ref<ew::SceneObject> _RootIcon;         // small icon shown when far from the fire
    ew::Ref<ew::SceneObject> _RootBar;          // fuel bar group shown near the fire
    ew::Ref<ew::SceneObject> _RootNotFuelIcon;  // shown while the fire is out
    ew::Ref<ew::Text> _ProgressTxt, _LevelTxt, _DistanceTxt, _HelperTxt;
    ew::Ref<ew::Image> fuelBar;
    ew::Vector3 iconOffset{0, 2, 0};
    ew::Ref<ew::SceneObject> _Fireplace_AD;  // relight-by-ad button
    ew::Ref<ew::Text> _Fireplace_AD_TXT;
    float _Distance = 0;
    bool _initialized = false;
    ew::Ref<ew::AudioSource> _FireSource;
    ew::AudioClipPtr _FireSound;
    bool _FireSoundActive = false;

    // ---- operations for other components ------------------------------------------------------------
    // Master only: adds fuel; levels up (several times if need be) when the fuel passes the maximum.
    void AddFuel(float amount);
    // Master only: removes fuel, never below 0.
    void TakeFuel(float amount);
    bool IsInside(ew::Vector3 position) const;
    bool IsBurning() const { return currentFuel > 0; }
    // The relight button: asks the ad layer for a rewarded video when one is ready.
    void AddFuelRewarded();
    // Completion of that ad: +50 fuel on the master, a request to the master elsewhere.
    void AddFuelAD();
    // Master only: roasts raw meat that fell into the burning fire and hands it to its thrower.
    void Roasting(LootableObject* loot);
    // A non-master peer in a room asks the master for the full state (after joining, on resync, on
    // resume). Answers whether the request went out.
    bool RequestFullState();

    // Localized texts (language values 0..5; anything else gives "").
    static const std::string& AdButtonText(int language);
    static const std::string& HintWhenOutText(int language);
    static const std::string& ProgressPrefix(int language);
    static const std::string& LevelPrefix(int language);

    // ---- StateReport --------------------------------------------------------------------------------
    std::string ReportName() const override { return "fireplace"; }
    void ReportState(ew::Json& out) const override;

    // ---- engine hooks ---------------------------------------------------------------------------------
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;
    void OnTriggerEnter(ew::Collider* other) override;
    void OnApplicationPause(bool paused) override;

  private:
    net::NetworkedObject* View() const;
    bool Ready() const;     // in a room, with a view id
    bool IsMaster() const;  // in a room and its master
    int Language() const;   // the settings' language (English without settings)

    void DoLevelUp();
    void ApplyRow(const LevelRow& row);
    void SetAngles(float inner, float outer);
    void SetDecalSize();
    void Toggle(bool on);
    void UpdateAdButton(bool canShowRewarded);
    void UpdateAdButton();
    void FireSound(bool active);
    void SendFuelState(bool sendToggle);

    // Remote-call receivers.
    void OnSetFuel(float fuel);
    void OnSyncLevel(int level, float capacity, float radius, float inner, float outer,
                     ew::Vector3 wallScale);
    void OnRequestAddFuel(float amount);
    void OnRequestFullState();
    void OnFullState(int level, float capacity, float fuel, float radius, float inner, float outer,
                     ew::Vector3 wallScale, bool burning, bool soundActive);

    // Local player and screen marker.
    void FindLocalPlayer();
    void UpdateMarker();
    void UpdateFuelTexts(int language);
    void SetLocalPlayerFireFields();
    ew::Transform* LocalPlayerTransform() const;

    int resyncSub_ = 0;
    int adSub_ = 0;
    // Last values written to the texts, so unchanged texts are not rebuilt every frame.
    int shownDistance_ = -1;
    int shownFuel_ = -1;
    float shownMax_ = -1;
    int shownLevel_ = -1;
    int shownLanguage_ = -1;
};
