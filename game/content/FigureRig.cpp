#include "content/FigureRig.h"

#include <engine/Time.h>
#include <engine/World.h>
#include <algorithm>
#include <cmath>
#include <string>

#include "Player/CameraController.h"
#include "Player/Gun.h"
#include "Player/PlayerMovement.h"
#include "Player/PlayerStatus.h"

namespace content {

namespace {

ew::SceneObject* Joint(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 pos) {
    auto* o = w.CreateObject(name, parent);
    o->transform().localPosition = pos;
    return o;
}

ew::MaterialPtr Paint(const char* name, ew::Color c) {
    auto m = ew::Material::Create(name, c);
    m->pattern = ew::Material::Pattern::None;  // plain cloth and skin, whatever the names
    m->blend = ew::Material::Blend::Normal;
    return m;
}

ew::SceneObject* Part(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 pos,
                      ew::MeshPtr mesh, const ew::MaterialPtr& mat) {
    auto* o = Joint(w, name, parent, pos);
    o->AddComponent<ew::MeshFilter>()->mesh = std::move(mesh);
    o->AddComponent<ew::MeshRenderer>()->materials = {mat};
    return o;
}

ew::SceneObject* Block(ew::World& w, const char* name, ew::SceneObject* parent, ew::Vector3 pos,
                       ew::Vector3 size, const ew::MaterialPtr& mat) {
    return Part(w, name, parent, pos, ew::Mesh::Box(size), mat);
}

float Ease(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The swing of a tool by the arm's pitch at time t (0..1) of it: from rest up to `raised` over the
// first 30 %, down to `struck` by 55 %, and back to rest by the end.
float Swing(float t, float rest, float raised, float struck) {
    if (t < 0.3f) return rest + (raised - rest) * Ease(t / 0.3f);
    if (t < 0.6f) return raised + (struck - raised) * Ease((t - 0.3f) / 0.25f);
    return struck + (rest - struck) * Ease((t - 0.6f) / 0.4f);
}

ew::Quaternion Pitch(float x, float y = 0, float z = 0) {
    return ew::Quaternion::Euler(x, y, z);
}

void ShowRenderers(ew::SceneObject* root, bool on) {
    if (!root) return;
    for (auto* r : root->GetComponentsInChildren<ew::MeshRenderer>(true))
        if (r->enabled() != on) r->SetEnabled(on);
}

ew::Color Rgb(int r, int g, int b) {
    return ew::Color::FromBytes(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// The skin's armor over the chest (the torso's block: 0.44 × 0.56 × 0.24 m, its centre 0.28 m up), a
// front and a back plate in the skin's cut; built hidden.
ew::SceneObject* BuildArmor(ew::World& w, ew::SceneObject* torso, const FigureLook& look) {
    auto body = Paint("FigureArmor", look.armor), trim = Paint("FigureArmorTrim", look.armorTrim);
    auto* armor = Joint(w, "Armor", torso, {0, 0.28f, 0});
    constexpr float kFront = 0.135f;  // just before the chest's front face
    const ew::Vector3 plate{0.48f, 0.46f, 0.04f};
    switch (look.detail) {
        case FigureLook::Detail::Beanie:  // quilted: padded rows, a collar, straps over the shoulders
            Block(w, "Front", armor, {0, -0.02f, kFront}, plate, body);
            Block(w, "Back", armor, {0, -0.02f, -kFront}, plate, body);
            for (int i = 0; i < 3; ++i)
                Block(w, "Quilt", armor, {0, 0.14f - 0.14f * static_cast<float>(i), kFront + 0.025f},
                      {0.46f, 0.025f, 0.015f}, trim);
            for (float x : {-0.15f, 0.15f})
                Block(w, "Strap", armor, {x, 0.26f, 0}, {0.09f, 0.04f, 0.3f}, trim);
            break;
        case FigureLook::Detail::Hood:  // studded leather, a broad pad on each shoulder
            Block(w, "Front", armor, {0, -0.02f, kFront}, plate, body);
            Block(w, "Back", armor, {0, -0.02f, -kFront}, plate, body);
            for (float x : {-0.12f, 0.12f})
                for (float y : {0.1f, -0.08f})
                    Block(w, "Stud", armor, {x, y, kFront + 0.03f}, {0.045f, 0.045f, 0.025f}, trim);
            for (float x : {-0.25f, 0.25f})
                Block(w, "ShoulderPad", armor, {x, 0.25f, 0}, {0.16f, 0.07f, 0.28f}, body);
            break;
        case FigureLook::Detail::Shades:  // a vest with two pouches on the belly and a raised collar
            Block(w, "Front", armor, {0, 0.0f, kFront}, {0.46f, 0.42f, 0.04f}, body);
            Block(w, "Back", armor, {0, 0.0f, -kFront}, {0.46f, 0.42f, 0.04f}, body);
            for (float x : {-0.11f, 0.11f})
                Block(w, "Pouch", armor, {x, -0.12f, kFront + 0.04f}, {0.15f, 0.12f, 0.05f}, trim);
            Block(w, "Collar", armor, {0, 0.25f, 0}, {0.34f, 0.06f, 0.3f}, trim);
            break;
        case FigureLook::Detail::WizardHat:  // a rounded breastplate with a gem in its middle
            Block(w, "Front", armor, {0, 0.02f, kFront}, {0.44f, 0.4f, 0.04f}, body);
            Block(w, "Back", armor, {0, 0.02f, -kFront}, {0.44f, 0.4f, 0.04f}, body);
            Block(w, "Rim", armor, {0, 0.23f, kFront + 0.01f}, {0.4f, 0.035f, 0.045f}, body);
            Part(w, "Gem", armor, {0, 0.05f, kFront + 0.03f}, ew::Mesh::Sphere(0.045f), trim);
            break;
    }
    armor->SetActive(false);
    return armor;
}

}  // namespace

const std::vector<FigureLook>& SkinLooks() {
    using Detail = FigureLook::Detail;
    static const std::vector<FigureLook> looks = {
        // Camper: forest green jacket, brown trousers, an orange beanie; a quilted tan vest
        {Rgb(70, 110, 60), Rgb(95, 70, 50), Rgb(235, 190, 150), Rgb(60, 45, 35), Rgb(90, 60, 35),
         Detail::Beanie, Rgb(225, 120, 40), Rgb(165, 130, 80), Rgb(105, 80, 50)},
        // Hooligan: red hoodie with its hood, dark jeans; black leather with steel studs
        {Rgb(170, 60, 50), Rgb(50, 55, 75), Rgb(225, 175, 135), Rgb(230, 230, 225), Rgb(40, 30, 25),
         Detail::Hood, Rgb(150, 50, 42), Rgb(45, 40, 40), Rgb(175, 180, 185)},
        // Cool guy: blue shirt, black trousers, sunglasses; an olive vest with pouches
        {Rgb(60, 90, 160), Rgb(35, 35, 40), Rgb(200, 150, 110), Rgb(200, 60, 50), Rgb(230, 200, 90),
         Detail::Shades, Rgb(20, 20, 25), Rgb(85, 95, 60), Rgb(55, 60, 40)},
        // Magician: purple robe to the knees, a pointed hat; a silver breastplate with a blue gem
        {Rgb(110, 70, 150), Rgb(70, 45, 95), Rgb(240, 205, 170), Rgb(60, 40, 80), Rgb(220, 220, 225),
         Detail::WizardHat, Rgb(60, 40, 110), Rgb(190, 195, 205), Rgb(70, 140, 230)},
    };
    return looks;
}

FigureLimbs BuildFigure(ew::World& w, ew::SceneObject* parent, const char* name, const FigureLook& look) {
    auto jacket = Paint("FigureJacket", look.jacket), trousers = Paint("FigureTrousers", look.trousers),
         skin = Paint("FigureSkin", look.skin), shoes = Paint("FigureShoes", look.shoes),
         hair = Paint("FigureHair", look.hair), detail = Paint("FigureDetail", look.detailColor),
         dark = Paint("FigureEyes", ew::Color::FromBytes(30, 25, 25));
    FigureLimbs f;
    auto* root = Joint(w, name, parent, {0, 0, 0});
    auto* hips = Joint(w, "Hips", root, {0, 0.88f, 0});
    Block(w, "Pelvis", hips, {0, 0, 0}, {0.36f, 0.16f, 0.22f}, trousers);
    ew::SceneObject* legs[2];
    for (int i = 0; i < 2; ++i) {
        float x = i == 0 ? -0.1f : 0.1f;
        legs[i] = Joint(w, i == 0 ? "LegL" : "LegR", hips, {x, -0.02f, 0});
        Block(w, "Leg", legs[i], {0, -0.4f, 0}, {0.15f, 0.8f, 0.17f}, trousers);
        Block(w, "Shoe", legs[i], {0, -0.81f, 0.04f}, {0.17f, 0.1f, 0.27f}, shoes);
    }
    auto* torso = Joint(w, "Torso", hips, {0, 0.08f, 0});
    Block(w, "Chest", torso, {0, 0.28f, 0}, {0.44f, 0.56f, 0.24f}, jacket);
    if (look.detail == FigureLook::Detail::WizardHat)  // the magician's robe reaches the knees
        Block(w, "Robe", torso, {0, -0.3f, 0}, {0.46f, 0.56f, 0.27f}, jacket);
    f.armor = &BuildArmor(w, torso, look)->transform();
    auto* head = Joint(w, "Head", torso, {0, 0.56f, 0});
    Block(w, "Face", head, {0, 0.16f, 0}, {0.28f, 0.28f, 0.28f}, skin);
    Block(w, "EyeL", head, {-0.065f, 0.19f, 0.142f}, {0.05f, 0.045f, 0.02f}, dark);
    Block(w, "EyeR", head, {0.065f, 0.19f, 0.142f}, {0.05f, 0.045f, 0.02f}, dark);
    Block(w, "Hair", head, {0, 0.3f, -0.01f}, {0.3f, 0.06f, 0.3f}, hair);
    Block(w, "HairBack", head, {0, 0.2f, -0.14f}, {0.3f, 0.2f, 0.03f}, hair);
    switch (look.detail) {
        case FigureLook::Detail::Beanie:
            Block(w, "Beanie", head, {0, 0.33f, 0}, {0.31f, 0.1f, 0.31f}, detail);
            Part(w, "Pompom", head, {0, 0.41f, 0}, ew::Mesh::Sphere(0.05f), detail);
            break;
        case FigureLook::Detail::Hood:
            Block(w, "Hood", head, {0, 0.17f, -0.1f}, {0.34f, 0.36f, 0.16f}, detail);
            Block(w, "HoodTop", head, {0, 0.33f, 0.02f}, {0.32f, 0.06f, 0.3f}, detail);
            break;
        case FigureLook::Detail::Shades:
            Block(w, "Shades", head, {0, 0.19f, 0.15f}, {0.26f, 0.06f, 0.02f}, detail);
            break;
        case FigureLook::Detail::WizardHat:
            Part(w, "HatBrim", head, {0, 0.31f, 0}, ew::Mesh::Cylinder(0.25f, 0.03f), detail);
            Part(w, "Hat", head, {0, 0.32f, 0}, ew::Mesh::Cone(0.17f, 0.42f), detail);
            break;
    }
    ew::SceneObject* arms[2];
    for (int i = 0; i < 2; ++i) {
        float x = i == 0 ? -0.29f : 0.29f;
        arms[i] = Joint(w, i == 0 ? "ArmL" : "ArmR", torso, {x, 0.52f, 0});
        Block(w, "Sleeve", arms[i], {0, -0.27f, 0}, {0.12f, 0.56f, 0.13f}, jacket);
        Block(w, "Hand", arms[i], {0, -0.6f, 0}, {0.1f, 0.11f, 0.1f}, skin);
    }
    // The grip in the right fist: a tool's +Y (its handle towards its head) points forward.
    auto* grip = Joint(w, "Grip", arms[1], {0, -0.6f, 0.02f});
    grip->transform().localRotation = Pitch(90);
    f.root = &root->transform();
    f.hips = &hips->transform();
    f.torso = &torso->transform();
    f.head = &head->transform();
    f.armL = &arms[0]->transform();
    f.armR = &arms[1]->transform();
    f.legL = &legs[0]->transform();
    f.legR = &legs[1]->transform();
    f.hand = &grip->transform();
    return f;
}

FigureLimbs BuildFirstPersonArms(ew::World& w, ew::SceneObject* camera, const FigureLook& look,
                                 std::vector<ew::MaterialPtr>* paints) {
    auto jacket = Paint("FirstPersonSleeve", look.jacket), skin = Paint("FirstPersonSkin", look.skin);
    if (paints) *paints = {jacket, skin};
    FigureLimbs f;
    auto* root = Joint(w, "FirstPersonArms", camera, {0, 0, 0});
    ew::SceneObject* arms[2];
    for (int i = 0; i < 2; ++i) {
        arms[i] = Joint(w, i == 0 ? "ArmL" : "ArmR", root, {i == 0 ? -0.3f : 0.3f, -0.5f, 0.15f});
        Block(w, "Sleeve", arms[i], {0, -0.27f, 0}, {0.11f, 0.56f, 0.12f}, jacket);
        Block(w, "Hand", arms[i], {0, -0.6f, 0}, {0.1f, 0.11f, 0.1f}, skin);
    }
    // The tool leans forward out of the fist, its head up and ahead in the view.
    auto* grip = Joint(w, "Grip", arms[1], {0, -0.6f, 0.02f});
    grip->transform().localRotation = Pitch(125);
    f.root = &root->transform();
    f.armL = &arms[0]->transform();
    f.armR = &arms[1]->transform();
    f.hand = &grip->transform();
    root->SetActive(false);
    return f;
}

void FigureRig::Start() {
    if (animator) {
        ew::Ref<FigureRig> self(this);
        attackHook_ = animator->triggerFired.Add([self](const std::string& name) {
            if (self && name == "Attack") self->swing_ = 0;
        });
    }
}

void FigureRig::OnDestroy() {
    if (animator && attackHook_) animator->triggerFired.Remove(attackHook_);
    attackHook_ = 0;
}

void FigureRig::LateUpdate() {
    float dt = std::min(time().deltaTime, 0.1f);
    if (swing_ >= 0 && (swing_ += dt / SWING_SECONDS) >= 1) swing_ = -1;
    if (hit_ >= 0 && (hit_ += dt / HIT_SECONDS) >= 1) hit_ = -1;
    if (status) {
        if (lastHealth_ >= 0 && status->_Health < lastHealth_ - 0.01f) hit_ = 0;
        lastHealth_ = status->_Health;
    }
    // A revolver's shot fires no animator trigger: every copy counts the gun's shots itself.
    Gun* gun = handBone ? handBone->gameObject()->GetComponentInChildren<Gun>() : nullptr;
    if (gun != shownGun_.get()) {
        shownGun_ = gun;
        gunShots_ = gun ? gun->shotsShown : 0;
    } else if (gun && gun->shotsShown != gunShots_) {
        gunShots_ = gun->shotsShown;
        swing_ = 0;
    }
    // Every skin's armor follows the character's armor switch (only the shown skin's is seen).
    const bool armored = status && status->_ArmorMesh && status->_ArmorMesh->activeSelf();
    for (const FigureLimbs& f : figures)
        if (f.armor && f.armor->gameObject()->activeSelf() != armored)
            f.armor->gameObject()->SetActive(armored);
    bool downed = animator && animator->GetBool("Downed");
    downed_ = std::clamp(downed_ + (downed ? dt : -dt) * 2.5f, 0.0f, 1.0f);
    breath_ += dt;

    bool fp = movement && movement->IsLocal() && cameraController && cameraController->isFirstPerson;
    for (size_t i = 0; i < figures.size(); ++i) {
        const FigureLimbs& f = figures[i];
        if (!f.root || !f.root->gameObject()->activeInHierarchy()) continue;
        Pose(f, dt);
        if (fp != wasFirstPerson_ || static_cast<int>(i) != shownLook_) {
            // In first person the figure is not drawn (the camera sits in its head), the arms are.
            ShowRenderers(f.root->gameObject(), !fp);
            if (i < looks.size() && firstPersonMaterials.size() >= 2) {
                firstPersonMaterials[0]->color = looks[i].jacket;
                firstPersonMaterials[1]->color = looks[i].skin;
            }
            shownLook_ = static_cast<int>(i);
        }
        if (!fp && handBone && f.hand)
            handBone->SetPositionAndRotation(f.hand->position(), f.hand->rotation());
    }
    if (fp != wasFirstPerson_ && firstPerson.root) firstPerson.root->gameObject()->SetActive(fp);
    wasFirstPerson_ = fp;
    if (fp) {
        PoseFirstPerson(dt);
        if (handBone && firstPerson.hand)
            handBone->SetPositionAndRotation(firstPerson.hand->position(), firstPerson.hand->rotation());
    }
}

void FigureRig::Pose(const FigureLimbs& f, float dt) {
    const ew::Animator* a = animator.get();
    float speed = a ? a->GetFloat("Move") : 0;
    bool jump = a && a->GetBool("Jump"), climb = a && a->GetBool("Climb");
    float climbSpeed = a ? a->GetFloat("ClimbSpeed") : 0;
    bool holding = a && a->GetLayerWeight(1) > 0.5f;
    Handle held = movement ? movement->_Handle : Handle::None;
    bool gun = holding && (held == Handle::Pistol || held == Handle::Bow);

    float run = std::clamp(speed / RUN_SPEED, 0.0f, 1.0f);
    bool walking = speed > 0.05f && air_ < 0.12f && !climb;
    // The stride advances with the distance covered: about one step per 0.7 m.
    if (walking) stride_ += dt * speed * 4.5f;
    float s = std::sin(stride_);
    float amp = walking ? 22 + 30 * run : 0;
    float breathe = std::sin(breath_ * 1.7f);

    float legL = -s * amp, legR = s * amp;
    float armL = s * amp * 0.8f, armR = -s * amp * 0.8f;
    float armLOut = -5 - 1.5f * breathe, armROut = 5 + 1.5f * breathe;
    float lean = walking ? 4 + 8 * run : 0, twist = 0, headPitch = 0;
    float bob = walking ? std::abs(std::cos(stride_)) * (0.02f + 0.04f * run) : 0.006f * breathe;

    // Off the ground for more than a moment (not the odd step without ground contact): legs tucked, arms
    // out, blended in and out.
    air_ = jump && !climb ? air_ + dt : 0;
    float j = Ease((air_ - 0.12f) / 0.15f);
    if (j > 0) {
        legL += (-35 - legL) * j, legR += (15 - legR) * j;
        armL += (-30 - armL) * j, armR += (-30 - armR) * j;
        armLOut += (-35 - armLOut) * j, armROut += (35 - armROut) * j;
    }
    if (climb) {
        climb_ += dt * climbSpeed * 6;
        float c = std::sin(climb_);
        armL = -160 + 25 * c, armR = -160 - 25 * c;
        legL = -40 * (0.5f + 0.5f * c), legR = -40 * (0.5f - 0.5f * c);
        armLOut = -8, armROut = 8, lean = 0;
    }
    if (holding && !climb) armR = gun ? -70 : armR * 0.3f - 30;  // the tool carried in front
    if (gun && held == Handle::Bow) armL = -80, armLOut = 15;
    if (swing_ >= 0 && !climb) {
        if (gun) {
            // The shot: the arm straight at the target, a kick at the start.
            armR = -90 - 18 * std::max(0.0f, 1 - swing_ * 5);
        } else {
            // The swing: wind up over the shoulder, strike down and across, recover.
            armR = Swing(swing_, armR, -165, -25);
            twist = Swing(swing_, 0, 15, -20);
            lean += swing_ >= 0.3f && swing_ < 0.6f ? 10 * Ease((swing_ - 0.3f) / 0.25f) : 0;
        }
    }
    if (hit_ >= 0) {
        float k = std::sin(hit_ * 3.14159f);
        lean -= 18 * k, headPitch -= 15 * k;
        armLOut -= 25 * k, armROut += 25 * k;
    }
    if (downed_ > 0) {  // lying on the back, arms out
        armL += (-10 - armL) * downed_, armR += (-10 - armR) * downed_;
        armLOut += (-70 - armLOut) * downed_, armROut += (70 - armROut) * downed_;
        legL *= 1 - downed_, legR *= 1 - downed_;
        legL += -8 * downed_, legR += 8 * downed_;
    }

    if (sitting) {  // on a log 0.45 m high, knees bent forward, forearms out to the warmth
        legL = -85, legR = -80, armL = -55 + 2 * breathe, armR = -50 - 2 * breathe;
        legL = -72, legR = -68, armLOut = -12, armROut = 12, lean = 12, bob = -0.55f;
    }
    f.legL->localRotation = Pitch(legL);
    f.legR->localRotation = Pitch(legR);
    f.armL->localRotation = Pitch(armL, 0, armLOut);
    f.armR->localRotation = Pitch(armR, 0, armROut);
    f.torso->localRotation = Pitch(lean, twist, 0);
    f.head->localRotation = Pitch(headPitch - lean * 0.5f, -twist * 0.5f, 0);
    f.hips->localPosition = ew::Vector3(0, 0.88f + bob, 0);
    // Downed: the whole figure tips over backwards onto the ground.
    f.root->localRotation = Pitch(-82 * Ease(downed_));
    f.root->localPosition = ew::Vector3(0, 0.16f * Ease(downed_), 0);
}

void FigureRig::PoseFirstPerson(float dt) {
    (void)dt;
    const FigureLimbs& f = firstPerson;
    if (!f.armR) return;
    const ew::Animator* a = animator.get();
    float speed = a ? a->GetFloat("Move") : 0;
    bool holding = a && a->GetLayerWeight(1) > 0.5f;
    float sway = std::sin(stride_) * std::min(speed / RUN_SPEED, 1.0f) * 4;
    float breathe = std::sin(breath_ * 1.7f);
    // Forearms reaching forward from below the view; the left one only shows while walking empty-handed.
    float armR = holding ? -109 + sway : -100 + sway, armL = -100 - sway;
    float yawR = -8;
    if (swing_ >= 0) {
        armR = Swing(swing_, armR, -150, -60);
        yawR = Swing(swing_, -8, -8, -22);
    }
    f.armR->localRotation = Pitch(armR + breathe, yawR, 6);
    f.armL->localRotation = Pitch(armL - breathe, 8, -6);
    f.armL->gameObject()->SetActive(!holding);
}

}  // namespace content
