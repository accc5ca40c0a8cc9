/*
 * Turns a comma-separated list of key presses into input frames. Each item is split into a key and
 * a frame number, the key is looked up, and its code is added to that frame.
 */
#include "app/key_script.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace app {
namespace {

bool KeyCode(std::string name, int& code) {
    if (name.size() == 1) {
        code = std::tolower(static_cast<unsigned char>(name[0]));
        return true;
    }
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Named {
        const char* name;
        int code;
    };
    static const Named named[] = {{"space", jd::key::Space},
                                  {"escape", jd::key::Escape},
                                  {"return", jd::key::Return},
                                  {"tab", jd::key::Tab},
                                  {"backspace", jd::key::Backspace},
                                  {"left", jd::key::Left},
                                  {"right", jd::key::Right},
                                  {"up", jd::key::Up},
                                  {"down", jd::key::Down}};
    for (const Named& n : named)
        if (name == n.name) {
            code = n.code;
            return true;
        }
    return false;
}

}  // namespace

// On failure, frames still holds the presses read before the bad item.
bool ParseKeyScript(const std::string& script, std::vector<jd::InputFrame>& frames, std::string& error) {
    frames.clear();
    std::stringstream ss(script);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        // The last @ splits the item, so "@@5" presses @ in frame 5, while "@5" has no key and
        // fails.
        const size_t at = item.rfind('@');
        int code = 0;
        if (at == std::string::npos || at == 0 || !KeyCode(item.substr(0, at), code)) {
            error = "bad key press \"" + item + "\" (expected KEY@FRAME)";
            return false;
        }
        const std::string number = item.substr(at + 1);
        char* end = nullptr;
        const long frame = std::strtol(number.c_str(), &end, 10);
        // The upper limit bounds the resize below and also refuses numbers too large for long,
        // which strtol clamps to its maximum.
        if (number.empty() || *end != '\0' || frame < 1 || frame > 10000000) {
            error = "bad frame in \"" + item + "\" (frames count from 1)";
            return false;
        }
        // Grows only, so items may come in any order: "D@10,R@3" makes ten frames, with R at index
        // 2 and the frames without a press left empty.
        if (frames.size() < static_cast<size_t>(frame)) frames.resize(static_cast<size_t>(frame));
        frames[static_cast<size_t>(frame - 1)].keysDown.push_back(code);
    }
    return true;
}

}  // namespace app
