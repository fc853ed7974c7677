// Terminal finder, the model: the tag table and the query syntax, one row per
// terminal with its match and score, the order of the rows, the tag
// suggestions, the card slots, and opening, closing and renaming.
#include "qor_core/base/base_fuzzy_rank.h"
#include "overlays/finder.h"
#include "agents/agent_detect.h"

// Rebuilds the finder's list from the sessions and keeps the state around it. finder_refresh is
// the centre: it parses the query, builds the suggestions, has finder_add_row filter and score the
// panes, sorts the rows and finds the earlier selection again by its ids. Rows last only until the
// next refresh, whereas card slots are keyed by session and pane id and carry position and
// animation across it. Code that changes the query must call finder_refresh afterwards, as the tag
// functions here do. finder_init comes first, since it zeroes the whole state, hooks included.
static const f32 finder_slot_stiffness = 576, finder_slot_damping = 48;

static String8 finder_pane_text(const char *text, u32 length) { return str8((const u8 *)text, length); }

// Mixes in one byte at a time by xor and multiplication, in unsigned arithmetic that may wrap. The
// result only tells folders apart in the branch cache.
static u64 finder_hash(String8 s) {
  u64 h = 1469598103934665603ull;
  for (u64 i = 0; i < s.size; i += 1) h = (h ^ s.str[i]) * 1099511628211ull;
  return h;
}

// The branch of a pane's folder, looked up once per pane and folder while open.
static String8 finder_branch(FinderState *f, u32 session_id, Pane *pane, Arena *scratch) {
  String8 folder = finder_pane_text(pane->cwd, pane->cwd_len);
  // The folder reported by the shell comes as a URL and is decoded into the scratch arena; without
  // one, the folder the pane started in is used.
  if (folder.size) folder = pane_cwd_from_url(scratch, folder);
  else folder = pane->start_dir;
  if (!folder.size) return str8_empty();
  u64 hash = finder_hash(folder);
  for (u32 i = 0; i < f->branch_count; i += 1) {
    FinderBranchEntry *e = &f->branches[i];
    // The folder is part of the key, so a pane that changes directory gets a new entry and a new
    // lookup.
    if (e->session_id == session_id && e->pane_id == pane->id && e->folder_hash == hash) return str8((const u8 *)e->branch, e->length);
  }
  char buffer[FINDER_BRANCH_CAPACITY] = {};
  String8 branch = str8_empty();
  if (f->hooks.branch_for_folder && finder_branch_path_allowed(folder)) branch = f->hooks.branch_for_folder(folder, buffer);
  if (f->branch_count >= FINDER_BRANCH_CACHE_MAX) return branch;
  // An empty answer is stored too, so a folder without a branch is not asked about again. The
  // string returned points into the entry and holds until finder_open resets the cache.
  FinderBranchEntry *e = &f->branches[f->branch_count++];
  e->session_id = session_id;
  e->pane_id = pane->id;
  e->folder_hash = hash;
  // Cut between whole UTF-8 characters, with one byte left for the closing zero.
  e->length = (u32)finder_fit_utf8(branch, FINDER_BRANCH_CAPACITY - 1);
  if (e->length) memcpy(e->branch, branch.str, e->length);
  e->branch[e->length] = 0;
  return str8((const u8 *)e->branch, e->length);
}

//- Rows

static String8 finder_state_word(u32 state) {
  switch (state) {
    case 1: return str8_lit("Working");
    case 2: return str8_lit("Needs Attention");
    case 3: return str8_lit("Finished");
    default: return str8_lit("Idle");
  }
}

// Extra words a user may type to find a terminal by its state. Each text starts with a space,
// because it is appended straight after other search text.
static String8 finder_state_search_words(u32 state) {
  switch (state) {
    case 0: return str8_lit(" idle ready");
    case 1: return str8_lit(" working busy running thinking");
    case 2: return str8_lit(" atorada atoradas needs attention blocked prompt input question");
    case 3: return str8_lit(" stopped finished done");
    default: return str8_empty();
  }
}

