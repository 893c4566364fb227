#pragma once
// The CPU side of drawing a frame that needs no GPU: view frustum tests, which local lights light a
// view, bounding spheres of meshes and the ground height under a decal. Kept apart so it can be tested.
#include <vector>

#include "engine/Math.h"
#include "engine/Matrix4x4.h"
#include "engine/Render.h"

namespace ew::client {

// The six planes of a view-projection matrix (normals point inwards).
struct Frustum {
    Vector4 planes[6];
    static Frustum FromViewProjection(const Matrix4x4& vp);
    bool SphereVisible(Vector3 centre, float radius) const;
};

// A mesh's local bounding sphere.
struct BoundingSphere {
    Vector3 centre;
    float radius = 0;
};
BoundingSphere LocalBounds(const Mesh& mesh);
// The sphere after a transform with the given world position, rotation and scale (the radius grows
// with the largest scale axis).
BoundingSphere WorldBounds(const BoundingSphere& local, Vector3 position, Quaternion rotation, Vector3 scale);

// A spot or point light as the shader sees it.
struct LocalLight {
    Vector3 position, direction;  // direction: where a spot light shines
    Color color;                  // colour × intensity
    float range = 10;
    float cosOuter = -1, cosInner = -1;  // spot cone (−1: a point light)
};
// The lights (at most `max`) that can reach the visible part of the world, nearest first: those whose
// sphere of influence the frustum sees, ordered by the distance from `eye` to that sphere.
std::vector<LocalLight> PickLights(const std::vector<LocalLight>& all, const Frustum& f, Vector3 eye,
                                   size_t max);
// Whether the light can add anything inside the sphere: within its range and, for a spot light, the
// sphere touches its outer cone (a fire's light looking down lights a disc, not its whole range).
bool LightReaches(const LocalLight& light, Vector3 centre, float radius);
// A Light component's values in the shader's form.
LocalLight ToLocalLight(const Light& light);

// Brightness factor of a local light at distance d (1 at the light, 0 at its range, smooth).
float RangeFalloff(float d, float range);

// A point of a ring decal's band: where it lies, and its place in the decal's quad (-1..1 across).
struct RingPoint {
    Vector3 position;
    Vector2 local;
};
// A ring decal (a quad whose picture is a ring `width` wide, as a fraction of its half size, with a
// soft edge of about a pixel) as the triangles of the band where the ring shows, instead of the whole
// quad, most of which is the ring's empty middle. Corners as the quad's: bottom-left, bottom-right,
// top-right, top-left. The band reaches a few pixels beyond both of the ring's edges as seen through
// `viewProj` on a viewport of `width` × `height` pixels, so that every pixel the quad would colour is
// in it. False when a band would not save anything or cannot be sure to hold the whole ring (seen
// nearly edge-on, or only a few pixels across): then the quad is drawn.
bool RingBand(const Vector3 corners[4], float ringWidth, const Matrix4x4& viewProj, float viewportWidth,
              float viewportHeight, std::vector<RingPoint>& triangles);

}  // namespace ew::client
