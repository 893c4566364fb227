#pragma once
// The forward renderer. For each enabled camera of the world (in depth order): the sky or the clear
// colour, the meshes of MeshRenderers lit by the sun, up to kMaxLights spot and point lights and the
// ambient light, under the fog of RenderSettings; extra materials named "Outline" as a rim around their
// shape (the highlight of what the player aims at), other extra materials over it; then the decals,
// transparent surfaces (back to front), particles, world-space texts and world-space canvases. The
// screen-space interface is drawn by the caller afterwards (DrawInterface).
//
// Quality: the current level's draw distance culls what lies beyond it, its particle switch turns
// particles off, and the cheapest level (0) also leaves out the surface patterns. Shadows are soft
// contact shadows (a blot on the ground under each small shape that casts them) within the level's
// shadow distance; there are no shadow maps.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Gl.h"
#include "ParticleSim.h"
#include "RenderMath.h"
#include "UiBatch.h"
#include "UiDraw.h"
#include "engine/Render.h"

namespace ew {
class World;
class Camera;
class ParticleSystem;
class MeshRenderer;
}  // namespace ew

namespace ew::client {

struct RenderStats {
    int drawCalls = 0;
    int meshesDrawn = 0;
    int meshesCulled = 0;
    int particles = 0;
    int lights = 0;
};

class Renderer {
  public:
    static constexpr size_t kMaxLights = 8;

    Renderer();
    ~Renderer();
    bool Init(UiBatch& ui, std::string* error);
    void Shutdown();
    // Draws the world's cameras into the current framebuffer of width × height pixels. `realTime` is
    // seconds of wall time (animations of the sky and carets), `dt` the frame's game time.
    void Render(World& world, int width, int height, double realTime, float dt);
    // The screen-space canvases, in their draw order, over the whole window.
    // Texts drawn are added to `texts` when given.
    void DrawInterface(World& world, int width, int height, double realTime,
                       std::vector<DrawnText>* texts = nullptr);
    const RenderStats& stats() const { return stats_; }
    // The world (not the interface) is drawn at this fraction of the window's resolution and scaled up,
    // for machines that cannot fill every pixel in time. 1 draws at full resolution.
    void SetResolutionScale(float scale);
    float resolutionScale() const { return scale_; }

  private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        std::weak_ptr<Mesh> source;  // custom and terrain meshes: rebuilt when the data object is gone
        long lastUsed = 0;
    };
    struct Item;   // one mesh × material to draw
    struct Scene;  // what one frame draws (collected once, drawn by every camera)

    GpuMesh* MeshFor(const MeshPtr& mesh);
    void Upload(GpuMesh& g, const struct MeshData& d);
    void Release(GpuMesh& g);
    void Collect(World& world, Scene& s);
    void Simulate(Scene& s, float dt);
    // `k`: the resolution scale of the target being drawn into.
    void DrawCamera(Camera& cam, Scene& s, float k, double realTime);
    void DrawSky(const Scene& s, const Matrix4x4& vp);
    void DrawItems(std::vector<Item>& items);
    void DrawMesh(const Item& it, GLuint& boundVao);
    void DrawOutlines(std::vector<Item>& items, const Camera& cam, float viewportHeight);
    void DrawDecals(const Scene& s, const Camera& cam, const Matrix4x4& vp);
    void DrawParticles(const Scene& s, const Camera& cam, const Matrix4x4& vp);
    void DrawWorldTexts(const Scene& s, const Camera& cam, const Matrix4x4& vp, double realTime);

    UiBatch* ui_ = nullptr;
    GLuint lit_ = 0, sky_ = 0, skyVao_ = 0;
    std::unordered_map<std::string, GpuMesh> primitives_;
    std::unordered_map<const Mesh*, GpuMesh> custom_;
    std::unordered_map<unsigned long, ParticleEmitterSim> emitters_;
    std::unordered_map<unsigned long, long> emitterSeen_;
    long frame_ = 0;
    RenderStats stats_;
    float scale_ = 1;
    GLuint fbo_ = 0, fboColor_ = 0, fboDepth_ = 0;
    int fboW_ = 0, fboH_ = 0;
};

}  // namespace ew::client
