#include "Player/PlayerStatus.h"

#include <string>

#include <engine/Log.h>
#include <engine/Math.h>
#include <engine/Time.h>
#include <engine/World.h>
#include <net/scene/Network.h>
#include <net/scene/NetworkedObject.h>

#include "Player/PlayerMovement.h"
#include "SDK/AnaliticEventsManager.h"
#include "UI/UIGetHit.h"

net::NetworkedObject* PlayerStatus::View() const {
    return GetComponent<net::NetworkedObject>();
}

template <class T>
void PlayerStatus::SendAll(const char* name, bool buffered, T arg, void (PlayerStatus::*local)(T)) {
    auto* view = View();
    if (view && view->viewId() != 0 && net::Network::Of(world()).InRoom()) {
        view->Rpc(name, buffered ? net::Target::ToAllBuffered : net::Target::ToAll, arg);
        return;
    }
    // A player object outside any room: the rule still applies to this copy.
    (this->*local)(arg);
}

void PlayerStatus::Awake() {
    // Every copy applies damage against the same maximum; only the local one runs Setup().
    _StartHealth = _Health;
    auto* view = View();
    if (!view) return;
    // Damage comes from creatures and traps, which the master runs, and from the owner itself.
    view->RegisterRpc<int>("TakeDamage", net::RpcSender::Anyone, [this, view](int amount) {
        const net::RpcInfo& from = view->currentRpc();
        if (!from.senderWasMaster && from.sender != view->ownerActor()) {
            ew::Log::Warning("[Player] TakeDamage from actor " + std::to_string(from.sender) +
                             " dropped: only the master or the player's owner may send it");
            return;
        }
        TakeDamage(amount);
    });
    view->RegisterRpc<int>("Cure", net::RpcSender::Owner, [this](int amount) { Cure(amount); });
    view->RegisterRpc<bool>("SetDowned", net::RpcSender::Anyone, [this](bool on) { SetDowned(on); });
    view->RegisterRpc<bool>("SetArmorRPC", net::RpcSender::Anyone, [this, view](bool active) {
        const net::RpcInfo& from = view->currentRpc();
        // Anyone may report broken armor; only the owner puts armor on.
        if (active && from.sender != view->ownerActor()) {
            ew::Log::Warning("[Player] SetArmorRPC(true) from actor " + std::to_string(from.sender) +
                             " dropped: only the player's owner may put armor on");
            return;
        }
        SetArmorActive(active);
    });
    view->RegisterRpc<int>("SkinSetupRPC", net::RpcSender::Owner, [this](int skin) { SkinSetupRPC(skin); });
}

void PlayerStatus::Setup() {
    _StartHealth = _Health;
    UpdateBar(_HealthBar, _Health, _StartHealth);
    UpdateBar(_HungerBar, _Hunger, _MaxHunger);
    UpdateBar(_ArmorHeathBar, _ArmorHeath, _MaxArmorHeath);
    SendAll("SkinSetupRPC", true, _SkinID, &PlayerStatus::SkinSetupRPC);
}

void PlayerStatus::UpdateBar(ew::Image* bar, float value, float max) {
    if (!bar) return;
    bar->SetFillAmount(max > 0 ? value / max : 0.0f);
}

void PlayerStatus::Flash() {
    if (_UIGetHit) _UIGetHit->Flash();
}

void PlayerStatus::Eat(float amount) {
    _Hunger = ew::Mathf::Clamp(_Hunger + amount, 0.0f, _MaxHunger);
    UpdateBar(_HungerBar, _Hunger, _MaxHunger);
}

void PlayerStatus::SetArmorActive(bool active) {
    if (_ArmorMesh) _ArmorMesh->SetActive(active);
    if (!active) return;
    _ActiveArmor = true;
    _ArmorHeath = _MaxArmorHeath;
    UpdateBar(_ArmorHeathBar, _ArmorHeath, _MaxArmorHeath);
}

void PlayerStatus::Update() {
    auto* view = View();
    if (!view || !view->IsMine() || _Downed || !_PlayerMovement) return;
    if (_Hunger > 0) {
        _isRunning = _PlayerMovement->_IsSprinting;
        float rate = _isRunning ? hungerDecayRunning : hungerDecayIdle;
        _Hunger = ew::Mathf::Clamp(_Hunger - rate * time().deltaTime, 0.0f, _MaxHunger);
        UpdateBar(_HungerBar, _Hunger, _MaxHunger);
        return;
    }
    float now = static_cast<float>(time().time);
    if (now - lastHitTime >= hitRate) {
        lastHitTime = now;
        SendAll("TakeDamage", false, 5, &PlayerStatus::TakeDamage);
    }
}

void PlayerStatus::TakeDamage(int amount) {
    if (_Downed) return;
    if (_ArmorHeath > 0) {
        // The armor takes the whole hit, however much of it is left.
        _ArmorHeath = ew::Mathf::Clamp(_ArmorHeath - static_cast<float>(amount), 0.0f, _MaxArmorHeath);
        UpdateBar(_ArmorHeathBar, _ArmorHeath, _MaxArmorHeath);
        Flash();
        if (_ArmorHeath <= 0 && _ActiveArmor) {
            _ActiveArmor = false;
            SendAll("SetArmorRPC", true, false, &PlayerStatus::SetArmorActive);
        }
        return;
    }
    _Health = ew::Mathf::Clamp(_Health - static_cast<float>(amount), 0.0f, _StartHealth);
    UpdateBar(_HealthBar, _Health, _StartHealth);
    if (_Health <= 0) {
        _Health = 0;
        SendAll("SetDowned", true, true, &PlayerStatus::SetDowned);
        if (auto* analytics = AnaliticEventsManager::Instance()) analytics->Death();
    } else {
        Flash();
    }
}

void PlayerStatus::Cure(int amount) {
    if (amount <= 0) return;
    _Health = ew::Mathf::Clamp(_Health + static_cast<float>(amount), 0.0f, _StartHealth);
    UpdateBar(_HealthBar, _Health, _StartHealth);
    if (_Downed && _Health > 0) SendAll("SetDowned", true, false, &PlayerStatus::SetDowned);
}

void PlayerStatus::SetDowned(bool on) {
    // A copy that still has health left has not seen the hit that downed the player: it downs the
    // player itself when that hit arrives.
    if (on && _Health > 0) return;
    // Its mirror: a player is only brought up by a heal, and every peer sends "SetDowned"(false) only
    // after that heal reached it, so a copy still at 0 health ignores it (which also keeps any peer
    // from reviving a downed player without healing it).
    if (!on && _Health <= 0) return;
    if (_Downed == on) return;  // the other copies' repeats of the same change
    _Downed = on;
    if (_PlayerMovement) _PlayerMovement->SetDownedLocal(on);
}

void PlayerStatus::SkinSetupRPC(int skin) {
    if (skin < 0 || skin >= static_cast<int>(_Skins.size())) {
        ew::Log::Warning("[Player] SkinSetupRPC: no skin " + std::to_string(skin) + " (the player has " +
                         std::to_string(_Skins.size()) + "); the current skin stays");
        return;
    }
    _SkinID = skin;
    for (size_t i = 0; i < _Skins.size(); ++i) {
        bool selected = static_cast<int>(i) == skin;
        _Skins[i]._IsSelected = selected;
        if (_Skins[i]._SkinMesh) _Skins[i]._SkinMesh->SetActive(selected);
    }
}
