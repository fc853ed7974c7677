// The overlays' lines in the run log (see app_overlay_watch.cpp).
#pragma once
#include "velto_main/app_state.h"

// Logs each overlay's opening, coming to rest and closing; called once per frame
// after the paint (`painted`: this frame painted the window).
void app_overlay_watch(AppState *app, b32 painted);
