/*
 * Gives the header's key constants their single definition in the program.
 */
#include "game/player/velk_key_manager.h"

namespace warren {

const Key Velk_KeyManager::Jump = Key::space;
const Key Velk_KeyManager::Run = Key::left_shift;
const Key Velk_KeyManager::Grapple = Key::e;

}  // namespace warren
