/*
 * Fills the asset tables through three registrars: meshes, then sounds, then icons.
 */
#include "game/content/content.h"

namespace game {

void RegisterContent() {
    RegisterGameMeshes();
    RegisterGameSounds();
    RegisterIconSprites();
}

}  // namespace game
