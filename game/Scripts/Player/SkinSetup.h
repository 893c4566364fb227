#pragma once
// SkinSetup: one selectable character skin — its mesh object on the character and whether it is the
// one shown. Used in the skin list of the player and of the menu character.
#include <engine/Ref.h>
#include <engine/SceneObject.h>

struct SkinSetup {
    ew::Ref<ew::SceneObject> _SkinMesh;
    bool _IsSelected = false;
};
