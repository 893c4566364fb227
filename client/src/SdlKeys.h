#pragma once
// Keyboard keys of SDL (by position: scancodes, so WASD stays WASD on every layout) as engine keys.
#include <SDL.h>

#include "engine/Input.h"

namespace ew::client {

// Key::None for keys the engine does not know.
Key KeyFromScancode(SDL_Scancode sc);

}  // namespace ew::client
