/*
 * Joins the C++ side to the page: the EM_JS bodies run as JavaScript, and the functions in jd::web
 * hand them C strings and numbers. Storage state lives on the JavaScript Module object, while the
 * frame loop is one heap-allocated callback in gFrame. A flush callback makes a round trip:
 * FlushStorage passes it out as a bare pointer, and jd_web_flushed gets it back when the write
 * ends, runs it and frees it.
 */
#include "engine/web/browser.h"

#include <emscripten.h>
#include <emscripten/html5.h>


#include "engine/core/log.h"

// clang-format off
EM_JS(void, jd_mount_persistent, (const char* path), {
    var dir = UTF8ToString(path);
    try { FS.mkdirTree(dir); } catch (e) {}
    FS.mount(IDBFS, {}, dir);
    Module.jdStorageReady = 0;
    FS.syncfs(true, function (err) {
        // A failed load still marks storage ready, so a caller polling StorageReady() carries on
        // with what the folder holds instead of waiting for ever.
        if (err) console.warn('storage: could not load saved files: ' + err);
        Module.jdStorageReady = 1;
    });
    var flush = function () { if (!Module.jdSyncing) { Module.jdSyncing = 1; FS.syncfs(false, function () { Module.jdSyncing = 0; }); } };
    setInterval(flush, 2000);
    document.addEventListener('visibilitychange', function () { if (document.visibilityState === 'hidden') flush(); });
    window.addEventListener('pagehide', flush);
});
EM_JS(int, jd_storage_ready, (), { return Module.jdStorageReady ? 1 : 0; });
EM_JS(void, jd_flush_storage, (void* user), {
    FS.syncfs(false, function (err) {
        // A failed write is logged and the callback still runs, so it marks the end of the attempt
        // and its memory is released either way.
        if (err) console.warn('storage: could not write: ' + err);
        if (user) Module._jd_web_flushed(user);
    });
});
EM_JS(void, jd_mount_memory, (const char* path), {
    try { FS.mkdirTree(UTF8ToString(path)); } catch (e) {}
});
// The caller owns the result and must free() it. The extra byte is for the terminator: "é" is 2
// bytes in UTF-8, so 3 are allocated.
EM_JS(char*, jd_query_param, (const char* name), {
    var v = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    if (v === null) v = '';
    var n = lengthBytesUTF8(v) + 1;
    var p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
});
EM_JS(void, jd_publish, (const char* name, const char* value), {
    window[UTF8ToString(name)] = UTF8ToString(value);
});
EM_JS(void, jd_publish_number, (const char* name, double value), {
    window[UTF8ToString(name)] = value;
});
EM_JS(void, jd_show_progress, (float p), {
    if (typeof window.jdShowProgress === 'function') window.jdShowProgress(p);
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void jd_web_flushed(void* user) {
    auto* done = static_cast<std::function<void()>*>(user);
    (*done)();
    delete done;
}

namespace jd::web {
namespace {
std::function<bool()>* gFrame = nullptr;  // the page's one frame loop

void Frame() {
    if (!(*gFrame)()) {
        emscripten_cancel_main_loop();
        // Deleted after the call has returned, not from inside it; the null then lets RunFrames
        // accept a new loop.
        delete gFrame;
        gFrame = nullptr;
    }
}
}  // namespace

void MountPersistent(const std::string& path) { jd_mount_persistent(path.c_str()); }
bool StorageReady() { return jd_storage_ready() != 0; }
void MountMemory(const std::string& path) { jd_mount_memory(path.c_str()); }

void FlushStorage(std::function<void()> done) {
    // The write ends after this function has returned, so the callback moves to the heap. An empty
    // one becomes null, which the JavaScript side tests before calling back.
    jd_flush_storage(done ? new std::function<void()>(std::move(done)) : nullptr);
}

std::string QueryParam(const std::string& name) {
    char* p = jd_query_param(name.c_str());
    std::string v(p);
    free(p);
    return v;
}

void Publish(const std::string& name, const std::string& value) { jd_publish(name.c_str(), value.c_str()); }
void PublishNumber(const std::string& name, double value) { jd_publish_number(name.c_str(), value); }
void ShowProgress(float progress) { jd_show_progress(progress); }

void RunFrames(std::function<bool()> frame) {
    if (gFrame) {
        LogError("web: the page already has a frame loop");
        return;
    }
    gFrame = new std::function<bool()>(std::move(frame));
    // 0 frames per second: follow the display's refresh; no simulated infinite loop (returns).
    emscripten_set_main_loop(Frame, 0, 0);
}

}  // namespace jd::web
