#pragma once
// Field description: each component lists its fields once, in Visit(FieldVisitor&), and the same
// description serves loading from data files, cloning templates and validation.
//
//   void Visit(FieldVisitor& v) override {
//       Behaviour::Visit(v);
//       v.Field("waterForExplosion", waterForExplosion);
//       v.Field("line", line);            // Ref<Node>: a path in the same file
//       v.Field("balls", balls);          // std::vector<Ref<Rigidbody2D>>
//       v.Field("onComplete", onComplete); // event with authored bindings
//       v.Field("capacity", capacity, 0, 100000);  // a number that sizes an allocation
//   }
//
// Supported field types: bool, int32_t, uint32_t, float, double, std::string, Vector2/3/4,
// Quaternion (Euler degrees in files), Color, enums (by name through EnumNames<E>, or by number),
// Ref<Node>, Ref<T> for component types, AssetRef<T>, events, std::vector of any of these, and
// structs with a Visit(FieldVisitor&) member.
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"

namespace jd {

class Node;
class Component;
class FieldVisitor;

// Names of an enum's values in data files, in value order from 0. Specialise for an enum.
template <class E>
struct EnumNames {
    static constexpr std::span<const char* const> names{};
};

// What a reference field may point to.
struct RefType {
    const char* name;
    bool isNode;
    Object* (*findOnNode)(Node* node);  // the node itself, or its first component of the type
    bool (*accepts)(Object* object);
};

namespace detail {
template <class T>
Object* FindOnNodeAs(Node* node) {
    if constexpr (std::is_same_v<T, Node>) {
        return node;
    } else {
        return node->GetComponent<T>();
    }
}
template <class T>
bool AcceptsAs(Object* o) {
    return dynamic_cast<T*>(o) != nullptr;
}
std::string DemangledName(const char* mangled);
}  // namespace detail

template <class T>
const RefType& RefTypeOf() {
    static const RefType type{typeid(T).name(), std::is_same_v<T, Node>, &detail::FindOnNodeAs<T>,
                              &detail::AcceptsAs<T>};
    return type;
}

// Type-erased access to a Ref<T> field.
struct RefAccess {
    void* ref;
    Object* (*get)(void* ref);
    void (*set)(void* ref, Object* value);
};

// Type-erased access to an AssetRef<T> field.
struct AssetAccess {
    std::string* name;
    void* ref;
    bool (*resolve)(void* ref);  // looks the name up; false if unknown
    void (*copyFrom)(void* ref, const void* other);
    const char* typeName;
};

class ListAccess {
public:
    virtual ~ListAccess() = default;
    virtual size_t Size() const = 0;
    virtual void Resize(size_t n) = 0;
    virtual void VisitElement(size_t i, FieldVisitor& v) = 0;
};

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;

    virtual void Value(const char* name, bool& v) = 0;
    virtual void Value(const char* name, int32_t& v) = 0;
    virtual void Value(const char* name, uint32_t& v) = 0;
    virtual void Value(const char* name, float& v) = 0;
    virtual void Value(const char* name, double& v) = 0;
    virtual void Value(const char* name, std::string& v) = 0;
    virtual void Value(const char* name, Vector2& v) = 0;
    virtual void Value(const char* name, Vector3& v) = 0;
    virtual void Value(const char* name, Vector4& v) = 0;
    virtual void Value(const char* name, Quaternion& v) = 0;
    virtual void Value(const char* name, Color& v) = 0;
    virtual void Enum(const char* name, int& v, std::span<const char* const> names) = 0;
    virtual void Reference(const char* name, RefAccess ref, const RefType& type) = 0;
    virtual void Asset(const char* name, AssetAccess asset) = 0;
    virtual void EventField(const char* name, EventBase& e) = 0;
    virtual void List(const char* name, ListAccess& list) = 0;
    // A nested record; its fields are visited between the two calls.
    virtual void BeginStruct(const char* name) = 0;
    virtual void EndStruct() = 0;

    template <class T>
    void Field(const char* name, T& value);

    // A number with a range: a data file's value outside [lo, hi] is refused with the usual error
    // line naming file, node and field. For every number that sizes an allocation.
    template <class T>
    void Field(const char* name, T& value, T lo, T hi) {
        static_assert(std::is_arithmetic_v<T>);
        Field(name, value);
        Limit(name, static_cast<double>(value), static_cast<double>(lo), static_cast<double>(hi));
    }
    // Checks a value just read against its range; only readers of data files look.
    virtual void Limit(const char* name, double value, double lo, double hi) {
        (void)name, (void)value, (void)lo, (void)hi;
    }
};

namespace detail {
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsAssetRef : std::false_type {};
template <class T>
struct IsAssetRef<AssetRef<T>> : std::true_type {
    using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};
template <class T>
concept HasVisit = requires(T& t, FieldVisitor& v) { t.Visit(v); };

template <class T>
class VectorAccess final : public ListAccess {
public:
    explicit VectorAccess(std::vector<T>& v) : v_(v) {}
    size_t Size() const override { return v_.size(); }
    void Resize(size_t n) override { v_.resize(n); }
    void VisitElement(size_t i, FieldVisitor& v) override { v.Field("", v_[i]); }

private:
    std::vector<T>& v_;
};
}  // namespace detail

template <class T>
void FieldVisitor::Field(const char* name, T& value) {
    if constexpr (detail::IsRef<T>::value) {
        using U = typename detail::IsRef<T>::Target;
        RefAccess a{&value, [](void* r) -> Object* { return static_cast<Ref<U>*>(r)->Get(); },
                    [](void* r, Object* o) { *static_cast<Ref<U>*>(r) = Ref<U>(dynamic_cast<U*>(o)); }};
        Reference(name, a, RefTypeOf<U>());
    } else if constexpr (detail::IsAssetRef<T>::value) {
        using U = typename detail::IsAssetRef<T>::Target;
        AssetAccess a{&value.name, &value,
                      [](void* r) {
                          auto* ar = static_cast<AssetRef<U>*>(r);
                          ar->asset = Assets<U>::Find(ar->name);
                          return ar->asset != nullptr;
                      },
                      [](void* r, const void* o) { *static_cast<AssetRef<U>*>(r) = *static_cast<const AssetRef<U>*>(o); },
                      typeid(U).name()};
        Asset(name, a);
    } else if constexpr (detail::IsVector<T>::value) {
        detail::VectorAccess<typename detail::IsVector<T>::Element> a(value);
        List(name, a);
    } else if constexpr (std::is_base_of_v<EventBase, T>) {
        EventField(name, value);
    } else if constexpr (std::is_enum_v<T>) {
        int v = static_cast<int>(value);
        Enum(name, v, EnumNames<T>::names);
        value = static_cast<T>(v);
    } else if constexpr (detail::HasVisit<T>) {
        BeginStruct(name);
        value.Visit(*this);
        EndStruct();
    } else {
        Value(name, value);
    }
}

}  // namespace jd
