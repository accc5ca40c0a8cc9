#pragma once
// Assets by name: meshes, materials, clips, templates and level records that data files name.
// Each asset type has its own table; a type may install a loader that is asked for names not yet
// in the table (for example a template read from assets/levels/NAME.json).
// The tables are locked: the background scene loader fills them while the main thread reads.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace jd {

template <class T>
class Assets {
  public:
    using Loader = std::function<std::shared_ptr<T>(const std::string& name)>;

    static void Add(const std::string& name, std::shared_ptr<T> asset) {
        std::lock_guard lock(Mutex());
        Table()[name] = std::move(asset);
    }
    static void Remove(const std::string& name) {
        std::lock_guard lock(Mutex());
        Table().erase(name);
    }
    static void SetLoader(Loader loader) {
        std::lock_guard lock(Mutex());
        LoaderRef() = std::move(loader);
    }
    // The asset, loading it on first use; nullptr if unknown. The table is not locked while the
    // loader runs, so several threads can load different assets of one type at once; if two load
    // the same name, the first one in is kept and both callers get it.
    static std::shared_ptr<T> Find(const std::string& name) {
        Loader loader;
        {
            std::lock_guard lock(Mutex());
            auto& t = Table();
            if (auto it = t.find(name); it != t.end()) return it->second;
            loader = LoaderRef();
        }
        if (!loader) return nullptr;
        auto loaded = loader(name);
        if (!loaded) return nullptr;
        std::lock_guard lock(Mutex());
        return Table().emplace(name, std::move(loaded)).first->second;
    }
    static void Clear() {
        std::lock_guard lock(Mutex());
        Table().clear();
    }

  private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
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
