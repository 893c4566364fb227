#pragma once
// Camera: a component that looks along its object's forward (+Z) axis, with its up (+Y) axis up on
// screen. The client draws the world through every enabled camera (in `depth` order); headless, cameras
// still answer the projection questions below, against the world's Screen (1280 × 720 headless).
//
// Spaces:
//   world    metres, left-handed, Y up, Z forward (Math.h).
//   viewport (0, 0) bottom-left to (1, 1) top-right of the camera's `rect`; z = distance in front.
//   screen   pixels, origin bottom-left, y up (Screen.h); z = distance in front.
// "Distance in front" is the distance along the camera's forward axis (not the distance to the eye), in
// world units: negative for points behind the camera. A point behind a perspective camera projects
// mirrored through the centre of the view (as with a real projection): the game undoes this with
// (width − x, height − y) when it wants a marker at the edge in the point's direction.
//
// The camera's own scale is ignored; its position and rotation are its transform's world values, read at
// the time of each call (no caching).
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Matrix4x4.h"

namespace ew {

class World;

class Camera final : public Component {
  public:
    enum class ClearFlags { Skybox, SolidColor, Depth, Nothing };
    // Normalised viewport rectangle of the screen this camera draws into (x, y from the bottom-left).
    struct ViewportRect {
        float x = 0, y = 0, width = 1, height = 1;
    };

    // --- data (plain fields; the client reads them) ----------------------------------------------
    float fieldOfView = 60.0f;     // vertical, degrees (perspective)
    float nearClipPlane = 0.3f;    // metres, > 0
    float farClipPlane = 1000.0f;  // metres, > near
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the vertical view size in metres (orthographic)
    float depth = 0;                // draw order: lower first
    unsigned cullingMask = ~0u;     // layers drawn (bit per layer 0..31)
    ClearFlags clearFlags = ClearFlags::Skybox;
    Color backgroundColor = Color(0.19f, 0.3f, 0.47f, 0);
    ViewportRect rect;

    // --- lookup ----------------------------------------------------------------------------------
    // The first enabled camera (active in the hierarchy) whose object is tagged "MainCamera", in the order
    // the cameras were enabled; null when there is none. main() reads the current world.
    static Camera* main();
    static Camera* main(World& world);
    // Every enabled camera of the world, sorted by depth (ties in enable order).
    static std::vector<Camera*> allCameras(World& world);

    // --- sizes -----------------------------------------------------------------------------------
    // The camera's part of the screen, in pixels.
    float pixelX() const;
    float pixelY() const;
    float pixelWidth() const;
    float pixelHeight() const;
    float aspect() const;  // pixelWidth / pixelHeight

    // --- matrices (for the renderer) -------------------------------------------------------------
    // World → OpenGL view space (right-handed, looking down −Z): the Z flip is part of this matrix.
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const;
    // OpenGL projection for this camera's aspect (Matrix4x4::Perspective or ::Orthographic).
    Matrix4x4 projectionMatrix() const;
    // projectionMatrix() * worldToCameraMatrix().
    Matrix4x4 viewProjectionMatrix() const;

    // --- projections -----------------------------------------------------------------------------
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // `viewport.z` / `screen.z` is the distance in front of the camera of the point wanted.
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    // A ray from the near plane through the point (z is ignored): from the eye outwards for perspective,
    // along the forward axis for orthographic cameras.
    Ray ViewportPointToRay(Vector3 viewport) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ScreenPointToRay(Vector2 screen) const { return ScreenPointToRay(Vector3(screen.x, screen.y, 0)); }

    void OnEnable() override;
    void OnDisable() override;

  private:
    // Half the view size at distance 1 (perspective) or in metres (orthographic), vertically.
    float halfHeightFactor() const;
};

// The world's enabled cameras in enable order (used by Camera::main; a world service).
struct CameraRegistry {
    std::vector<Camera*> enabled;
};

}  // namespace ew
