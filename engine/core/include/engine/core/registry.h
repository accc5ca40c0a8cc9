#pragma once
// The component registry: type names for data files, factories, and the methods that authored
// bindings and delayed calls by name may call. Each module registers its types in one function
// (Register...Types()), called once by the application and by the tests that load data files.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/event.h"

namespace jd {

class Component;

struct MethodInfo {
    std::string name;
    int arity = 0;  // 0 or 1
    std::function<void(Component*, const MethodArg&)> call;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<MethodInfo> methods;

    // Registers a method that takes no argument or one of the MethodArg types. Registering a name
    // again keeps the first entry: bindings already resolved point at it.
    template <class T, class R>
    TypeInfo& Method(const std::string& methodName, R (T::*fn)()) {
        if (FindMethod(methodName)) return *this;
        methods.push_back({methodName, 0, [fn](Component* c, const MethodArg&) { (static_cast<T*>(c)->*fn)(); }});
        return *this;
    }
    template <class T, class R, class Arg>
    TypeInfo& Method(const std::string& methodName, R (T::*fn)(Arg)) {
        if (FindMethod(methodName)) return *this;
        using A = std::decay_t<Arg>;
        methods.push_back({methodName, 1, [fn](Component* c, const MethodArg& a) {
                               if (auto* v = std::get_if<A>(&a)) (static_cast<T*>(c)->*fn)(*v);
                           }});
        return *this;
    }
    const MethodInfo* FindMethod(const std::string& methodName) const;
};

class TypeRegistry {
public:
    static TypeRegistry& Get();

    // Registers T under name (idempotent) and returns its entry for adding methods.
    template <class T>
    TypeInfo& Register(const std::string& name) {
        if (TypeInfo* existing = FindMutable(std::type_index(typeid(T)))) return *existing;
        TypeInfo info;
        info.name = name;
        info.type = std::type_index(typeid(T));
        info.create = [] { return std::unique_ptr<Component>(new T()); };
        return Add(std::move(info));
    }

    const TypeInfo* Find(const std::string& name) const;
    const TypeInfo* Find(std::type_index type) const;
    const MethodInfo* FindMethod(const Component* target, const std::string& method) const;
    std::unique_ptr<Component> Create(const std::string& name) const;

private:
    TypeInfo& Add(TypeInfo info);
    TypeInfo* FindMutable(std::type_index type);
    std::vector<std::unique_ptr<TypeInfo>> types_;
};

// The simple name of a C++ type ("GameController" for game::GameController).
std::string SimpleTypeName(const std::type_info& type);

}  // namespace jd
