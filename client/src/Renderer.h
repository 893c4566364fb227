#pragma once
// The forward renderer. For each enabled camera of the world (in depth order): the sky or the clear
// colour, the meshes of MeshRenderers lit by the sun, up to kMaxLights spot and point lights and the
// ambient light, under the fog of RenderSettings; extra materials named "Outline" as a rim around their
// shape (the highlight of what the player aims at), other extra materials over it; then the decals,
// transparent surfaces (back to front), particles, world-space texts and world-space canvases. The
// screen-space interface is drawn by the caller afterwards (DrawInterface).
//
// Meshes are drawn instanced: a pass groups what it draws by mesh and material and draws each group in
// one call, nearest groups first; materials equal in all that is drawn count as one, and the ground's
// height-field blocks are joined into one mesh per area. Round shapes beyond a few tens of metres use a
// coarser version.
//
// Quality: the current level's draw distance culls what lies beyond it, its particle switch turns
// particles off, and the cheapest level (0) also leaves out the surface patterns. With a shadow distance
// the sun casts shadows from one map fitted to the view (that distance ahead of the camera) and the first
// spot light with shadows (the campfire's) from a map of its own; levels with anti-aliasing smooth the
// frame's edges in a last pass. Where shadow maps cannot be made, soft contact shadows (a blot on the
// ground under each small shape) stand in.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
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
    int meshesDrawn = 0;  // instances, in every pass of the main cameras
    int shadowCasters = 0;
    int meshesCulled = 0;
    int particles = 0;
    int lights = 0;
    int flushes = 0;  // times the driver was told to start drawing what it had been handed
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
    // Collects what the next Render draws and steps its particles, without drawing (Render does it
    // itself when not called). Called while the driver still draws the last frame, this work overlaps
    // with it on a software renderer.
    void Prepare(World& world, float dt);
    // The screen-space canvases, in their draw order, over the whole window.
    // Texts drawn are added to `texts` when given.
    void DrawInterface(World& world, int width, int height, double realTime,
                       std::vector<DrawnText>* texts = nullptr);
    const RenderStats& stats() const { return stats_; }
    // The world (not the interface) is drawn at this fraction of the window's resolution and scaled up,
    // for machines that cannot fill every pixel in time. 1 draws at full resolution.
    void SetResolutionScale(float scale);
    float resolutionScale() const { return scale_; }
    // A software renderer draws what it was handed only once told to (a flush), and until then its
    // drawing threads wait while the calling thread works out every vertex of the frame. The renderer
    // hands its work on every `triangles` triangles drawn, so that those threads draw the first shapes
    // while the next are still being set up. 0: only where the frame's own passes end.
    static constexpr int kFlushTriangles = 4000;
    void SetFlushTriangles(int triangles) { flushTriangles_ = triangles; }

  private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        float longestEdge = 0;       // of its triangles, in the mesh's own units
        std::weak_ptr<Mesh> source;  // custom and terrain meshes: rebuilt when the data object is gone
        long lastUsed = 0;
    };
    struct LitUniforms {
        GLint viewProj, color, emission, ambientSky, ambientGround, sunDir, sunColor, lightPos, lightDir,
            lightColor, lightCone, eye, fogColor, fogParams, spotShadowLight, sunShadowMap, spotShadowMap,
            sunShadowVP, spotShadowVP, shadowBias, spotPos, spotDir, spotCone;
    };
    struct LitProgram {
        GLuint id = 0;
        LitUniforms u{};
        long viewStamp = -1;  // the view whose uniforms it holds
    };
    // What one camera's view sets on every lit program it draws with.
    struct ViewUniforms {
        Matrix4x4 viewProj, sunShadowVP, spotShadowVP;
        Vector3 ambientSky, ambientGround, sunDir, sunColor, eye, fogColor, fogParams;
        int lightCount = 0, fogMode = 0, spotShadowLight = -1;
        float lightPos[3 * kMaxLights] = {}, lightDir[3 * kMaxLights] = {}, lightColor[3 * kMaxLights] = {},
                           lightCone[3 * kMaxLights] = {};
        float shadowBias[2] = {0, 0};
        Vector3 spotPos, spotDir, spotCone;  // the shadowed spot light (per-vertex lit ground)
        int variantBits = 0;  // the variant bits of the shadow lookups and the lights of this view
        long stamp = 0;
    };
    // The lit program of a variant (compiled when first needed), bound, with the view's uniforms.
    LitProgram* UseLit(int variant);
    struct Item;   // one mesh × material to draw
    struct Scene;  // what one frame draws (collected once, drawn by every camera)

    struct ShadowMap {
        GLuint fbo = 0, tex = 0;
        int size = 0;
        bool drawn = false;  // this frame
        Matrix4x4 viewProj;
    };
    GpuMesh* MeshFor(const MeshPtr& mesh, bool low);
    // Shares one material among the items whose materials draw alike, and joins the ground's many
    // blocks into a few meshes per area, so that they are drawn in few calls.
    void ShareMaterials(Scene& s);
    void MergeGround(Scene& s);
    // A ground block a light reaches, divided into triangles of about a metre so that lighting it per
    // vertex follows the light's fall-off (kept while the block keeps its shape), in two: the triangles
    // the shadowed spot light `spot` can reach, and the rest, which it adds nothing to. Either is null
    // when it has no triangles; without a spot all is in the first.
    std::pair<GpuMesh*, GpuMesh*> DividedGround(const Item& it, const LocalLight* spot);
    void Upload(GpuMesh& g, const struct MeshData& d);
    void Release(GpuMesh& g);
    // Releases the kept meshes (joined or divided ground) not drawn for a while, each entry's by `release`.
    template <class Kept, class ReleaseEntry>
    void ReleaseUnused(Kept& kept, ReleaseEntry release);
    void Collect(World& world, Scene& s);
    void Simulate(Scene& s, float dt);
    // `k`: the resolution scale of the target being drawn into.
    void DrawCamera(Camera& cam, Scene& s, float k, double realTime);
    void DrawSky(const Scene& s, const Matrix4x4& vp);
    // Draws items in instanced batches of one mesh and material; `depthOnly` for shadow maps (the depth
    // program bound), `keepOrder` for transparent surfaces. `eye` picks each item's level of detail.
    void DrawItems(const std::vector<Item>& items, Vector3 eye, bool depthOnly = false,
                   bool keepOrder = false);
    // Points the instance attributes of the bound vertex array at instance `first` of the buffer.
    void BindInstances(size_t first);
    // Renders the shadow maps of this frame's sun and shadowed spot light for a camera.
    void DrawShadowMaps(const Camera& cam, Scene& s, const std::vector<LocalLight>& lights, int spotIndex);
    bool RenderShadowMap(ShadowMap& map, const Matrix4x4& vp, int size, const Scene& s, Vector3 eye);
    void DrawOutlines(std::vector<Item>& items, const Camera& cam, float viewportHeight);
    // `viewWidth` × `viewHeight`: the view's size in pixels.
    void DrawDecals(const Scene& s, const Camera& cam, const Matrix4x4& vp, float viewWidth,
                    float viewHeight);
    void DrawParticles(const Scene& s, const Camera& cam, const Matrix4x4& vp);
    void DrawWorldTexts(const Scene& s, const Camera& cam, const Matrix4x4& vp, double realTime);

    UiBatch* ui_ = nullptr;
    GLuint lit_ = 0, skyVao_ = 0, depth_ = 0, post_ = 0, smooth_ = 0;
    GLuint skies_[4] = {};  // the sky without and with the sun's glow (1) and the stars (2)
    std::unordered_map<int, LitProgram> litPrograms_;
    ViewUniforms view_;
    GLuint boundProgram_ = 0;
    GLuint instances_ = 0;  // the per-instance buffer, refilled by every pass
    std::vector<float> instanceData_;
    ShadowMap sunShadow_, spotShadow_;
    bool shadowMapsWork_ = true;  // false once a shadow framebuffer was found incomplete
    std::unordered_map<std::string, GpuMesh> primitives_;
    // The primitive meshes each shape data object was last drawn with, so that a frame finds them
    // without formatting its key again; checked against the shape's own values every time.
    struct PrimitiveOf {
        std::weak_ptr<Mesh> source;
        int kind = 0;
        Vector3 size;
        float radius = 0, height = 0;
        GpuMesh* full = nullptr;
        GpuMesh* low = nullptr;
    };
    std::unordered_map<const Mesh*, PrimitiveOf> primitiveOf_;
    std::unordered_map<const Mesh*, GpuMesh> custom_;
    // Ground blocks joined into one mesh per area and look (see MergeGround), kept while their blocks
    // stay as they are.
    struct MergedGround {
        uint64_t signature = 0;
        GpuMesh gpu;
        Vector3 centre;
        float radius = 0;
        long lastUsed = 0;
    };
    std::map<std::tuple<uint64_t, unsigned, long, long>, MergedGround> merged_;
    struct DividedMesh {
        uint64_t signature = 0;
        GpuMesh reached, missed;  // the triangles the shadowed spot reaches, and the others
        long lastUsed = 0;
    };
    // By the block's transform: where the shadowed spot reaches depends on where the block lies, so
    // blocks that share a mesh are divided each on its own.
    std::unordered_map<const void*, DividedMesh> divided_;
    std::unordered_map<unsigned long, ParticleEmitterSim> emitters_;
    std::unordered_map<unsigned long, long> emitterSeen_;
    long frame_ = 0;
    RenderStats stats_;
    std::unique_ptr<Scene> prepared_;
    float scale_ = 1;
    int flushTriangles_ = kFlushTriangles;
    long unflushedTriangles_ = 0;  // drawn since the last flush
    GLuint fbo_ = 0, fboColor_ = 0, fboDepth_ = 0;
    int fboW_ = 0, fboH_ = 0;
};

}  // namespace ew::client
