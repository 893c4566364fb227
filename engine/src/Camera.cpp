/*
 * Finds cameras in a world and converts points between world, viewport and screen space. Enabled
 * cameras sit in the world's CameraRegistry in the order they were enabled, and the lookups walk
 * that list. World to screen goes through viewport space, first by the transform and the half size
 * of the view, then by the pixel rectangle; the way back takes the same steps in reverse. The
 * point conversions do not use the matrices, so a change to one path must be matched in the other.
 */
#include "engine/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/World.h"

namespace ew {

namespace {
// Points exactly in the eye plane would divide by zero; they project as if a hair in front (or behind).
constexpr float kMinDepth = 1e-7f;
// The sign is kept, so -1e-9 becomes -1e-7 and a point just behind the eye still counts as behind.
float SafeDepth(float z) {
    return std::fabs(z) < kMinDepth ? std::copysign(kMinDepth, z) : z;
}
}  // namespace

// --- lookup --------------------------------------------------------------------------------------

Camera* Camera::main() {
    World* w = World::CurrentPtr();
    return w ? main(*w) : nullptr;
}

// With several tagged cameras the one enabled earliest wins; depth plays no part here.
Camera* Camera::main(World& world) {
    auto* reg = world.FindService<CameraRegistry>();
    if (!reg) return nullptr;
    for (Camera* c : reg->enabled)
        if (c->isActiveAndEnabled() && c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras(World& world) {
    std::vector<Camera*> out;
    if (auto* reg = world.FindService<CameraRegistry>())
        for (Camera* c : reg->enabled)
            if (c->isActiveAndEnabled()) out.push_back(c);
    // The stable sort leaves cameras of equal depth in the order they were enabled.
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

void Camera::OnEnable() {
    auto& reg = world().Service<CameraRegistry>();
    if (std::find(reg.enabled.begin(), reg.enabled.end(), this) == reg.enabled.end())
        reg.enabled.push_back(this);
}

void Camera::OnDisable() {
    // Erasing keeps the order of the rest, which main() and the ties in allCameras() depend on.
    if (auto* reg = world().FindService<CameraRegistry>())
        reg->enabled.erase(std::remove(reg->enabled.begin(), reg->enabled.end(), this), reg->enabled.end());
}

// --- sizes ---------------------------------------------------------------------------------------

float Camera::pixelX() const {
    return rect.x * static_cast<float>(Screen::Of(world()).width);
}
float Camera::pixelY() const {
    return rect.y * static_cast<float>(Screen::Of(world()).height);
}
float Camera::pixelWidth() const {
    return rect.width * static_cast<float>(Screen::Of(world()).width);
}
float Camera::pixelHeight() const {
    return rect.height * static_cast<float>(Screen::Of(world()).height);
}
float Camera::aspect() const {
    float h = pixelHeight();
    // An empty pixel rectangle reads as square, which avoids a division by zero.
    return h > 0 ? pixelWidth() / h : 1.0f;
}

// Half the view height, in world units when orthographic, otherwise per unit of depth. With a
// field of view of 60 it is about 0.577, so at depth 10 the view reaches 5.77 above its centre.
float Camera::halfHeightFactor() const {
    if (orthographic) return orthographicSize;
    return std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
}

// --- matrices ------------------------------------------------------------------------------------

Matrix4x4 Camera::cameraToWorldMatrix() const {
    const Transform& t = transform();
    // Camera space looks along -z while the transform looks along +z, hence the flip. The object's
    // scale is left out.
    return Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one()) * Matrix4x4::Scale({1, 1, -1});
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    Quaternion inv = Quaternion::Inverse(t.rotation().normalized());
    // flipZ * R^-1 * T(-p)
    return Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::Rotate(inv) * Matrix4x4::Translate(-t.position());
}

Matrix4x4 Camera::projectionMatrix() const {
    if (orthographic) {
        float h = orthographicSize, w = h * aspect();
        return Matrix4x4::Orthographic(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::viewProjectionMatrix() const {
    return projectionMatrix() * worldToCameraMatrix();
}

// --- projections ---------------------------------------------------------------------------------

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
    const Transform& t = transform();
    Vector3 local = Quaternion::Inverse(t.rotation().normalized()) * (p - t.position());
    float hh = halfHeightFactor();
    float hw = hh * aspect();
    // Orthographic size does not shrink with distance, so the divisor is 1. The returned z is the
    // unclamped distance along the view direction.
    float d = orthographic ? 1.0f : SafeDepth(local.z);
    return {0.5f + 0.5f * local.x / (d * hw), 0.5f + 0.5f * local.y / (d * hh), local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    const Transform& t = transform();
    float hh = halfHeightFactor();
    float hw = hh * aspect();
    // In perspective a z of 0 puts every viewport point at the camera's own position.
    float d = orthographic ? 1.0f : v.z;
    Vector3 local{(v.x * 2 - 1) * hw * d, (v.y * 2 - 1) * hh * d, v.z};
    return t.position() + t.rotation().normalized() * local;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    float w = pixelWidth(), h = pixelHeight();
    return {w > 0 ? (s.x - pixelX()) / w : 0.0f, h > 0 ? (s.y - pixelY()) / h : 0.0f, s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    return {pixelX() + v.x * pixelWidth(), pixelY() + v.y * pixelHeight(), v.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const {
    return ViewportToScreenPoint(WorldToViewportPoint(p));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(s));
}

Ray Camera::ViewportPointToRay(Vector3 v) const {
    // The ray starts on the near plane and v.z is ignored. In perspective its direction is the
    // offset from the eye, so the near distance must not be 0.
    Vector3 onNear = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
    if (orthographic) return Ray(onNear, transform().forward());
    return Ray(onNear, onNear - transform().position());
}

Ray Camera::ScreenPointToRay(Vector3 s) const {
    return ViewportPointToRay(ScreenToViewportPoint(s));
}

}  // namespace ew