// The match cascade: title and line, then the search text, then the branch.
static b32 finder_match(FinderRow *row, String8 text, String8 branch) {
  FuzzyMatch m = fuzzy_score_best(text, row->title, row->line);
  // The hidden search words and the branch rank like the display line: one tier below the title.
  if (!m.matched && fuzzy_score(text, str8((const u8 *)row->search, row->search_length), &m)) m.score -= (s32)FUZZY_TIER_SPAN;
  // Runs only when title, line and search text all missed, so a hit on the branch can't replace a
  // better one.
  if (!m.matched && branch.size && fuzzy_score(text, branch, &m)) m.score -= (s32)FUZZY_TIER_SPAN;
  row->match = m;
  return m.matched;
}

// Fills the first free row from a pane and keeps it only if the query admits it.
void finder_add_row(FinderState *f, Session *session, Pane *pane, const FinderQuery *query, String8 raw_query,
                    u32 active_session_id, u32 focused_pane_id) {
  if (f->row_count >= FINDER_ROWS_MAX) return;
  if (query->has_tag) {
    // An agents-only tag drops panes without an agent; other tags drop panes whose state differs.
    // This comes before the costlier work on titles, branches and matching.
    if (query->tag.agents_only ? pane->agent_kind == 0 : pane->agent_state != query->tag.agent_state) return;
  }
  // Built in place past the end of the list. row_count grows only at the bottom, so a rejected row
  // is simply overwritten by the next pane.
  FinderRow *row = &f->rows[f->row_count];
  *row = FinderRow{};
  row->session_id = session->id;
  row->pane_id = pane->id;
  row->last_output_us = pane->last_activity_us;
  row->current = session->id == active_session_id && pane->id == focused_pane_id;
  row->agent_kind = pane->agent_kind;
  row->agent_state = pane->agent_state;
  row->unread_alerts = pane->alert_count;
  // Brings the title up to date before it is copied, so that the search sees the title the user
  // sees.
  pane_update_display_title(pane);
  u32 title_length = 0;
  // The text is copied into the row's own buffer and row->title points into that buffer. Copying a
  // whole row therefore leaves the pointer on the old buffer, which finder_sort_rows puts right.
  finder_append(row->title_buffer, FINDER_TITLE_CAPACITY, &title_length, pane->display_title);
  row->title = str8((const u8 *)row->title_buffer, title_length);
  row->badge = pane_shell_badge(pane);
  row->accent = pane_shell_color(pane);
  if (f->profiles) {
    ShellProfile *profile = profile_match_command(f->profiles, pane->command);
    if (profile && profile->icon && profile->icon_w > 0 && profile->icon_h > 0) {
      row->icon_texture = profile->icon;
      row->icon_w = (s32)profile->icon_w;
      row->icon_h = (s32)profile->icon_h;
    }
  }

  // Holds the decoded folder and the formatted line until the line has been copied into the row.
  ArenaScope scratch = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 cwd = finder_pane_text(pane->cwd, pane->cwd_len);
  String8 folder = agent_path_leaf(cwd);
  if (!folder.size) folder = pane->command;
  String8 branch = finder_branch(f, session->id, pane, scratch.arena);
  String8 name = str8((const u8 *)session->name, session->name_len);
  String8 program = finder_pane_text(pane->program, pane->program_len);
  String8 line;
  String8 agent = pane->agent_kind ? agent_kind_display_name(pane->agent_kind) : str8_empty();
  if (pane->agent_kind) {
    // The two bytes C2 B7 are a middle dot in UTF-8. A session "main" in folder "src" running an
    // agent reads: main · src · agent name (Working). Without an agent the program takes the last
    // place, and without a program the line ends at the folder.
    line = str8_printf(scratch.arena, "%.*s \xC2\xB7 %.*s \xC2\xB7 %.*s (%.*s)", str8_varg(name), str8_varg(folder), str8_varg(agent),
                       str8_varg(finder_state_word(pane->agent_state)));
  } else if (program.size) {
    line = str8_printf(scratch.arena, "%.*s \xC2\xB7 %.*s \xC2\xB7 %.*s", str8_varg(name), str8_varg(folder), str8_varg(program));
  } else {
    line = str8_printf(scratch.arena, "%.*s \xC2\xB7 %.*s", str8_varg(name), str8_varg(folder));
  }
  u32 line_length = 0;
  finder_append(row->line_buffer, FINDER_LINE_CAPACITY, &line_length, line);
  row->line = str8((const u8 *)row->line_buffer, line_length);

  // Text that is searched but not drawn as the line: session name, title, command, folder, agent
  // and state words, parted by spaces so that neighbouring words don't run together.
  char *search = row->search;
  u32 *n = &row->search_length;
  finder_append(search, FINDER_SEARCH_CAPACITY, n, name);
  finder_append(search, FINDER_SEARCH_CAPACITY, n, str8_lit(" "));
  finder_append(search, FINDER_SEARCH_CAPACITY, n, row->title);
  finder_append(search, FINDER_SEARCH_CAPACITY, n, str8_lit(" "));
  finder_append(search, FINDER_SEARCH_CAPACITY, n, pane->command);
  if (cwd.size) {
    finder_append(search, FINDER_SEARCH_CAPACITY, n, str8_lit(" "));
    finder_append(search, FINDER_SEARCH_CAPACITY, n, cwd);
  }
  if (pane->agent_kind) {
    finder_append(search, FINDER_SEARCH_CAPACITY, n, str8_lit(" ai agent "));
    finder_append(search, FINDER_SEARCH_CAPACITY, n, agent);
  }
  // Added for panes without an agent as well, so a plain shell in state 0 is found by "idle" or
  // "ready".
  finder_append(search, FINDER_SEARCH_CAPACITY, n, finder_state_search_words(pane->agent_state));
  if (pane->alert_count) finder_append(search, FINDER_SEARCH_CAPACITY, n, str8_lit(" unread notification alert"));

  b32 admitted = 0;
  if (query->has_tag && query->rest.size == 0) {
    // With a tag alone no text is matched; the focused terminal gets 100 and the others 95.
    row->score = row->current ? 100 : 95;
    admitted = 1;
  } else if (query->has_tag) {
    admitted = finder_match(row, query->rest, branch);
    // A match under a tag gets 50 on top, so a match score of 200 becomes 250. The bonus is the
    // same for each row and leaves their order alone.
    row->score = row->match.score + 50;
  } else if (raw_query.size == 0 || query->partial || query->rest.size == 0) {
    row->score = row->current ? 100 : 0;
    admitted = 1;
  } else {
    admitted = finder_match(row, raw_query, branch);
    row->score = row->match.score;
  }
  arena_scope_end(scratch);
  if (admitted) f->row_count += 1;
}

