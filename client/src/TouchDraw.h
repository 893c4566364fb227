#pragma once
// Draws the on-screen touch controls over the interface.
#include "UiBatch.h"
#include "client/TouchControls.h"

namespace ew::client {

void DrawTouchControls(UiBatch& batch, const TouchControls& controls);

}  // namespace ew::client
