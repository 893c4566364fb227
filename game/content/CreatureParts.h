#pragma once
// Parts that the creature templates share (built in content/CreatureContent.cpp).

namespace ew {
class World;
class SceneObject;
class Image;
}  // namespace ew

namespace content {

// A world-space health bar above a creature: a dark strip with a red fill from the left, hidden until hit.
// `height`: metres above the root; `scale`: canvas units to metres; `width`: canvas units (14 high).
struct CreatureBar {
    ew::SceneObject* canvas;
    ew::Image* fill;
};
CreatureBar BuildCreatureBar(ew::World& w, ew::SceneObject* root, float height, float scale,
                             float width = 100);

}  // namespace content
