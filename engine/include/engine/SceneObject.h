#pragma once
// SceneObject: a named node of the scene with a transform, a tag, a layer and components.
// Objects are created and destroyed through their World (World::CreateObject, World::Destroy).
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Transform.h"

namespace ew {

class SceneObject {
  public:
    SceneObject(World* world, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;  // 0..31

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    World& world() const { return *world_; }
    unsigned long instanceId() const { return instanceId_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Activates or deactivates this object; children follow through activeInHierarchy.
    void SetActive(bool active);
    bool CompareTag(std::string_view t) const { return tag == t; }
    bool destroying() const { return destroying_; }
    SceneObject* parent() const;

    // Adds a component. Arguments go to its constructor. Outside a build (see World::BuildScope) it is
    // awoken and enabled at once when the object is active.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c), detail::HooksOf<T>());
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth-first, this object first. Inactive objects are skipped unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto* ch : transform_.children())
            if (auto* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    // This object first, then up the parent chain.
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent())
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class World;
    friend class Component;
    friend class Transform;
    friend std::weak_ptr<char> LifeOf(const SceneObject*);
    friend std::weak_ptr<char> LifeOf(const Transform*);
    void Attach(std::unique_ptr<Component> c, unsigned hooks);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (auto* ch : transform_.children()) ch->gameObject()->CollectInChildren<T>(out, includeInactive);
    }

    World* world_;
    unsigned long instanceId_ = 0;
    Transform transform_;
    bool activeSelf_ = true;
    bool destroying_ = false;
    bool dontDestroyOnLoad_ = false;
    std::vector<std::unique_ptr<Component>> components_;
    LifeToken life_;
};

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return object_->GetComponentInParent<T>();
}

}  // namespace ew
