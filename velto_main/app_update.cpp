// The update check in the window: one check 1.5 s after start-up against the build's
// endpoint (a test may name another, https only), one alert per check that finds a
// newer version.
#include "velto_main/app_state.h"

void app_update_begin(AppState *app, CommandLine *cmdline) {
  String8 endpoint = update_builtin_endpoint();
  CommandLineOption *option = cmdline_find(cmdline, str8_lit("update-endpoint"));
  if (option) {
    if (option->value.size > 8 && str8_matches(str8_prefix(option->value, 8), str8_lit("https://"), StringMatchFlag_CaseInsensitive)) {
      endpoint = option->value;
    } else {
      log_printf("[update] --update-endpoint is not an https address; ignored\n");
      endpoint = str8_empty();   // a test that names a bad endpoint means no check, not the real one
    }
  }
  update_init(&app->update, app->start_us, endpoint, 0);
}

u64 app_update_tick(AppState *app, u64 now_us) {
  UpdateState *u = &app->update;
  UpdateAlert alert;
  if (update_tick(u, now_us, &alert)) app_post_update_alert(app, &alert, now_us);
  if (!u->endpoint_ok) return 0;
  if (!u->started) return u->start_us + UPDATE_START_DELAY_US;
  // A running check is looked at a few times a second; it ends within the fetch's time-outs.
  if (!u->posted) return now_us + 250000;
  return 0;
}

void app_post_update_alert(AppState *app, const UpdateAlert *alert, u64 now_us) {
  log_printf("[update] %.*s\n", (int)alert->title_len, alert->title);
  // The next frame announces the new alert with its toast, as it does every alert.
  alert_push(&app->alerts, 0, 0, 0, AlertKind_Update, 0, str8((const u8 *)alert->title, alert->title_len),
             str8((const u8 *)alert->body, alert->body_len), now_us);
}
