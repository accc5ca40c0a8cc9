#pragma once
// A node of the scene hierarchy: name, tag, layer, active flag, transform, parent, ordered
// children and attached components. Nodes are owned by their parent, or by the scene for roots;
// a node outside any scene (a template) owns its subtree the same way.
//
// Lifecycle rules (dispatched by Scene, written down in docs/architecture.md):
// - Components of a node that is active in the hierarchy are created (Awake, then OnEnable if
//   enabled) as soon as they are attached or their node is instantiated, in hierarchy order.
// - SetActive(false) runs OnDisable on the subtree's enabled components and stops their routines;
//   SetActive(true) creates components not yet created and runs OnEnable.
// - Destroy marks the node; it is freed at the end of the frame, and handles read empty after.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace jd {

class Component;
class Scene;

namespace detail {
// The component as a T, or nullptr. A final class is told by its exact type, much cheaper than a
// cast that fails: a level's ground alone has thousands of components of other types.
template <class T, class C>
T* ComponentAs(C* c) {
    if constexpr (std::is_final_v<T>)
        return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
    else
        return dynamic_cast<T*>(c);
}
}  // namespace detail

class Node final : public Object {
  public:
    explicit Node(std::string name = "New Node");
    ~Node() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Scene* GetScene() const { return scene_; }

    // Hierarchy. SetParent keeps the world pose when worldPositionStays (the default).
    Node* Parent() const { return parent_; }
    void SetParent(Node* parent, bool worldPositionStays = true);
    size_t ChildCount() const { return children_.size(); }
    Node* GetChild(size_t i) const { return children_[i].get(); }
    size_t SiblingIndex() const;
    // Takes ownership of a detached subtree as the last child (creating its components when this
    // node is in a scene).
    Node* AdoptChild(std::unique_ptr<Node> child);
    // Child by a path of names separated by '/', relative to this node; nullptr if none.
    Node* Find(std::string_view path) const;
    bool IsChildOf(const Node* ancestor) const;  // true for the node itself too
    Node* Root();
    std::string Path() const;  // names from the root, separated by '/'

    // Transform: local values relative to the parent; world values derived on demand.
    const Vector3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        ++version_;
    }
    const Quaternion& LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) {
        localRotation_ = glm::normalize(q);
        ++version_;
    }
    Vector3 LocalEulerAngles() const { return EulerFromQuaternion(localRotation_); }
    void SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(QuaternionFromEuler(degrees)); }
    const Vector3& LocalScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        ++version_;
    }

    Vector3 Position() const;
    void SetPosition(const Vector3& world);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& world);
    Vector3 EulerAngles() const { return EulerFromQuaternion(Rotation()); }
    void SetEulerAngles(const Vector3& degrees) { SetRotation(QuaternionFromEuler(degrees)); }
    Vector3 LossyScale() const;
    Matrix4 LocalToWorld() const;
    Matrix4 WorldToLocal() const;
    Vector3 TransformPoint(const Vector3& local) const;
    Vector3 InverseTransformPoint(const Vector3& world) const;
    Vector3 TransformDirection(const Vector3& local) const;  // rotation only
    Vector3 Right() const { return TransformDirection({1, 0, 0}); }
    Vector3 Up() const { return TransformDirection({0, 1, 0}); }
    Vector3 Forward() const { return TransformDirection({0, 0, 1}); }
    // Bumped by every local transform change of this node (not of its ancestors).
    uint32_t TransformVersion() const { return version_; }

    // Components. AddComponent creates the component (Awake, OnEnable) at once when the node is
    // active in a scene.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        AttachComponent(std::move(c));
        return raw;
    }
    Component* AttachComponent(std::unique_ptr<Component> component);
    size_t ComponentCount() const { return components_.size(); }
    Component* GetComponentAt(size_t i) const { return components_[i].get(); }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = detail::ComponentAs<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (auto* t = detail::ComponentAs<T>(c.get())) out.push_back(t);
    }
    // Depth-first from this node; inactive nodes are skipped unless includeInactive.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && scene_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && scene_) return;
        GetComponents(out);
        for (auto& ch : children_) ch->GetComponentsInChildren(out, includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren(out, includeInactive);
        return out;
    }
    // This node first, then each ancestor.
    template <class T>
    T* GetComponentInParent() const {
        for (const Node* n = this; n; n = n->parent_)
            if (T* t = n->GetComponent<T>()) return t;
        return nullptr;
    }

  private:
    friend class Scene;
    friend class Component;
    void PropagateActive(bool parentActive);
    void SetSceneRecursive(Scene* scene);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    uint32_t version_ = 0;
    Scene* scene_ = nullptr;
    Node* parent_ = nullptr;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace jd
