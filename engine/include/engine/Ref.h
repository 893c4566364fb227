#pragma once
// Ref<T>: a weak handle to a scene object, a component or a transform. It reads as null once its target
// has been destroyed (at the end of the frame in which Destroy was called), so a component can keep
// references to others without owning them and without dangling.
#include <cstddef>
#include <memory>

namespace ew {

// Every destroyable engine object carries a life token; handles hold a weak reference to it.
class LifeToken {
  public:
    LifeToken() : token_(std::make_shared<char>(0)) {}
    LifeToken(const LifeToken&) : LifeToken() {}
    LifeToken& operator=(const LifeToken&) { return *this; }
    std::weak_ptr<char> weak() const { return token_; }
    void Expire() { token_.reset(); }

  private:
    std::shared_ptr<char> token_;
};

class SceneObject;
class Component;
class Transform;
std::weak_ptr<char> LifeOf(const SceneObject* o);
std::weak_ptr<char> LifeOf(const Component* c);
std::weak_ptr<char> LifeOf(const Transform* t);

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = LifeOf(p);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : ptr_(o.get()), life_(o.life()) {}

    T* get() const { return life_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }
    const std::weak_ptr<char>& life() const { return life_; }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
};

}  // namespace ew