// Unread alerts count as much as the agent's own state, so a plain shell with an alert also moves
// up.
static b32 finder_needs_attention(const FinderRow *r) { return r->agent_state == 2 || r->unread_alerts > 0; }

// 1 when row a goes before row b.
static b32 finder_row_before(const FinderRow *a, const FinderRow *b, b32 text_mode, b32 grid) {
  if (text_mode) return a->score > b->score;
  b32 at_a = finder_needs_attention(a), at_b = finder_needs_attention(b);
  if (at_a != at_b) return at_a;
  if (!grid) return 0;
  if (a->current != b->current) return a->current;
  return a->last_output_us > b->last_output_us;
}

// An insertion sort that moves a row only past rows it strictly precedes, so equal rows keep their
// order. The strip view depends on this to show panes in their workspace order.
static void finder_sort_rows(FinderState *f, b32 text_mode) {
  b32 grid = f->view == 1;
  for (u32 i = 1; i < f->row_count; i += 1) {
    FinderRow moving = f->rows[i];
    u32 j = i;
    while (j > 0 && finder_row_before(&moving, &f->rows[j - 1], text_mode, grid)) {
      f->rows[j] = f->rows[j - 1];
      j -= 1;
    }
    if (j != i) f->rows[j] = moving;
  }
  // Sorting copied whole rows, so a title moved from row 4 to row 0 still points into the buffer
  // of row 4. Each string is pointed back at its own row's buffer, with its length kept.
  for (u32 i = 0; i < f->row_count; i += 1) {
    FinderRow *r = &f->rows[i];
    r->title = str8((const u8 *)r->title_buffer, r->title.size);
    r->line = str8((const u8 *)r->line_buffer, r->line.size);
  }
}

