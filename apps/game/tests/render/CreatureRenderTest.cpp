// The creatures' templates drawn by the real renderer (Mesa's software OpenGL under Xvfb): the wolf on
// its four legs with its tail, walking and then dead on its side, and the moose at night with its pale
// antlers and glowing eyes; and the player's four skins in their armor. Each picture is also written to a PNG
// ($EMBERWOOD_RENDER_OUT, or the working directory) for people to look at.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <engine/Animator.h>
#include <engine/Camera.h>
#include <engine/Render.h>
#include <engine/SceneObject.h>
#include <engine/Screen.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include "AI/CreaturePose.h"
#include "AI/MooseAI.h"
#include "AI/WolfAI.h"
#include "Gl.h"
#include "GpuFixture.h"
#include "Renderer.h"
#include "UiBatch.h"
#include "client/Font.h"
#include "client/GameWindow.h"
#include "client/Png.h"
#include "content/FigureRig.h"
#include "content/Pieces.h"

using namespace ew;
using namespace ew::client;

namespace {

constexpr int W = 320, H = 240;

class CreatureRender : public GpuTest<W, H> {
  protected:
    void SetUp() override {
        if (!gpu->ok) GTEST_SKIP() << "no OpenGL 3.3 context: " << gpu->error;
        scope_ = std::make_unique<World::Scope>(world);
        Screen::Of(world).SetSize(W, H);
        content::RegisterCreatureTemplates(world);
        auto* ground = world.CreateObject("Ground");
        ground->AddComponent<MeshFilter>()->mesh = Mesh::Box({40, 1, 40});
        ground->AddComponent<MeshRenderer>()->materials = {
            Material::Create("Ground", Color::FromBytes(64, 84, 46))};
        ground->transform().SetPosition({0, -0.5f, 0});
    }
    void TearDown() override { scope_.reset(); }

