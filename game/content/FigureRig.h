#pragma once
// The low-poly character figure and how it moves. Content builds a figure of boxes (hips, body, head,
// arms and legs, each limb turning about its joint) per skin; FigureRig poses the shown one every frame
// from the character's animator: idle breathing, walking and running strides by speed, the jump, the
// climb, the tool's swing and the shot (the "Attack" trigger with the held kind of item; the revolver's
// shots, which fire no trigger, by its own shot call on every copy), a flinch when
// hit, and lying down while downed. The inventory's hand bone follows the figure's right hand, so the
// held tool sits in the fist. The figure wears its skin's armor while the character's armor switch
// (PlayerStatus::_ArmorMesh) is on. In first person the local player sees a pair of arms under the camera
// instead (the head, which the camera sits in, is hidden).
//
// Presentation only: it reads the animator, the held kind and the health, and writes local poses of its
// own objects and the hand bone; no rule of the game depends on it.
#include <engine/Animator.h>
#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/Transform.h>
#include <vector>

class Gun;
class PlayerMovement;
class PlayerStatus;
class CameraController;

namespace content {

// The looks of one skin: colours, a small detail, and the armor in the skin's own cut (by its detail: the
// camper's quilted vest, the hooligan's studded leather, the cool guy's vest with pouches, the
// magician's breastplate with a gem), in two colours.
struct FigureLook {
    ew::Color jacket, trousers, skin, shoes, hair;
    enum class Detail { Beanie, Hood, Shades, WizardHat } detail = Detail::Beanie;
    ew::Color detailColor;
    ew::Color armor, armorTrim;
};

// The four skins of the skin menu, in its order (0 is the default): the player's figures and the
// menu's use the same looks.
const std::vector<FigureLook>& SkinLooks();

// The joints of one built figure.
struct FigureLimbs {
    ew::Ref<ew::Transform> root, hips, torso, head, armL, armR, legL, legR, hand;
    ew::Ref<ew::Transform> armor;  // on the torso; hidden until the character wears armor
};

// Builds the figure under `parent` (feet at its origin, facing +Z) and returns its joints. `hand` is the
// point in the right fist where a tool's grip goes (the tool's +Y pointing forward out of the fist).
FigureLimbs BuildFigure(ew::World& w, ew::SceneObject* parent, const char* name, const FigureLook& look);

// A pair of first-person arms under `camera` (the right one holding `hand`); returns the right arm.
// `paints` receives the sleeve's and the skin's material (recoloured with the skin shown).
FigureLimbs BuildFirstPersonArms(ew::World& w, ew::SceneObject* camera, const FigureLook& look,
                                 std::vector<ew::MaterialPtr>* paints);

class FigureRig final : public ew::Component {
  public:
    std::vector<FigureLimbs> figures;  // one per skin; the one whose root is active is posed
    FigureLimbs firstPerson;           // the arms seen in first person (root hidden otherwise)
    std::vector<ew::MaterialPtr> firstPersonMaterials;  // recoloured to the shown skin: jacket, skin
    std::vector<FigureLook> looks;                      // per skin, for the first-person arms
    ew::Ref<ew::Animator> animator;
    ew::Ref<ew::Transform> handBone;
    ew::Ref<PlayerMovement> movement;
    ew::Ref<PlayerStatus> status;
    ew::Ref<CameraController> cameraController;
    bool sitting = false;  // sits on a log, hands to the fire (the menu's figure)

    static constexpr float RUN_SPEED = 6.0f;  // strides at full swing from this speed on
    static constexpr float SWING_SECONDS = 0.45f;
    static constexpr float HIT_SECONDS = 0.35f;

    void Start() override;
    void OnDestroy() override;
    void LateUpdate() override;

  private:
    void Pose(const FigureLimbs& f, float dt);
    void PoseFirstPerson(float dt);
    int attackHook_ = 0;
    float stride_ = 0, climb_ = 0, air_ = 0, swing_ = -1, hit_ = -1, downed_ = 0, breath_ = 0;
    float lastHealth_ = -1;
    ew::Ref<Gun> shownGun_;  // the revolver in the hand, whose shots the figure aims
    int gunShots_ = 0;
    int shownLook_ = -1;
    bool wasFirstPerson_ = false;
};

}  // namespace content
