#pragma once
// The size of the screen (the window's drawable area, or the offscreen target) in pixels. Screen
// coordinates have their origin at the bottom-left. Set by the window; tests set it directly.
namespace jd::screen {

int Width();
int Height();
void SetSize(int width, int height);

}  // namespace jd::screen
