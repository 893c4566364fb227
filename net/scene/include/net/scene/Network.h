#pragma once
// Network: the world's side of the networking service (one per world, `world.Service<net::Network>()`).
//
// It owns the world's net::Client, services it at the start of every frame (the message-dispatch
// switch and scene loading hold incoming messages), turns the service's object events into scene
// objects (network instantiation by template name, destruction, ownership), dispatches remote calls to
// the NetworkedObject they name, streams observed state, and loads the room's scene when the service
// says so (automatic scene synchronisation).
//
//   auto& network = net::Network::Of(world);
//   network.Configure({.transport = &device});          // before first use (tests, the runner)
//   network.client().ConnectUsingSettings(settings);
//   auto* player = network.Instantiate("Player", spawnPoint, Quaternion::identity());
#include <memory>
#include <string>
#include <unordered_map>

#include <engine/Math.h>
#include <engine/Ref.h>

#include "net/Client.h"
#include "net/scene/NetworkedObject.h"

namespace ew {
class World;
class SceneObject;
}  // namespace ew

namespace net {

class Network : public SceneListener, public Listener {
  public:
    explicit Network(ew::World& world);
    ~Network() override;
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    static Network& Of(ew::World& world);
    // The current world's network (World::Current()).
    static Network& Current();

    // Replaces the client with one on another transport or clock. Only before connecting.
    void Configure(ClientConfig config);
    Client& client() { return *client_; }

    // Observed state is sent at most this often (per second).
    double sendRate = 15.0;

    // ---- objects ----------------------------------------------------------------------------------
    // Network-instantiates a template: this peer creates it at once, the others when the service tells
    // them. Null when not in a room or the template is unknown.
    ew::SceneObject* Instantiate(const std::string& templateName, ew::Vector3 position,
                                 ew::Quaternion rotation, Scope scope = Scope::Player, Array data = {},
                                 Ownership ownership = Ownership::Transferable);
    // Destroys a networked object for everybody (an object without a view is destroyed locally).
    void Destroy(ew::SceneObject* object);
    NetworkedObject* Find(int viewId) const;
    // Every registered networked object.
    std::vector<NetworkedObject*> Objects() const;

    // ---- state shortcuts ----------------------------------------------------------------------------
    bool InRoom() const { return client_->InRoom(); }
    bool IsMasterClient() const { return client_->IsMasterClient(); }
    bool OfflineMode() const { return client_->OfflineMode(); }
    int LocalActor() const { return client_->LocalActor(); }

    // ---- SceneListener / Listener -------------------------------------------------------------------
    void OnRemoteCall(const RemoteCall& call) override;
    void OnInstantiate(const InstantiateInfo& info) override;
    void OnDestroy(int viewId, int byActor) override;
    void OnOwnershipChanged(int viewId, int oldOwner, int newOwner) override;
    void OnObservedState(int viewId, int sender, const Value& data) override;
    void OnLoadScene(const std::string& scene) override;
    void OnLeftRoom() override;
    void OnJoinedRoom() override;
    void OnPlayerEnteredRoom(const Player& player) override;
    void OnMasterClientSwitched(const Player& newMaster) override;

  private:
    friend class NetworkedObject;
    void Register(NetworkedObject* view);
    void Unregister(NetworkedObject* view);
    ew::SceneObject* Create(const InstantiateInfo& info);
    void BeforeFrame();
    void AfterFrame();

    ew::World& world_;
    std::unique_ptr<Client> client_;
    std::unordered_map<int, ew::Ref<NetworkedObject>> views_;
    int beforeHook_ = 0, afterHook_ = 0, sceneLoadedSub_ = 0;
    double lastSend_ = -1e9;
    // The next send carries every observed state, changed or not (someone new must see the objects
    // that have come to rest, or the objects have changed hands).
    bool sendAllObserved_ = true;
};

}  // namespace net
