#pragma once
// The editor's window: the level drawn as the game draws it, the node tree, the inspector, the
// palette and the play-test, on the development interface layer.
#include <string>

#include "game/editor/editor_session.h"

namespace game::editor {

struct WindowOptions {
    bool headless = false;  // offscreen (pictures)
    int width = 1280;
    int height = 800;
    std::string screenshot;  // a PNG of the last frame drawn
    int frames = 3;          // frames to draw when taking a picture
    std::string select;      // the node selected at the start
    std::string script;      // editor commands run before the first frame
    std::string scriptName;
};

// 0 on a normal end; 2 when no window could be made.
int RunEditorWindow(EditorSession& session, const WindowOptions& options);

}  // namespace game::editor
