/*
 * Implements the scene tree: nodes own their children and components, and hold a plain pointer up
 * to their parent. World transforms are worked out on demand by walking up the parents, with
 * nothing cached, so a change to a parent shows at once in its descendants. Changes of activity,
 * attached components and adopted children are passed on to the scene when the node has one, and
 * the scene runs the component callbacks.
 */
#include "engine/core/node.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace jd {

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
    // Components first (they may look at their node), then children.
    components_.clear();
    children_.clear();
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
    PropagateActive(parentActive);
}

// Recomputes the effective state from the parent's and this node's own flag. An unchanged result
// ends the walk, because the descendants depend only on it: a child switched off by itself stays
// off when its parent comes on. The scene hears of a node before its children.
void Node::PropagateActive(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (scene_) scene_->OnNodeActivationChanged(this, now);
    for (auto& c : children_) c->PropagateActive(now);
}

void Node::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& c : children_) c->SetSceneRecursive(scene);
}

void Node::SetParent(Node* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // IsChildOf counts the node itself, so this also refuses making a node its own parent.
    if (parent && parent->IsChildOf(this)) {
        LogError("Cannot parent node " + name_ + " under its own descendant " + parent->name_);
        return;
    }
    // The world pose must be read before parent_ changes, since these getters go through the
    // parent.
    const Vector3 worldPos = Position();
    const Quaternion worldRot = Rotation();
    const Vector3 worldScale = LossyScale();

    // Holds ownership while the node is between two owners; erasing it from the old list without
    // this would delete it.
    std::unique_ptr<Node> self;
    if (parent_) {
        auto& sib = parent_->children_;
        auto it = std::find_if(sib.begin(), sib.end(), [&](auto& p) { return p.get() == this; });
        self = std::move(*it);
        sib.erase(it);
    } else if (scene_) {
        self = scene_->DetachRoot(this);
    } else {
        LogError("SetParent on a detached root node is not supported: " + name_);
        return;
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(std::move(self));
    } else {
        scene_->AdoptRoot(std::move(self));
    }
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // Local scale is the wanted world scale divided by the new parent's, per axis: world 2
        // under a parent of 4 gives 0.5. An axis the parent flattens to 0 gets 0 instead of a
        // division by zero.
        const Vector3 ps = parent ? parent->LossyScale() : Vector3(1);
        SetLocalScale({ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                       ps.z != 0 ? worldScale.z / ps.z : 0});
    }
    // The new parent may be in another activity state, so callbacks run here, after the links and
    // the pose are settled.
    PropagateActive(parent ? parent->activeInHierarchy_ : true);
}

Node* Node::AdoptChild(std::unique_ptr<Node> child) {
    // In a scene, AddTree also sets the flags and wakes the components. Without one the child is
    // only linked, and waits until the whole tree is added to a scene.
    if (scene_) return scene_->AddTree(std::move(child), this);
    Node* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    return raw;
}

size_t Node::SiblingIndex() const {
    if (!parent_) return 0;
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return i;
    return 0;
}

// Walks down one name per slash. The first child with a matching name is taken and there is no
// going back: with two children "a", "a/b" is looked up only in the first. An empty path gives
// this node.
Node* Node::Find(std::string_view path) const {
    const Node* cur = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Node* next = nullptr;
        for (auto& c : cur->children_)
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Node*>(cur);
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

Node* Node::Root() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

std::string Node::Path() const {
    return parent_ ? parent_->Path() + "/" + name_ : name_;
}

Matrix4 Node::LocalToWorld() const {
    // Scale applies first, then rotation, then translation, and the parent's matrix last.
    Matrix4 m = glm::translate(Matrix4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                glm::scale(Matrix4(1), localScale_);
    return parent_ ? parent_->LocalToWorld() * m : m;
}

Matrix4 Node::WorldToLocal() const {
    return glm::inverse(LocalToWorld());
}

Vector3 Node::Position() const {
    // The node's own rotation and scale do not move its origin, so the parent's matrix is enough.
    return parent_ ? Vector3(parent_->LocalToWorld() * Vector4(localPosition_, 1)) : localPosition_;
}

void Node::SetPosition(const Vector3& world) {
    SetLocalPosition(parent_ ? Vector3(parent_->WorldToLocal() * Vector4(world, 1)) : world);
}

Quaternion Node::Rotation() const {
    return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
}

void Node::SetRotation(const Quaternion& world) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * world : world);
}

Vector3 Node::LossyScale() const {
    // Multiplies per axis and ignores rotations between the levels, so under rotated, unevenly
    // scaled parents it is an approximation.
    return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

Vector3 Node::TransformPoint(const Vector3& local) const {
    return Vector3(LocalToWorld() * Vector4(local, 1));
}

Vector3 Node::InverseTransformPoint(const Vector3& world) const {
    return Vector3(WorldToLocal() * Vector4(world, 1));
}

Vector3 Node::TransformDirection(const Vector3& local) const {
    return Rotation() * local;
}

Component* Node::AttachComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->node_ = this;
    components_.push_back(std::move(component));
    // node_ and the component list must be set first, because the scene reads node_ and may run
    // Awake right here.
    if (scene_) scene_->OnComponentAttached(raw);
    return raw;
}

}  // namespace jd
