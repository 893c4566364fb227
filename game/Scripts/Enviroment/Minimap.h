#pragma once
// Minimap: the map board players build in the camp. A top-down camera above the world origin projects
// every registered MapIcon onto the board's map, where each icon gets a marker that follows it.
//
// The register of icons is shared by all boards of a world (one list per world, so several peers can
// live in one process); each board keeps its own markers. A marker whose icon is gone is removed.
#include <string>
#include <vector>

#include <engine/Camera.h>
#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/SceneObject.h>
#include <engine/UIGraphics.h>
#include <engine/UIRect.h>

class MapIcon;

class Minimap : public ew::Component {
  public:
    // One icon's marker on this board.
    struct Marker {
        ew::Ref<MapIcon> icon;
        ew::Ref<ew::Image> image;
    };

    ew::Ref<ew::Camera> minimapCamera;       // top-down camera; used for its projection only
    ew::Ref<ew::RectTransform> mapRectSide;  // the rectangle markers are placed in
    std::string markerTemplate;              // template of a marker: a UI object with an Image
    ew::Ref<ew::SceneObject> mapRoot;        // the map display
    ew::Ref<ew::SceneObject> gizmo;          // shown instead of the map while the board is a preview
    float cameraHeight = 100;                // metres above the world origin
    std::vector<Marker> markers;

    // The icons registered in the current world, shared by every board.
    static std::vector<ew::Ref<MapIcon>>& icons();
    // Adds an icon to its world's register (once).
    static void Register(MapIcon* icon);
    // Removes an icon from its world's register.
    static void Unregister(MapIcon* icon);

    // true: the board is a placement preview (the gizmo shows, the map hides); false: the reverse.
    void Ghost(bool active);

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    ew::Image* MarkerFor(MapIcon* icon);
    void FitCameraToMap(ew::Camera& camera) const;
    bool cameraDetached_ = false;
};
