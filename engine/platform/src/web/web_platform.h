#pragma once
// Inside the browser build's platform: the page's event listeners, set up with the window.
namespace jd::platform {
void ListenToPage();
}