    Camera* Look(Vector3 from, Vector3 at, Color sky) {
        auto* camObj = world.CreateObject("Camera");
        camObj->tag = "MainCamera";
        auto* cam = camObj->AddComponent<Camera>();
        cam->clearFlags = Camera::ClearFlags::SolidColor;
        cam->backgroundColor = sky;
        camObj->transform().SetPosition(from);
        camObj->transform().SetRotation(Quaternion::LookRotation(at - from));
        return cam;
    }
    void Light(Vector3 euler, float intensity, Color ambient) {
        auto* o = world.CreateObject("Sun");
        auto* l = o->AddComponent<ew::Light>();
        l->type = ew::Light::Type::Directional;
        l->intensity = intensity;
        o->transform().SetRotation(Quaternion::Euler(euler));
        auto& rs = RenderSettings::Of(world);
        rs.fog = false;
        rs.ambientLight = ambient;
        rs.ambientIntensity = 1;
    }
    // Steps the world `frames` times and draws the last frame; the picture is kept and written out.
    void Draw(const std::string& name, int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Advance(1.0 / 30);
        gpu->renderer.Render(world, W, H, 0, 1.0f / 30);
        std::vector<uint8_t> rgba(W * H * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        image_ = Image{W, H, 4, std::vector<uint8_t>(rgba.size())};
        for (int y = 0; y < H; ++y)  // GL rows are bottom to top
            std::copy_n(&rgba[(H - 1 - y) * W * 4], W * 4, &image_.pixels[y * W * 4]);
        const char* dir = std::getenv("EMBERWOOD_RENDER_OUT");
        WritePng(std::string(dir ? dir : ".") + "/" + name + ".png", image_);
    }
    // Pixels near a colour (each channel within `tol` of 0-255 values).
    int Count(int r, int g, int b, int tol) const {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = image_.At(x, y);
                n += std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
            }
        return n;
    }
    // The height of the picture's rows that hold pixels like this colour (the shape's extent on screen).
    int RowsWith(int r, int g, int b, int tol) const {
        int top = H, bottom = -1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = image_.At(x, y);
                if (std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        return bottom < top ? 0 : bottom - top + 1;
    }

    World world;
    Image image_;

  private:
    std::unique_ptr<World::Scope> scope_;
};

TEST_F(CreatureRender, AGreyWolfStandsOnFourLegsWalksAndLiesOnItsSideWhenDead) {
    Light({50, -30, 0}, 1.1f, Color(0.45f, 0.45f, 0.5f));
    SceneObject* wolf = world.Instantiate("Wolf", {0, 0, 0}, Quaternion::Euler(0, 90, 0));
    ASSERT_NE(wolf, nullptr);
    Look({0.6f, 1.1f, -3.2f}, {0, 0.5f, 0}, Color::FromBytes(150, 180, 210));
    Draw("wolf_standing", 2);
    const int grey = Count(120, 122, 128, 45);
    EXPECT_GT(grey, 1500) << "a grey wolf fills part of the picture";
    const int standing = RowsWith(120, 122, 128, 45);

    // Walking: the legs swing from the animator's speed.
    auto* animator = wolf->GetComponent<Animator>();
    animator->SetFloat("Speed", 4);
    auto* leg = wolf->transform().Find("Body")->Find("Leg_FL");
    ASSERT_NE(leg, nullptr);
    Draw("wolf_running", 6);
    EXPECT_GT(std::abs(Quaternion::Angle(leg->localRotation, Quaternion::identity())), 5) << "the leg swings";

    animator->SetFloat("Speed", 0);
    animator->SetTrigger("Die");
    Draw("wolf_dead", 30);
    EXPECT_LT(RowsWith(120, 122, 128, 45), standing) << "lying down it is lower on the screen";
}

TEST_F(CreatureRender, TheMooseIsDarkWithPaleAntlersAndEyesThatGlowAtNight) {
    Light({20, -30, 0}, 0.12f, Color(0.08f, 0.09f, 0.14f));  // moonlight
    content::BuildCreatures(world);
    auto* moose = world.FindObjectOfType<MooseAI>(true);
    ASSERT_NE(moose, nullptr);
    moose->gameObject()->SetActive(true);
    moose->transform().SetPosition({0, 0, 0});
    moose->transform().SetRotation(Quaternion::Euler(0, 180, 0));  // facing the camera
    Look({1.2f, 2.0f, -4.8f}, {0, 1.6f, 0}, Color::FromBytes(14, 16, 28));
    Draw("moose_night", 2);
    EXPECT_GT(Count(245, 240, 215, 45), 6) << "the eyes glow";
    EXPECT_GT(Count(0, 0, 0, 0) + Count(14, 16, 28, 6), W * H / 3) << "a night picture";
    // Under daylight the antlers are pale against the dark body.
    for (auto* l : world.FindObjectsOfType<ew::Light>()) l->intensity = 1.2f;
    RenderSettings::Of(world).ambientLight = Color(0.5f, 0.5f, 0.55f);
    Draw("moose_day", 1);
    EXPECT_GT(Count(240, 230, 205, 50), 100) << "pale antlers";
    EXPECT_GT(Count(52, 38, 30, 30), 1000) << "a dark brown body";
}

// The four skins side by side, facing the camera, each in its own armor: every armor's colour shows.
TEST_F(CreatureRender, TheFourSkinsEachWearArmorOfTheirOwnCut) {
    Light({40, 160, 0}, 1.1f, Color(0.5f, 0.5f, 0.55f));
    const auto& looks = content::SkinLooks();
    for (size_t i = 0; i < looks.size(); ++i) {
        auto* spot = world.CreateObject("Spot");
        spot->transform().SetPosition({1.5f - static_cast<float>(i), 0, 0});
        spot->transform().SetRotation(Quaternion::Euler(0, 180, 0));  // facing the camera
        content::FigureLimbs f = content::BuildFigure(world, spot, "Figure", looks[i]);
        f.armor->gameObject()->SetActive(true);
    }
    Look({0, 1.3f, -3.6f}, {0, 1.0f, 0}, Color::FromBytes(150, 180, 210));
    Draw("skins_armor", 1);
    for (size_t i = 0; i < looks.size(); ++i) {
        const Color c = looks[i].armor;
        EXPECT_GT(
            Count(static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255), 40),
            40)
            << "the armor of skin " << i;
    }
}

}  // namespace
