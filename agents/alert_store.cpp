// The alert store: pushes that merge repeats of one pane within a second, the
// unread count, text cleaning, and the adoption of git summaries.
#include "agents/alert_store.h"
#include "agents/git_jobs.h"
#include <stdlib.h>

void alert_store_init(AlertStore *store) {
  memset(store, 0, sizeof(*store));
  store->next_id = 1;
}

// An agent's question or finished work, and a bell, are one event however the
// screen's text changed meanwhile: their repeats within a second merge. Every
// other alert (a program's notification, a notice about the user's files, an
// update) merges only when it says the same thing again, so that a second notice
// in the same second, or a newer state, is never swallowed by the first.
static b32 alert_kind_merges_any_text(AlertKind kind) {
  return kind == AlertKind_Waiting || kind == AlertKind_Finished || kind == AlertKind_Bell;
}

static b32 alert_repeats_head(const Alert *head, u32 session_id, u32 pane_id, AlertKind kind, String8 title, String8 body,
                              u64 now_us) {
  // Pane ids restart in every session: the same pane is the same id in the same session.
  if (head->session_id != session_id || head->pane_id != pane_id || head->kind != kind) return 0;
  // Unsigned: a head from the future never merges.
  if (now_us - head->time_us > ALERT_MERGE_US) return 0;
  if (alert_kind_merges_any_text(kind)) return 1;
  return str8_matches(str8((u8 *)head->title, head->title_length), title, 0) &&
         str8_matches(str8((u8 *)head->body, head->body_length), body, 0);
}

static u32 alert_insert(AlertStore *store, u64 state, u32 session_id, u32 panel_id, u32 pane_id, AlertKind kind,
                        AgentKind agent, String8 title, String8 body, u64 now_us) {
  char clean_title[sizeof(store->alerts[0].title)];
  char clean_body[sizeof(store->alerts[0].body)];
  String8 t = alert_sanitize_text(clean_title, sizeof(clean_title), title);
  String8 b = alert_sanitize_text(clean_body, sizeof(clean_body), body);
  if (!state && store->count && alert_repeats_head(&store->alerts[0], session_id, pane_id, kind, t, b, now_us)) {
    return store->alerts[0].id;
  }
  if (store->count == ALERT_STORE_MAX) {
    if (!store->alerts[ALERT_STORE_MAX - 1].read && store->unread) store->unread -= 1;
    store->count -= 1;
  }
  memmove(&store->alerts[1], &store->alerts[0], sizeof(Alert) * store->count);
  Alert *a = &store->alerts[0];
  memset(a, 0, sizeof(*a));
  if (!store->next_id) store->next_id = 1;
  a->id = store->next_id++;
  a->state = state;
  a->agent = agent;
  a->session_id = session_id;
  a->panel_id = panel_id;
  a->pane_id = pane_id;
  a->kind = kind;
  a->time_us = now_us;
  memcpy(a->title, t.str, t.size + 1);
  a->title_length = (u32)t.size;
  memcpy(a->body, b.str, b.size + 1);
  a->body_length = (u32)b.size;
  store->count += 1;
  store->unread += 1;
  return a->id;
}

u32 alert_push(AlertStore *store, u32 session_id, u32 panel_id, u32 pane_id, AlertKind kind, AgentKind agent, String8 title,
               String8 body, u64 now_us) {
  if (!store) return 0;
  return alert_insert(store, 0, session_id, panel_id, pane_id, kind, agent, title, body, now_us);
}

// A state told again takes the place of what was told of it before, wherever
// that stands in the list: however often it changes, it holds one entry and
// pushes out no other alert. The new entry is the newest (its toast shows).
u32 alert_push_state(AlertStore *store, u64 state, u32 session_id, u32 panel_id, u32 pane_id, AlertKind kind,
                     AgentKind agent, String8 title, String8 body, u64 now_us) {
  if (!store) return 0;
  if (!state) return alert_push(store, session_id, panel_id, pane_id, kind, agent, title, body, now_us);
  for (u32 i = store->count; i-- > 0;) {
    if (store->alerts[i].state == state) alert_remove(store, store->alerts[i].id);
  }
  return alert_insert(store, state, session_id, panel_id, pane_id, kind, agent, title, body, now_us);
}

static i32 alert_index(AlertStore *store, u32 id) {
  for (u32 i = 0; store && i < store->count; i += 1) if (store->alerts[i].id == id) return (i32)i;
  return -1;
}

Alert *alert_find(AlertStore *store, u32 id) {
  i32 i = alert_index(store, id);
  return i < 0 ? 0 : &store->alerts[i];
}

