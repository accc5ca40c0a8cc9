// libFuzzer entry point for the save file reader (built by scripts/fuzz, not by the main build).
// Any input must either fail with a message or load; whatever loads must write and load back the
// same, and any graph the stream reader accepts must write to a stream it accepts again.
#include <engine/serialization/nrbf.h>

#include <game/core/game_data_file.h>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);

    jd::nrbf::ReadResult graph = jd::nrbf::Read(bytes);
    if (graph.ok) {
        jd::nrbf::ReadResult again = jd::nrbf::Read(jd::nrbf::Write(graph.graph));
        if (!again.ok) {
            std::fprintf(stderr, "a written graph does not read back: %s\n", again.error.c_str());
            std::abort();
        }
    } else if (graph.error.empty()) {
        std::abort();
    }

    std::string error;
    auto record = game::DecodeGameData(bytes, error);
    if (!record) {
        if (error.empty()) std::abort();
        return 0;
    }
    auto reloaded = game::DecodeGameData(game::EncodeGameData(*record), error);
    if (!reloaded || !(*reloaded == *record)) {
        std::fprintf(stderr, "a loaded record does not survive a save: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
