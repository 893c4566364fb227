#include "Enviroment/Minimap.h"

#include <algorithm>

#include <engine/Screen.h>
#include <engine/Transform.h>
#include <engine/World.h>

#include "Enviroment/MapIcon.h"

namespace {

// The world's register of map icons.
struct MapIconRegister {
    std::vector<ew::Ref<MapIcon>> icons;
};

std::vector<ew::Ref<MapIcon>>& IconsOf(ew::World& world) {
    return world.Service<MapIconRegister>().icons;
}

}  // namespace

std::vector<ew::Ref<MapIcon>>& Minimap::icons() {
    return IconsOf(ew::World::Current());
}

void Minimap::Register(MapIcon* icon) {
    if (!icon) return;
    auto& list = IconsOf(icon->world());
    if (std::find_if(list.begin(), list.end(),
                     [icon](const ew::Ref<MapIcon>& r) { return r.get() == icon; }) == list.end())
        list.emplace_back(icon);
}

void Minimap::Unregister(MapIcon* icon) {
    if (!icon) return;
    auto& list = IconsOf(icon->world());
    // Icons destroyed without passing here read as null; drop those too.
    std::erase_if(list, [icon](const ew::Ref<MapIcon>& r) { return !r || r.get() == icon; });
}

void Minimap::Ghost(bool active) {
    if (mapRoot) mapRoot->SetActive(!active);
    if (gizmo) gizmo->SetActive(active);
}

void Minimap::Start() {
    if (!minimapCamera) return;
    ew::Transform& cam = minimapCamera->transform();
    cam.SetParent(nullptr);
    cameraDetached_ = true;
    // Straight down with north up, however the board itself was turned: the map's picture is drawn
    // that way, and the markers must agree with it.
    cam.SetPositionAndRotation({0, cameraHeight, 0}, ew::Quaternion::Euler(90, 0, 0));
}

// The camera draws nothing itself (there is no picture of it on the board); its view is what the map
// shows. Its viewport is given the map's proportions so that the projection is not stretched by the
// shape of the screen.
void Minimap::FitCameraToMap(ew::Camera& camera) const {
    if (!mapRectSide) return;
    ew::Vector2 size = mapRectSide->size();
    const ew::Screen& screen = ew::Screen::Of(world());
    if (size.x <= 0 || size.y <= 0) return;
    float want = size.x / size.y;
    float width = want * static_cast<float>(screen.height) / static_cast<float>(screen.width);
    float height = 1;
    if (width > 1) {
        height = 1 / width;
        width = 1;
    }
    camera.rect = {0, 0, width, height};
}

// The camera left the board's hierarchy at start; it goes with the board.
void Minimap::OnDestroy() {
    if (minimapCamera && cameraDetached_) world().Destroy(minimapCamera->gameObject());
}

ew::Image* Minimap::MarkerFor(MapIcon* icon) {
    for (auto& m : markers)
        if (m.icon.get() == icon) return m.image;
    if (!mapRectSide || markerTemplate.empty()) return nullptr;
    ew::SceneObject* o = world().Instantiate(markerTemplate, ew::Vector3::zero(), ew::Quaternion::identity(),
                                             &mapRectSide->transform());
    if (!o) return nullptr;
    auto* image = o->GetComponent<ew::Image>();
    if (!image) {
        world().Destroy(o);
        return nullptr;
    }
    markers.push_back({icon, image});
    icon->marker = image;
    return image;
}

void Minimap::LateUpdate() {
    // Markers of icons that are gone (their player left, their object was destroyed) leave the map.
    std::erase_if(markers, [this](Marker& m) {
        if (m.icon && m.image) return false;
        if (m.image) world().Destroy(m.image->gameObject());
        return true;
    });
    ew::Camera* camera = minimapCamera.get();
    if (camera) FitCameraToMap(*camera);
    for (const auto& ref : IconsOf(world())) {
        MapIcon* icon = ref.get();
        if (!icon) continue;
        ew::Image* image = MarkerFor(icon);
        if (!image) continue;
        image->sprite = icon->Sprite();
        if (!camera) continue;
        ew::Vector3 vp = camera->WorldToViewportPoint(icon->Position());
        auto* rect = image->GetComponent<ew::RectTransform>();
        if (!rect) continue;
        rect->anchorMin = {vp.x, vp.y};
        rect->anchorMax = {vp.x, vp.y};
        rect->anchoredPosition = {0, 0};
    }
}
