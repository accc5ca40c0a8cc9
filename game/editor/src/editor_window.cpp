#include "game/editor/editor_window.h"

#include <cstdio>

namespace game::editor {

int RunEditorWindow(EditorSession&, const WindowOptions&) {
    std::fprintf(stderr, "juicydig edit: the window is not built yet\n");
    return 2;
}

}  // namespace game::editor
