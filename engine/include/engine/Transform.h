#pragma once
// Position, rotation and scale of a scene object, relative to its parent. World values are derived on
// demand from the parent chain (no caching, so a change is seen at once everywhere).
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace ew {

class SceneObject;

class Transform {
  public:
    explicit Transform(SceneObject* owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vector3 localPosition = Vector3::zero();
    Quaternion localRotation = Quaternion::identity();
    Vector3 localScale = Vector3::one();

    SceneObject* gameObject() const { return owner_; }

    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { localRotation = Quaternion::Euler(e); }
    // Product of the scales down the parent chain (exact for uniform scales).
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f)); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }

    void Translate(Vector3 delta, bool worldSpace = false);
    void Rotate(Vector3 eulerDegrees, bool worldSpace = false);
    void LookAt(Vector3 target, Vector3 up = Vector3::up());

    // Hierarchy. With worldPositionStays the world pose is kept; otherwise the local values are.
    // Re-parenting updates the activation of the object's subtree.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* parent() const { return parent_; }
    Transform* root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    // Direct child by name; a path "a/b" walks down.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* other) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling() { SetSiblingIndex(0); }

  private:
    friend class World;
    SceneObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace ew
