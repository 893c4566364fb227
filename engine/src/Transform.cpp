/*
 * Positions, rotations and scales in a tree of transforms. Only local values are stored; world
 * values are computed by walking up the parents at each call, and setters convert world input into
 * the parent's space. parent_ and children_ mirror each other, and SetParent changes both sides
 * before it notifies the world.
 */
#include "engine/Transform.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/World.h"

namespace ew {

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vector3 p) {
    localPosition = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quaternion q) {
    localRotation = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q.normalized();
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    SetPosition(p);
    SetRotation(q);
}

Vector3 Transform::lossyScale() const {
    return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale) : localScale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    // Scale, then rotation, then offset; InverseTransformPoint undoes them in the opposite order.
    Vector3 p = localPosition + localRotation * Vector3::Scale(localScale, local);
    return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // The outermost parent is undone first. With offset 10 and scale 2 on x and no parent, world x
    // = 14 gives (14 - 10) / 2 = 2.
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 r = Quaternion::Inverse(localRotation) * (p - localPosition);
    // A zero scale cannot be undone, so that axis returns 0 instead of infinity.
    auto inv = [](float s) { return s != 0 ? 1.0f / s : 0.0f; };
    return {r.x * inv(localScale.x), r.y * inv(localScale.y), r.z * inv(localScale.z)};
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(Vector3 e, bool worldSpace) {
    Quaternion r = Quaternion::Euler(e);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (worldSpace)
        SetRotation(r * rotation());
    else
        localRotation = (localRotation * r).normalized();
}

void Transform::LookAt(Vector3 target, Vector3 up) {
    Vector3 d = target - position();
    // A target at the same position gives no direction, so the rotation is kept.
    if (d.sqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(d, up));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[index];
}

// Descends one direct child per segment: "Arm/Hand" looks for Hand only below the first child
// named Arm.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (auto* c : cur->children_)
            if (c->gameObject()->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path = path.substr(slash + 1);
    }
    // An empty path never leaves this transform and counts as not found.
    return cur == this ? nullptr : const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::find(s.begin(), s.end(), this));
    // Clamped after the removal, when size() is the end position. Moving A in [A, B, C] to 2
    // leaves [B, C] and gives [B, C, A].
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(1 << 30);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // IsChildOf also returns true for the transform itself, so this stops both self-parenting and
    // cycles.
    if (parent && parent->IsChildOf(this)) {
        Log::Warning("Transform::SetParent: cannot parent '" + owner_->name + "' under its own child");
        return;
    }
    // The active state and world pose depend on the old parent, so they are read before the links
    // change.
    bool wasActive = owner_->activeInHierarchy();
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (parent_) {
        auto& s = parent_->children_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
        // World scale 6 under a parent of scale 2 becomes local 3; under a zero scale the world
        // value is kept to avoid dividing by zero.
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        localScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    owner_->world().OnHierarchyChanged(owner_, wasActive);
}

std::weak_ptr<char> LifeOf(const Transform* t) {
    return t->gameObject()->life_.weak();
}

}  // namespace ew
