#pragma once
// ChildManager: the camp's board of the four lost children and the seats beside it (one per scene).
//
// When a child has been found, every peer sends "RPC_CheckChild" (name text, finder's actor number),
// buffered, so players who join later see every found child seated and marked. Each receiver empties the
// child's "missing" text, shows its "found" group and seats the child; the finder alone (and only in a
// game not continued from a save) sees the children's camera for 4 s (game time).
//
// Save: Save() stores the names of the found children through the world save; in a continued game the
// manager's start restores them (ApplyFoundByName): seated, marked, their doors opened, without the find.
#include <string>
#include <vector>

#include <engine/Component.h>
#include <engine/Ref.h>
#include <engine/Routine.h>
#include <engine/SceneObject.h>
#include <engine/World.h>

#include "Enviroment/ChildName.h"
#include "Managers/LanguageSetup3D.h"
#include "Save/SaveRecords.h"

namespace ew {
class TextMesh;
class Transform;
}  // namespace ew
namespace net {
class NetworkedObject;
}
class Child;
class LockDoor;

// One child's entry on the board.
struct ChildData {
    std::string _Name;  // the child's name text; must equal its ChildName's text ("Gari" ...)
    ChildName _ChildName = ChildName::Gari;
    std::string _Icon;                   // portrait for the board
    bool _IsFound = false;               // set by a restore from the save
    ew::Ref<ew::SceneObject> _FoundGrp;  // the board's "found" group, shown when found
    ew::Ref<ew::TextMesh> _MissingTxt;   // the board's "missing" text, emptied when found
    ew::Ref<ew::TextMesh> _NameTxt;      // the board's name text
    ew::Ref<Child> _Child;               // the child in the world
    ew::Ref<ew::Transform> _SitPoint;    // where the found child sits at camp
    ew::Ref<LockDoor> _Door;             // the door that held the child
};

class ChildManager : public ew::Component, public ew::WorldSingleton<ChildManager> {
  public:
    static constexpr float CAMERA_TIME = 4;  // seconds of game time the finder sees the children's camera

    // ---- fields, in declaration order ---------------------------------------------------------------
    // Instance: the first manager created in the world (Instance()).
    std::vector<ChildData> _Childs;
    ew::Ref<ew::SceneObject> _ChildsCamera;  // holds the camera that shows the seated children
    std::vector<LanguageSetup3D> languageSetups3D;
    bool _loaded = false;  // found children were restored from a save in this game

    // ---- operations ---------------------------------------------------------------------------------
    // Sends "RPC_CheckChild" (name, actorNumber) buffered to all.
    void CheckChild(const std::string& name, int actorNumber);
    // "RPC_CheckChild": marks every entry named `name` found on the board and seats its child; repeatable.
    void MarkFound(const std::string& name, int actorNumber);
    // "RPC_CheckChild" as received: taken for a child found on this peer (or restored).
    bool FoundHere(const std::string& name) const;
    // Restores one found child from the save (see the header comment).
    void ApplyFoundByName(const std::string& name);
    // The save's record of the found children: entries found (restored), whose child was found, or whose
    // "found" group is shown.
    ChildrenFile CaptureFound() const;
    // Stores CaptureFound() through the world save (nothing without one).
    void Save();
    // Applies the world save's children entry, if any (ApplyFoundByName for each name, in order).
    void LoadFromSave();

    bool IsCameraShown() const { return camera_.running(); }
    net::NetworkedObject* View() const;

    // ---- engine hooks -------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;

  private:
    void Seat(ChildData& data);
    ew::Routine CameraRoutine();
    ew::RoutineHandle camera_;
    std::vector<std::string> cameraShownFor_;  // children whose camera this peer has shown already
};