static void finder_build_suggestions(FinderState *f, const FinderQuery *q) {
  f->suggestion_count = 0;
  // Suggestions exist only for a half-typed tag, and not while a name is being edited.
  if (!q->partial || f->renaming) {
    f->suggestions_shown = 0;
    f->suggestion_selected = -1;
    return;
  }
  String8 partial = q->partial_token;
  for (u32 i = 0; i < FINDER_TAG_COUNT && f->suggestion_count < FINDER_SUGGESTIONS_MAX; i += 1) {
    // A single character, the bare @, lists the tags from the start of the table; from two
    // characters on, the token must begin with what was typed.
    if (partial.size < 2 || finder_begins_nocase(finder_tags[i].token, partial)) {
      f->suggestions[f->suggestion_count++] = FinderSuggestion{finder_tags[i], {}};
    }
  }
  // Two further spellings lead to the same tag: typing "@ato" offers the entry at index 1 of the
  // table, unless a tag for state 2 is already listed.
  if (partial.size >= 2 && (finder_begins_nocase(str8_lit("@attention"), partial) || finder_begins_nocase(str8_lit("@atorada"), partial))) {
    b32 listed = 0;
    for (u32 i = 0; i < f->suggestion_count; i += 1) listed = listed || f->suggestions[i].tag.agent_state == 2;
    if (!listed && f->suggestion_count < FINDER_SUGGESTIONS_MAX) f->suggestions[f->suggestion_count++] = FinderSuggestion{finder_tags[1], {}};
  }
  f->suggestions_shown = f->suggestion_count != 0;
  // Keeps the highlight while it is still in range and otherwise moves it to the first entry, so a
  // list on show has a highlighted entry.
  if (f->suggestions_shown && (f->suggestion_selected < 0 || (u32)f->suggestion_selected >= f->suggestion_count)) {
    f->suggestion_selected = 0;
  }
}

// Drops the slots of terminals that are gone; the others keep their order.
static void finder_prune_slots(FinderState *f, SessionManager *mgr) {
  u32 kept = 0;
  for (u32 i = 0; i < f->slot_count; i += 1) {
    FinderCardSlot *slot = &f->slots[i];
    Session *s = session_find(mgr, slot->session_id);
    b32 alive = s && s->workspace && s->workspace->pane_count && workspace_find_pane(s->workspace, slot->pane_id);
    if (!alive) continue;
    // Closes the gaps in place, which moves later slots forward. A slot pointer taken before a
    // refresh may afterwards belong to another card.
    if (kept != i) f->slots[kept] = *slot;
    kept += 1;
  }
  f->slot_count = kept;
}

// Call it after the query, the tag or the set of terminals changes. It replaces the rows, so
// callers must not go on using an old row index or pointer.
void finder_refresh(FinderState *f, SessionManager *mgr) {
  // The selection is remembered as ids, because its index means nothing once the rows are rebuilt.
  u32 keep_session = 0, keep_pane = 0;
  if (f->selected < f->row_count) {
    keep_session = f->rows[f->selected].session_id;
    keep_pane = f->rows[f->selected].pane_id;
  }
  f->row_count = 0;
  String8 raw = str8(f->query, f->query_length);
  FinderQuery q = finder_parse_query(raw);
  f->has_tag = q.has_tag;
  // Without a tag the old value stays, so f->tag may be read only while has_tag is set.
  if (q.has_tag) f->tag = q.tag;
  finder_build_suggestions(f, &q);

  u32 active_id = 0, focused_id = 0;
  if (mgr && mgr->count) {
    // Brings an active index past the end back to the last session: 3 with three sessions becomes
    // 2.
    if (mgr->active >= mgr->count) mgr->active = mgr->count - 1;
    Session *active = &mgr->sessions[mgr->active];
    active_id = active->id;
    if (active->workspace) focused_id = active->workspace->focused_pane_id;
  }
  for (u32 si = 0; mgr && si < mgr->count && f->row_count < FINDER_ROWS_MAX; si += 1) {
    Session *s = &mgr->sessions[si];
    Workspace *ws = s->workspace;
    if (!ws) continue;
    // Starts empty for each session, because the ids are compared only within one workspace.
    u32 seen[WORKSPACE_MAX_PANES];
    u32 seen_count = 0;
    // A pane is reached once through its panel and again by the sweep over the workspace's panes.
    // It is noted as seen even if the query rejects it, so it is not matched twice.
    auto add = [&](Pane *pane) {
      for (u32 k = 0; k < seen_count; k += 1) {
        if (seen[k] == pane->id) return;
      }
      if (seen_count < WORKSPACE_MAX_PANES) seen[seen_count++] = pane->id;
      finder_add_row(f, s, pane, &q, raw, active_id, focused_id);
    };
    // Walks columns, then panels, then tabs, so the gathered order follows the layout on screen.
    // The strip view keeps this order.
    for (u32 c = 0; c < ws->column_count; c += 1) {
      Column *col = &ws->columns[c];
      for (u32 r = 0; r < col->panel_count; r += 1) {
        Panel *panel = workspace_find_panel(ws, col->panel_ids[r]);
        if (!panel) continue;
        for (u32 t = 0; t < panel->pane_count; t += 1) {
          Pane *pane = workspace_find_pane(ws, panel->pane_ids[t]);
          if (pane) add(pane);
        }
      }
    }
    // Picks up panes that no panel lists; those already added are passed over.
    for (u32 p = 0; p < ws->pane_count; p += 1) add(&ws->panes[p]);
  }

  // True when there is text to rank by: for "foo" and for a tag followed by "foo", but not for a
  // tag alone, a half-typed tag or an empty query.
  b32 text_mode = raw.size && !q.partial && (!q.has_tag || q.rest.size);
  finder_sort_rows(f, text_mode);
  // If the selected terminal no longer matches, the selection falls to the first row.
  s32 keep = finder_row_index(f, keep_session, keep_pane);
  f->selected = keep >= 0 ? (u32)keep : 0;
  if (mgr) finder_prune_slots(f, mgr);
  f->scroll.target = 0;
}

