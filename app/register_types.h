#pragma once
// Registers every component type of every module with the type registry, so data files can
// name them. The one list of modules the application knows.
namespace app {
void RegisterAllTypes();
}
