// mouse_event.cpp: GhosttyMouseEvent, a plain record behind a handle.
#include <string.h>

#include "mouse/mouse_internal.h"

// Stores one pointer event that the host fills through setters and passes to the encoder, which
// only reads it. The same record can be reused for many events, since fields keep their values
// until set again. A new event is a press with no button, and a press needs a button before it
// produces a report. The accessors accept a null handle: setters do nothing and getters return
// defaults.
extern "C" GhosttyResult ghostty_mouse_event_new(const GhosttyAllocator *allocator,
                                                 GhosttyMouseEvent *event) {
  if (!event) return GHOSTTY_INVALID_VALUE;
  *event = nullptr;
  auto *ev = (GhosttyMouseEventImpl *)ghostty_alloc(allocator, sizeof(GhosttyMouseEventImpl));
  if (!ev) return GHOSTTY_OUT_OF_MEMORY;
  memset(ev, 0, sizeof(*ev));
  if (allocator) ev->allocator = *allocator;
  ev->action = GHOSTTY_MOUSE_ACTION_PRESS;
  *event = ev;
  return GHOSTTY_SUCCESS;
}

extern "C" void ghostty_mouse_event_free(GhosttyMouseEvent event) {
  if (!event) return;
  // Copied out first because the allocator lives in the block it frees.
  GhosttyAllocator allocator = event->allocator;
  ghostty_free(&allocator, (uint8_t *)event, sizeof(*event));
}

extern "C" void ghostty_mouse_event_set_action(GhosttyMouseEvent event, GhosttyMouseAction action) {
  if (event) event->action = action;
}

extern "C" GhosttyMouseAction ghostty_mouse_event_get_action(GhosttyMouseEvent event) {
  return event ? event->action : GHOSTTY_MOUSE_ACTION_PRESS;
}

extern "C" void ghostty_mouse_event_set_button(GhosttyMouseEvent event, GhosttyMouseButton button) {
  if (!event) return;
  event->button = button;
  // This flag, not the button value, tells whether a button is present, so even
  // GHOSTTY_MOUSE_BUTTON_UNKNOWN set here reads back as set.
  event->has_button = true;
}

extern "C" void ghostty_mouse_event_clear_button(GhosttyMouseEvent event) {
  if (!event) return;
  event->button = GHOSTTY_MOUSE_BUTTON_UNKNOWN;
  event->has_button = false;
}

extern "C" bool ghostty_mouse_event_get_button(GhosttyMouseEvent event,
                                               GhosttyMouseButton *out_button) {
  // On false *out_button is left as it was; passing null just asks whether a button is set.
  if (!event || !event->has_button) return false;
  if (out_button) *out_button = event->button;
  return true;
}

extern "C" void ghostty_mouse_event_set_mods(GhosttyMouseEvent event, GhosttyMods mods) {
  if (event) event->mods = mods;
}

extern "C" GhosttyMods ghostty_mouse_event_get_mods(GhosttyMouseEvent event) {
  return event ? event->mods : (GhosttyMods)0;
}

extern "C" void ghostty_mouse_event_set_position(GhosttyMouseEvent event,
                                                 GhosttyMousePosition position) {
  if (event) event->position = position;
}

extern "C" GhosttyMousePosition ghostty_mouse_event_get_position(GhosttyMouseEvent event) {
  if (event) return event->position;
  GhosttyMousePosition zero = {0.0f, 0.0f};
  return zero;
}
