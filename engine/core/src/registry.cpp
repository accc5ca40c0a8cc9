/*
 * Keeps the table of component types by which components are created and their methods found by
 * name at run time. Lookups scan the table in order and give null when nothing matches. Events use
 * the method entries to call stored targets through InvokePersistent.
 */
#include "engine/core/registry.h"

#include <cxxabi.h>

#include <cstdlib>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"

namespace jd {

const MethodInfo* TypeInfo::FindMethod(const std::string& methodName) const {
    for (auto& m : methods)
        if (m.name == methodName) return &m;
    return nullptr;
}

TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry registry;
    return registry;
}

TypeInfo& TypeRegistry::Add(TypeInfo info) {
    // Each entry has its own allocation, so the returned reference and pointers from Find stay
    // valid as the table grows.
    types_.push_back(std::make_unique<TypeInfo>(std::move(info)));
    return *types_.back();
}

TypeInfo* TypeRegistry::FindMutable(std::type_index type) {
    for (auto& t : types_)
        if (t->type == type) return t.get();
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(const std::string& name) const {
    for (auto& t : types_)
        if (t->name == name) return t.get();
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    for (auto& t : types_)
        if (t->type == type) return t.get();
    return nullptr;
}

const MethodInfo* TypeRegistry::FindMethod(const Component* target, const std::string& method) const {
    if (!target) return nullptr;
    // Uses the object's actual class, not Component. Only that class's own entry is searched, so a
    // method listed just under a base type is not found.
    const TypeInfo* t = Find(std::type_index(typeid(*target)));
    return t ? t->FindMethod(method) : nullptr;
}

std::unique_ptr<Component> TypeRegistry::Create(const std::string& name) const {
    const TypeInfo* t = Find(name);
    return t ? t->create() : nullptr;
}

std::string SimpleTypeName(const std::type_info& type) {
    std::string full = detail::DemangledName(type.name());
    const size_t lt = full.find('<');
    // The search stops at the first '<' so that scopes inside template arguments are not cut:
    // "a::Box<b::Item>" becomes "Box<b::Item>", not "Item>".
    const size_t colon = full.rfind("::", lt == std::string::npos ? std::string::npos : lt);
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

namespace detail {
std::string DemangledName(const char* mangled) {
    int status = 0;
    // The demangler allocates its result with malloc, so it is copied into a string and freed
    // here. If it fails, the mangled name is returned.
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : mangled;
    std::free(d);
    return out;
}
}  // namespace detail

void EventBase::InvokePersistent(const MethodArg& eventArg) const {
    for (const PersistentCall& call : persistent_) {
        Component* target = call.target.Get();
        // A call whose target is gone or whose method was not resolved is skipped, and the rest
        // still run.
        if (!target || !call.info) continue;
        if (call.info->arity == 0)
            call.info->call(target, MethodArg{});
        else
            call.info->call(target, std::holds_alternative<std::monostate>(call.arg) ? eventArg : call.arg);
    }
}

}  // namespace jd
