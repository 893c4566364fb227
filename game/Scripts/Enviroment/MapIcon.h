#pragma once
// MapIcon: puts its networked object on every map board of the world. It registers with the boards'
// common register when it starts and leaves it when destroyed; each board draws a marker for it.
#include <string>

#include <engine/Component.h>
#include <engine/Math.h>
#include <engine/Ref.h>
#include <engine/UIGraphics.h>

class MapIcon : public ew::Component {
  public:
    std::string iconForSelf;    // sprite when the object is this peer's own (the local player)
    std::string iconForOther;   // sprite for everybody else's
    ew::Ref<ew::Image> marker;  // the latest marker a board made for it

    // iconForSelf when this peer owns the networked object above the icon, iconForOther otherwise.
    const std::string& Sprite() const;
    // Where the object is in the world.
    ew::Vector3 Position() const;

    void Start() override;
    void OnDestroy() override;
};
