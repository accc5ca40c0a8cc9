#pragma once
// Registers the render module's component types and its procedural assets (meshes, textures,
// materials) by name.
namespace jd {
void RegisterRenderTypes();
}