s32 finder_row_index(FinderState *f, u32 session_id, u32 pane_id) {
  for (u32 i = 0; i < f->row_count; i += 1) {
    if (f->rows[i].session_id == session_id && f->rows[i].pane_id == pane_id) return (s32)i;
  }
  return -1;
}

//- Query and rename fields

TextField finder_query_field(FinderState *f) { return TextField{f->query, FINDER_QUERY_CAPACITY, &f->query_length, &f->query_edit}; }
TextField finder_rename_field(FinderState *f) { return TextField{f->rename, FINDER_RENAME_CAPACITY, &f->rename_length, &f->rename_edit}; }

// Recorded steps belong to the text that was replaced, so undoing across the change would bring
// back pieces of it.
static void finder_clear_undo(TextEditState *e) { e->undo_count = e->redo_count = 0; }

// Replaces the text and puts the cursor at its end with nothing selected. The rows still reflect
// the old query until the caller runs finder_refresh.
void finder_set_query(FinderState *f, String8 text) {
  u64 n = finder_fit_utf8(text, FINDER_QUERY_CAPACITY - 1);
  // memmove, since the new text may lie inside the query buffer itself.
  if (n) memmove(f->query, text.str, n);
  f->query[n] = 0;
  f->query_length = (u32)n;
  f->query_edit.cursor = f->query_edit.mark = (u32)n;
  finder_clear_undo(&f->query_edit);
}

static void finder_hide_suggestions(FinderState *f) {
  f->suggestions_shown = 0;
  f->suggestion_selected = -1;
}

// Rewrites the query as the tag, a space and the remaining text, so an earlier or half-typed tag
// is replaced and the search words stay.
void finder_apply_tag(FinderState *f, SessionManager *mgr, String8 token) {
  FinderQuery q = finder_parse_query(str8(f->query, f->query_length));
  // The new text is put together aside, because q.rest comes from parsing the very buffer that
  // finder_set_query overwrites. A result too long for the query is cut there.
  char text[FINDER_QUERY_CAPACITY * 2];
  u32 n = 0;
  text[0] = 0;
  finder_append(text, sizeof(text), &n, token);
  // This space marks the tag as finished; finder_char looks for it and doesn't apply the tag
  // again.
  finder_append(text, sizeof(text), &n, str8_lit(" "));
  finder_append(text, sizeof(text), &n, q.rest);
  finder_set_query(f, str8((const u8 *)text, n));
  finder_hide_suggestions(f);
  finder_refresh(f, mgr);
}

void finder_remove_tag(FinderState *f, SessionManager *mgr) {
  FinderQuery q = finder_parse_query(str8(f->query, f->query_length));
  char text[FINDER_QUERY_CAPACITY];
  u32 n = 0;
  text[0] = 0;
  // Without a complete tag nothing is kept and the query ends up empty.
  if (q.has_tag) finder_append(text, sizeof(text), &n, q.rest);
  finder_set_query(f, str8((const u8 *)text, n));
  finder_hide_suggestions(f);
  finder_refresh(f, mgr);
}

