#pragma once
// The forward renderer: for each enabled camera of the world, the sky, the meshes of MeshRenderers lit by
// the sun, spot and point lights and the ambient light, under exponential or linear fog; then decals,
// transparent surfaces, particles, world-space texts and world-space canvases.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Gl.h"
#include "UiBatch.h"
#include "engine/Render.h"

namespace ew {
class World;
class Camera;
class ParticleSystem;
}  // namespace ew

namespace ew::client {

struct RenderStats {
    int drawCalls = 0;
    int meshesDrawn = 0;
    int particles = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    bool Init(UiBatch& ui, std::string* error);
    void Shutdown();
    // Draws the world's cameras into the current framebuffer of width × height pixels.
    void Render(World& world, int width, int height, double realTime);
    const RenderStats& stats() const { return stats_; }

private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        Vector3 centre;
        float radius = 0;
        std::weak_ptr<Mesh> source;  // custom and terrain meshes: rebuilt when the data object changes
    };
    struct Particle {
        Vector3 pos, vel;
        float age, life, size;
        Color color;
    };
    struct Emitter {
        std::vector<Particle> particles;
        double carry = 0;  // fractional particles owed by the emission rate
        unsigned seed = 1;
        bool seen = false;
    };
    struct Scene;  // what one frame draws (collected once, drawn by every camera)

    GpuMesh* MeshFor(const MeshPtr& mesh);
    void Upload(GpuMesh& g, const struct MeshData& d);
    void Collect(World& world, Scene& s);
    void Simulate(World& world, Scene& s, float dt);
    void DrawCamera(World& world, Camera& cam, Scene& s, int width, int height, double realTime);

    UiBatch* ui_ = nullptr;
    GLuint lit_ = 0, sky_ = 0, skyVao_ = 0;
    std::unordered_map<std::string, GpuMesh> primitives_;
    std::unordered_map<const Mesh*, GpuMesh> custom_;
    std::unordered_map<unsigned long, Emitter> emitters_;
    long frame_ = 0;
    double lastGameTime_ = -1;
    RenderStats stats_;
};

}  // namespace ew::client
