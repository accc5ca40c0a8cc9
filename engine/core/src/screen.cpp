#include "engine/core/screen.h"

namespace jd::screen {
namespace {
// Portrait phone proportions until a window says otherwise.
int g_width = 720;
int g_height = 1280;
}  // namespace

int Width() {
    return g_width;
}
int Height() {
    return g_height;
}
void SetSize(int width, int height) {
    g_width = width > 0 ? width : 1;
    g_height = height > 0 ? height : 1;
}

}  // namespace jd::screen
