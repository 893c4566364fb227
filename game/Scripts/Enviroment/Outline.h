#pragma once
// Outline: the highlight of the object under the player's aim. Highlighting appends the outline
// material to the renderer's materials; switching it off restores the materials the renderer had when
// the component was created.
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Render.h>

class Outline : public ew::Component {
  public:
    ew::MaterialPtr outlineMaterial;
    ew::Ref<ew::MeshRenderer> rend;  // looked up on the object (or its children) when not set
    std::vector<ew::MaterialPtr> originalMaterials;

    void Highlight(bool state);

    void Awake() override;
};
