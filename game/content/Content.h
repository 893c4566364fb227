#pragma once
// The default world as code: every template (by the name the game instantiates) and the two scenes,
// "MainMenu" and "GameScene". Values that level designers choose live in one readable place per
// template or piece (see the *Content.cpp files).
namespace ew {
class World;
}

namespace content {

// Registers every scene and template of the game with a world.
void RegisterContent(ew::World& world);

}  // namespace content