//- Slots, opening and closing

static void finder_slot_springs(FinderCardSlot *slot) {
  slot->width_spring.stiffness = slot->height_spring.stiffness = slot->appear.stiffness = finder_slot_stiffness;
  slot->width_spring.damping = slot->height_spring.damping = slot->appear.damping = finder_slot_damping;
  slot->position.stiffness = finder_slot_stiffness;
  slot->position.damping = finder_slot_damping;
}

// Finds the slot of a terminal or makes one. Returns null when the table is full, so callers must
// check; a card without a slot can't be hit by the mouse.
FinderCardSlot *finder_card_slot(FinderState *f, u32 session_id, u32 pane_id) {
  for (u32 i = 0; i < f->slot_count; i += 1) {
    if (f->slots[i].session_id == session_id && f->slots[i].pane_id == pane_id) return &f->slots[i];
  }
  if (f->slot_count >= FINDER_SLOTS_MAX) return 0;
  FinderCardSlot *slot = &f->slots[f->slot_count++];
  *slot = FinderCardSlot{};
  slot->session_id = session_id;
  slot->pane_id = pane_id;
  // A new slot is all zeroes, so its springs need their stiffness and damping before they can
  // move.
  finder_slot_springs(slot);
  return slot;
}

// Clears everything, so the hooks have to be set after this call. The selected suggestion starts
// at -1, because 0 would mean the first entry.
void finder_init(FinderState *f) {
  memset(f, 0, sizeof(*f));
  f->open_spring = Spring{0, 0, 0, 576, 48};
  f->scroll = Spring{0, 0, 0, 576, 48};
  f->suggestion_selected = -1;
}

// Stays true after closing until the spring has all but reached 0, so the closing animation can
// still be drawn.
b32 finder_visible(const FinderState *f) { return f->open || f->open_spring.position > 0.005f; }

b32 finder_is_animating(const FinderState *f) {
  // Two tolerances: 0.002 for springs that run from 0 to 1, and 0.5 for those that hold positions
  // or sizes.
  if (!spring_is_settled(&f->open_spring, 0.002f) || !spring_is_settled(&f->scroll, 0.5f)) return 1;
  for (u32 i = 0; i < f->slot_count; i += 1) {
    const FinderCardSlot *slot = &f->slots[i];
    if (!spring2_is_settled(&slot->position, 0.5f) || !spring_is_settled(&slot->width_spring, 0.5f) ||
        !spring_is_settled(&slot->height_spring, 0.5f) || !spring_is_settled(&slot->appear, 0.002f)) {
      return 1;
    }
  }
  return 0;
}

static void finder_clear_pointer_state(FinderState *f) {
  f->dragging = f->pressed = 0;
  f->drop_valid = 0;
  f->resizing = f->resize_hovered = 0;
  f->strip_drag = 0;
}

