// Problems with the user's files, told once each: a configuration, key binding
// or session file that was refused and set aside, or one that cannot be saved.
// Every text becomes an alert, so it is announced by its toast and stays in the
// sidebar's list; the run log has the details.
#include "velto_main/app_agents.h"
#include "session/session_store.h"
#include "terminal/conpty_session.h"

static_assert((u32)FILE_NOTICE_CAPACITY <= (u32)ALERT_BODY_CAPACITY, "a notice's body fits its alert whole");

void app_notices_config_loaded(AppState *app, const ConfigLoadReport *report) {
  const ConfigFileNote *notes[2] = {&report->bin, &report->json};
  const char *names[2] = {"config.bin", "config.json"};
  for (u32 i = 0; i < 2; i += 1) {
    const ConfigFileNote *note = notes[i];
    if (!note->found || note->clean || !note->problem[0]) continue;
    if (note->held) {
      file_notice_addf(&app->file_notices, "%s not read\n%s; it is left as it is", names[i], note->problem);
      continue;
    }
    file_notice_refused_note(&app->file_notices, names[i], note->problem, &note->keep);
  }
}

// User theme files that were refused, each told once a run however often the
// list is read again.
static void app_notices_themes(AppState *app) {
  static char told[THEME_USER_MAX * 2][96];
  static u32 told_count;
  const ThemeRefusal *refused = 0;
  u32 count = theme_refusals(&refused);
  for (u32 i = 0; i < count; i += 1) {
    b32 seen = 0;
    for (u32 k = 0; k < told_count && !seen; k += 1) seen = strcmp(told[k], refused[i].file_name) == 0;
    if (seen) continue;
    if (told_count < array_count(told)) {
      memcpy(told[told_count], refused[i].file_name, sizeof(told[0]));
      told_count += 1;
    }
    file_notice_addf(&app->file_notices, "%s refused\n%s; the file is left as it is in the themes folder",
                     refused[i].file_name, refused[i].reason);
  }
}

// Input a pane's program did not take, told once with the cause of the last
// refusal; the run log names the pane's process.
static void app_notices_input(AppState *app) {
  static u32 seen;
  u32 refused = conpty_input_refusals();
  if (refused == seen) return;
  seen = refused;
  static const char *notices[ConptyInputRefusal_COUNT] = {
    0,
    "The program in a pane is not reading its input; typed keys and pastes are refused until it reads again",
    "The tab is still starting and the input kept for its program is full; typed keys and pastes are refused "
    "until it runs",
    "Velto ran short of memory for a pane's input; what was typed or pasted then was not sent",
    0,
  };
  ConptyInputRefusal cause = conpty_input_last_refusal();
  const char *text = cause < ConptyInputRefusal_COUNT && notices[cause] ? notices[cause] : notices[ConptyInputRefusal_NotReading];
  file_notice_addf(&app->file_notices, "Input not sent\n%s", text);
}

void app_notices_frame(AppState *app, u64 now_us) {
  app_notices_themes(app);
  app_notices_input(app);
  if (keybind_load_problem[0] && keybind_load_held) {
    file_notice_addf(&app->file_notices, "keybindings.json not read\n%s; it is left as it is", keybind_load_problem);
    keybind_load_problem[0] = 0;
  } else if (keybind_load_problem[0]) {
    file_notice_refused_note(&app->file_notices, "keybindings.json", keybind_load_problem, &keybind_load_kept);
    keybind_load_problem[0] = 0;
  }
  if (app->config_stored.failed && app->config_stored.problem[0]) {
    file_notice_addf(&app->file_notices, "Settings not saved\n%s; Velto keeps trying", app->config_stored.problem);
  }
  if (keybind_save_state.failed && keybind_save_state.problem[0]) {
    file_notice_addf(&app->file_notices, "Key bindings not saved\n%s; Velto keeps trying", keybind_save_state.problem);
  }
  if (app->remote.load_problem[0]) {
    file_notice_addf(&app->file_notices, "remote_servers.bin %s\n%s", app->remote.load_held ? "not read" : "refused",
                     app->remote.load_problem);
    app->remote.load_problem[0] = 0;
  }
  // A window that could not hand over to the one writing this folder's
  // sessions (its pipe did not answer) works on, but nothing it does is kept.
  static b32 told_not_writer;
  if (app->sessions && app->sessions->writer == 2 && !told_not_writer &&
      session_store_folder_usable(str8_cstring(app->sessions->data_dir))) {
    told_not_writer = 1;
    file_notice_addf(&app->file_notices,
                     "Sessions not saved\nAnother Velto window saves them; this window started fresh and keeps "
                     "nothing of its own");
  }
  if (app->sessions) file_notice_merge(&app->file_notices, &app->sessions->notices);
  char text[FILE_NOTICE_CAPACITY];
  u64 state = 0;
  while (file_notice_take(&app->file_notices, text, sizeof(text), &state)) {
    String8 all = str8_cstring(text);
    u64 split = str8_find(all, 0, str8_lit("\n"), 0);
    String8 title = str8_prefix(all, split);
    String8 body = split < all.size ? str8_skip(all, split + 1) : str8_empty();
    // A state told again replaces its earlier alert, so toggling pushes out no other.
    u32 id = alert_push_state(&app->alerts, state, 0, 0, 0, AlertKind_Notification, 0, title, body, now_us);
    log_printf("[files] told the user: %.*s: %.*s (alert id=%u)\n", str8_varg(title), str8_varg(body), id);
  }
}
