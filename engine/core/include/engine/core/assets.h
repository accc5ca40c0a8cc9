#pragma once
// Assets by name: meshes, materials, clips, templates and level records that data files name.
// Each asset type has its own table; a type may install a loader that is asked for names not yet
// in the table (for example a template read from assets/levels/NAME.json).
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace jd {

template <class T>
class Assets {
public:
    using Loader = std::function<std::shared_ptr<T>(const std::string& name)>;

    static void Add(const std::string& name, std::shared_ptr<T> asset) { Table()[name] = std::move(asset); }
    static void Remove(const std::string& name) { Table().erase(name); }
    static void SetLoader(Loader loader) { LoaderRef() = std::move(loader); }
    // The asset, loading it on first use; nullptr if unknown.
    static std::shared_ptr<T> Find(const std::string& name) {
        auto& t = Table();
        if (auto it = t.find(name); it != t.end()) return it->second;
        if (LoaderRef()) {
            if (auto loaded = LoaderRef()(name)) {
                t[name] = loaded;
                return loaded;
            }
        }
        return nullptr;
    }
    static void Clear() { Table().clear(); }

private:
    static std::map<std::string, std::shared_ptr<T>>& Table() {
        static std::map<std::string, std::shared_ptr<T>> table;
        return table;
    }
    static Loader& LoaderRef() {
        static Loader loader;
        return loader;
    }
};

// A field that names an asset; resolved when the data file is loaded.
template <class T>
struct AssetRef {
    std::string name;
    std::shared_ptr<T> asset;
    T* Get() const { return asset.get(); }
    T* operator->() const { return asset.get(); }
    explicit operator bool() const { return asset != nullptr; }
};

}  // namespace jd
