#pragma once
// LoadedScene: a boot step that hands over to a named scene: when it starts it loads `_SceneName`
// (replacing the current scene at the end of the frame).
#include <string>

#include <engine/Component.h>

class LoadedScene : public ew::Component {
  public:
    std::string _SceneName;  // the scene to load

    void Start() override;
};
