#include "Enviroment/Minimap.h"

#include <algorithm>

#include <engine/Transform.h>
#include <engine/World.h>

#include "Enviroment/MapIcon.h"

namespace {

// The world's register of map icons.
struct MapIconRegister {
    std::vector<ew::Ref<MapIcon>> icons;
};

std::vector<ew::Ref<MapIcon>>& IconsOf(ew::World& world) { return world.Service<MapIconRegister>().icons; }

}  // namespace

std::vector<ew::Ref<MapIcon>>& Minimap::icons() { return IconsOf(ew::World::Current()); }

void Minimap::Register(MapIcon* icon) {
    if (!icon) return;
    auto& list = IconsOf(icon->world());
    if (std::find(list.begin(), list.end(), icon) == list.end()) list.emplace_back(icon);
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
    cam.SetPosition({0, cameraHeight, 0});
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
