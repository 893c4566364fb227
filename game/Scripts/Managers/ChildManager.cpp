/*
 * Carries a find from the network or from the save to the same end, Seat(), which updates the
 * board and seats the child. A live find goes from CheckChild() through the buffered call to
 * FoundHere() and then MarkFound(); a restored one goes from LoadFromSave() to ApplyFoundByName().
 * Only the restore sets an entry's _IsFound and opens the door, and it also sets _loaded, which
 * keeps MarkFound() from showing the camera. CaptureFound() therefore has to read several signs of
 * a find, not _IsFound alone.
 */
#include "Managers/ChildManager.h"

#include <algorithm>

#include <engine/Log.h>
#include <engine/Render.h>
#include <engine/Transform.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Enviroment/Child.h"
#include "Enviroment/LockDoor.h"
#include "Managers/SettingManager.h"
#include "Save/WorldSaveManager.h"

net::NetworkedObject* ChildManager::View() const {
    return GetComponent<net::NetworkedObject>();
}

void ChildManager::Awake() {
    if (!Instance()) SetInstance(this);
    // Every peer's copy of a found child reports it; marking is repeatable, so anyone may send it.
    if (auto* view = View())
        view->RegisterRpc<std::string, int>("RPC_CheckChild", net::RpcSender::Anyone,
                                            [this](std::string name, int actor) {
                                                if (FoundHere(name)) MarkFound(name, actor);
                                            });
}

void ChildManager::Start() {
    if (SettingManager* settings = SettingManager::Instance()) settings->LanguagesAdd3D(languageSetups3D);
    if (WorldSaveManager* save = world().Instance<WorldSaveManager>(); save && save->_IsLoadedSave)
        LoadFromSave();
}

void ChildManager::CheckChild(const std::string& name, int actorNumber) {
    auto* view = View();
    // Without a view id nothing is sent, and this peer's board stays unmarked too, since marking
    // happens only in the receiver.
    if (!view || view->viewId() == 0) return;
    view->Rpc("RPC_CheckChild", net::Target::ToAllBuffered, name, actorNumber);
}

// The board follows the finds this peer has taken: a call for a child that nobody found here (a peer
// that made its own find up) changes nothing.
bool ChildManager::FoundHere(const std::string& name) const {
    const net::NetworkedObject* view = View();
    if (!view || view->currentRpc().local) return true;
    for (const ChildData& data : _Childs) {
        if (data._Name != name) continue;
        const Child* child = data._Child.get();
        // An entry whose child object is gone counts as found, because there is nothing left to
        // check the call against.
        if (data._IsFound || !child || child->_IsFound) return true;
    }
    for (const ChildData& data : _Childs)
        if (data._Name == name) {
            ew::Log::Warning("[Child] \"RPC_CheckChild\" for " + name + " from actor " +
                             std::to_string(view->currentRpc().sender) + " refused: not found here");
            return false;
        }
    return true;  // names no child: marks nothing anyway
}

void ChildManager::Seat(ChildData& data) {
    if (ew::TextMesh* missing = data._MissingTxt.get()) missing->text.clear();
    if (ew::SceneObject* group = data._FoundGrp.get()) group->SetActive(true);
    if (Child* child = data._Child.get()) child->FoundChild(data._SitPoint.get());
}

void ChildManager::MarkFound(const std::string& name, int actorNumber) {
    bool matched = false;
    for (ChildData& data : _Childs) {
        if (data._Name != name) continue;
        matched = true;
        Seat(data);
    }
    // _loaded blocks only the camera; by now the matching entries are already seated.
    if (!matched || _loaded) return;
    if (actorNumber != net::Network::Of(world()).LocalActor()) return;
    // Every peer reports the same find, so the finder hears it once per peer: one camera per child.
    if (std::find(cameraShownFor_.begin(), cameraShownFor_.end(), name) != cameraShownFor_.end()) return;
    cameraShownFor_.push_back(name);
    // A second find restarts the full time: with finds at 0 s and 3 s the camera goes off at 7 s,
    // whereas a first routine left running would switch it off at 4 s.
    StopRoutine(camera_);
    camera_ = StartRoutine(CameraRoutine());
}

ew::Routine ChildManager::CameraRoutine() {
    if (ew::SceneObject* cam = _ChildsCamera.get()) cam->SetActive(true);
    co_await ew::WaitSeconds(CAMERA_TIME);
    // The reference is read again because the camera object may have been destroyed during the
    // wait.
    if (ew::SceneObject* cam = _ChildsCamera.get()) cam->SetActive(false);
}

void ChildManager::ApplyFoundByName(const std::string& name) {
    if (_Childs.empty()) return;
    // Set before the lookup, so even a saved name that matches no entry turns the finder's camera
    // off for this game.
    _loaded = true;
    auto it =
        std::find_if(_Childs.begin(), _Childs.end(), [&](const ChildData& d) { return d._Name == name; });
    if (it == _Childs.end() || it->_IsFound) return;
    // A shown group means a call has already seated this child, so the restore leaves the entry
    // alone.
    if (ew::SceneObject* group = it->_FoundGrp.get(); group && group->activeSelf()) return;
    it->_IsFound = true;
    Seat(*it);
    if (LockDoor* door = it->_Door.get()) door->Open();
}

ChildrenFile ChildManager::CaptureFound() const {
    ChildrenFile file;
    for (const ChildData& data : _Childs) {
        const Child* child = data._Child.get();
        const ew::SceneObject* group = data._FoundGrp.get();
        // MarkFound() leaves _IsFound false, so a live find is recognised by the child's own flag
        // or the shown group.
        if (data._IsFound || (child && child->_IsFound) || (group && group->activeSelf()))
            file.found.push_back(data._Name);
    }
    return file;
}

void ChildManager::Save() {
    // A manager with no entries must not replace the stored list with an empty one.
    if (_Childs.empty()) return;
    if (WorldSaveManager* save = world().Instance<WorldSaveManager>()) save->SaveChildren(CaptureFound());
}

void ChildManager::LoadFromSave() {
    WorldSaveManager* save = world().Instance<WorldSaveManager>();
    if (!save) return;
    const std::optional<ChildrenFile> file = save->LoadChildren();
    if (!file) return;
    for (const std::string& name : file->found) ApplyFoundByName(name);
}
