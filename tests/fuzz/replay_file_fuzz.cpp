// libFuzzer entry point for replay files (built by scripts/fuzz, not by the main build). Any input
// either loads or fails with a reason; whatever loads writes to a file that loads as the same
// frames.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        jd::LogSetQuiet(true);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<jd::InputFrame> frames;
    std::string error;
    if (!jd::ReplayFromJson(text, frames, &error)) {
        if (error.empty() || !frames.empty()) std::abort();
        return 0;
    }
    std::vector<jd::InputFrame> again;
    if (!jd::ReplayFromJson(jd::ReplayToJson(frames), again, &error) || again != frames) {
        std::fprintf(stderr, "a loaded replay does not write back the same: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