void alert_mark_read(AlertStore *store, u32 id) {
  Alert *a = alert_find(store, id);
  if (!a || a->read) return;
  a->read = 1;
  if (store->unread) store->unread -= 1;
}

void alert_remove(AlertStore *store, u32 id) {
  i32 i = alert_index(store, id);
  if (i < 0) return;
  if (!store->alerts[i].read && store->unread) store->unread -= 1;
  memmove(&store->alerts[i], &store->alerts[i + 1], sizeof(Alert) * (store->count - (u32)i - 1));
  memset(&store->alerts[store->count - 1], 0, sizeof(Alert));
  store->count -= 1;
}

void alert_store_clear(AlertStore *store) {
  if (!store) return;
  store->count = 0;
  store->unread = 0;
}

// Zero-width and decoration sequences are dropped; blanks are folded afterwards.
static b32 alert_dropped_triple(const u8 *p) {
  if (p[0] == 0xE1 && p[1] == 0xB2 && p[2] == 0xBC) return 1;
  if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0x8B || p[2] == 0x8C || p[2] == 0x8D)) return 1;
  if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return 1;
  return 0;
}

static b32 alert_dropped_glyph(const u8 *p) {
  if (p[0] == 0xE2 && (p[1] == 0x94 || p[1] == 0x95 || p[1] == 0x96 || p[1] == 0x97)) return 1;
  if (p[0] == 0xE2 && p[1] >= 0xA0 && p[1] <= 0xA3) return 1;
  if (p[0] == 0xEE) return 1;
  if (p[0] == 0xEF && p[1] >= 0x80 && p[1] <= 0xA3) return 1;
  if (p[0] == 0xE2 && p[1] == 0x9D && p[2] == 0xAF) return 1;
  if (p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xBA || p[2] == 0xA2)) return 1;
  return 0;
}

String8 alert_sanitize_text(char *dst, u32 capacity, String8 text) {
  if (!dst || !capacity) return str8_empty();
  u32 n = 0;
  u64 i = 0;
  while (i < text.size && n < capacity - 1) {
    const u8 *p = text.str + i;
    u64 left = text.size - i;
    if (left >= 3 && alert_dropped_triple(p)) { i += 3; continue; }
    if (left >= 2 && p[0] == 0xC2 && p[1] == 0xA0) { dst[n++] = ' '; i += 2; continue; }
    if (left >= 3 && alert_dropped_glyph(p)) { i += 3; continue; }
    u8 c = p[0];
    i += 1;
    if (c == '\t') dst[n++] = ' ';
    else if (c >= 32 && c != 127) dst[n++] = (char)c;
  }
  // Trim and fold runs of blanks (all that is left below 33 is the space).
  u32 out = 0;
  b32 blank = 0;
  for (u32 k = 0; k < n; k += 1) {
    u8 c = (u8)dst[k];
    if (c <= 32) {
      blank = out > 0;
      continue;
    }
    if (blank) dst[out++] = ' ';
    blank = 0;
    dst[out++] = (char)c;
  }
  dst[out] = 0;
  return str8((u8 *)dst, out);
}

void alert_store_adopt_changes(AlertStore *store) {
  if (!store) return;
  AlertChangesRequest **link = &store->pending;
  while (*link) {
    AlertChangesRequest *r = *link;
    if (!__atomic_load_n(&r->done, __ATOMIC_ACQUIRE)) {
      link = &r->next;
      continue;
    }
    if (Alert *a = alert_find(store, r->alert_id)) {
      char branch[64];
      u16 branch_length = a->changes.branch_length;
      memcpy(branch, a->changes.branch, sizeof(branch));
      a->changes = r->result;
      if (!r->result.branch_length) {
        memcpy(a->changes.branch, branch, sizeof(branch));
        a->changes.branch_length = branch_length;
      }
    }
    *link = r->next;
    free(r);
  }
}

b32 alert_store_request_changes(AlertStore *store, u32 alert_id, String8 folder) {
  if (!store || !alert_id || !folder.size) return 0;
  AlertChangesRequest *r = (AlertChangesRequest *)calloc(1, sizeof(AlertChangesRequest));
  if (!r) return 0;
  r->alert_id = alert_id;
  u64 n = min_of(folder.size, (u64)GIT_PATH_MAX - 1);
  memcpy(r->folder, folder.str, n);
  r->next = store->pending;
  store->pending = r;
  if (!git_numstat_start(r)) {
    store->pending = r->next;
    free(r);
    return 0;
  }
  return 1;
}