// Resets the query, rename, scroll and pointer state, then builds the rows and gives each card a
// starting place. Slots from an earlier opening are reused and placed again below.
void finder_open(FinderState *f, SessionManager *mgr, ShellProfileList *profiles) {
  f->open = 1;
  // Makes finder_char drop the character that belongs to the opening key press; the next key press
  // in finder_key clears it.
  f->swallow = 1;
  f->profiles = profiles;
  finder_set_query(f, str8_empty());
  f->rename_length = 0;
  f->rename[0] = 0;
  f->rename_edit.cursor = f->rename_edit.mark = 0;
  finder_clear_undo(&f->rename_edit);
  f->renaming = f->rename_only = 0;
  f->selected = 0;
  f->origin_session_id = f->origin_pane_id = 0;
  f->returning = 0;
  f->scroll.position = f->scroll.target = f->scroll.velocity = 0;
  f->scroll.stiffness = 576;
  f->scroll.damping = 48;
  finder_hide_suggestions(f);
  f->suggestion_count = 0;
  f->has_tag = 0;
  finder_clear_pointer_state(f);
  for (u32 i = 0; i < FINDER_STRIPS_MAX; i += 1) {
    f->strips[i].offset = 0;
    f->strips[i].placed = 0;
  }
  f->branch_count = 0;          // folders are looked up again once per opening
  finder_refresh(f, mgr);

  Session *active = mgr && mgr->count ? &mgr->sessions[mgr->active < mgr->count ? mgr->active : mgr->count - 1] : 0;
  Workspace *aws = active ? active->workspace : 0;
  Pane *focused = aws ? workspace_focused_pane(aws) : 0;
  if (focused) {
    f->origin_session_id = active->id;
    f->origin_pane_id = focused->id;
    // Done after the refresh, which has just selected the first row, so that the finder opens on
    // the terminal in use.
    s32 row = finder_row_index(f, active->id, focused->id);
    if (row >= 0) f->selected = (u32)row;
  }
  for (u32 i = 0; i < f->row_count; i += 1) {
    FinderRow *row = &f->rows[i];
    FinderCardSlot *slot = finder_card_slot(f, row->session_id, row->pane_id);
    if (!slot) continue;
    finder_slot_springs(slot);
    // Only panes of the active session get a starting rectangle, so the cards of other sessions
    // have no place on screen to start from.
    Pane *pane = active && row->session_id == active->id && aws ? workspace_find_pane(aws, row->pane_id) : 0;
    RectF32 r = {};
    if (pane) {
      Panel *panel = workspace_find_panel(aws, pane->panel_id);
      // A panel 40 wide or less has no usable rectangle, and the whole viewport of the workspace
      // stands in for it.
      r = panel && rect_w(panel->current_rect) > 40 ? panel->current_rect : aws->viewport;
    }
    if (pane && rect_w(r) > 40 && rect_h(r) > 40) {
      slot->placed = 1;
      // Position and target are equal, so the card begins at rest exactly over its terminal and
      // moves only when it is given a new target.
      slot->position.position_x = slot->position.target_x = r.x0;
      slot->position.position_y = slot->position.target_y = r.y0;
      slot->position.velocity_x = slot->position.velocity_y = 0;
      slot->width = slot->width_spring.position = slot->width_spring.target = rect_w(r);
      slot->height = slot->height_spring.position = slot->height_spring.target = rect_h(r);
      slot->width_spring.velocity = slot->height_spring.velocity = 0;
      slot->appear.position = slot->appear.target = 1;
      slot->appear.velocity = 0;
    } else {
      slot->placed = 0;
      // Cards without a starting place begin at 0 for appear, where those above begin at 1.
      slot->appear.position = slot->appear.target = 0;
      slot->appear.velocity = 0;
    }
  }
  finder_scroll_to_selected(f, mgr);
  f->open_spring.position = 0;
  f->open_spring.target = 1;
  f->open_spring.velocity = 0;
}

// Only starts the closing: the rows and slots stay, and finder_visible holds until the spring runs
// out. Pointer gestures are dropped, so a button still held has no effect when released.
void finder_close(FinderState *f) {
  f->open = 0;
  f->renaming = f->rename_only = 0;
  finder_hide_suggestions(f);
  f->open_spring.target = 0;
  finder_clear_pointer_state(f);
  f->returning = 1;
  for (u32 i = 0; i < f->slot_count; i += 1) {
    FinderCardSlot *slot = &f->slots[i];
    // The card of the origin terminal keeps its appear target while the others go to 0. After a
    // jump the origin is the terminal chosen, not the one the finder was opened from.
    if (slot->session_id == f->origin_session_id && slot->pane_id == f->origin_pane_id) continue;
    slot->appear.target = 0;
  }
}

// Does nothing without a selected row. The ids are saved because finder_end_rename looks the pane
// up by them and not by the selection.
void finder_begin_rename(FinderState *f) {
  if (f->selected >= f->row_count) return;
  FinderRow *row = &f->rows[f->selected];
  f->renaming = 1;
  f->rename_session_id = row->session_id;
  f->rename_pane_id = row->pane_id;
  u64 n = finder_fit_utf8(row->title, FINDER_RENAME_CAPACITY - 1);
  if (n) memcpy(f->rename, row->title.str, n);
  f->rename[n] = 0;
  f->rename_length = (u32)n;
  f->rename_edit.cursor = (u32)n;
  // The cursor is at the end and the mark at the start, so the whole title is selected and the
  // first typed character replaces it.
  f->rename_edit.mark = 0;
  finder_clear_undo(&f->rename_edit);
  finder_hide_suggestions(f);
}
