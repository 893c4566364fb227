#pragma once
// The user-interface model that game components set and the client draws and feeds with input.
//
//   UIRect.h      Rect, Canvas, RectTransform, CanvasGroup, RectMask, canvas traversal (layout rules)
//   UIGraphics.h  Graphic, Text, Image (what is drawn and what the pointer hits)
//   UIEvents.h    PointerEventData, the pointer handler interfaces, EventSystem (routing, keyboard)
//   UIControls.h  Selectable, Button, Toggle, Slider, InputField
//
// Building a screen:
//   auto* canvasObj = world.CreateObject("HUD");
//   canvasObj->AddComponent<ew::Canvas>()->sortingOrder = 10;
//   auto* btn = ew::CreateUIObject(world, "Play", canvasObj);
//   btn->GetComponent<ew::RectTransform>()->Set({0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 40}, {200, 60});
//   btn->AddComponent<ew::Image>()->sprite = "button";
//   btn->AddComponent<ew::Button>()->onClick.Add([] { ... });
// Tests and bots then drive it: `ew::EventSystem::Of(world).ClickObject(btn)`.
#include <string>

#include "engine/UIControls.h"
#include "engine/UIEvents.h"
#include "engine/UIGraphics.h"
#include "engine/UIRect.h"

namespace ew {

// Creates an object with a RectTransform under `parent` (which may be null).
SceneObject* CreateUIObject(World& world, std::string name, SceneObject* parent);

}  // namespace ew
