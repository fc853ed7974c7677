// Remote access in the window process: the servers list started with the
// window (and an invitation from the command line enrolled), the remote pane
// hooks installed, the frame's remote steps, the window commands' remote
// words, and everything stopped at shutdown.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "velto_main/app_services.h"
#include "remote/remote_session_win32.h"
#include "terminal/surface.h"
#include "server/uipipe.h"

// The window pipe's "remote add" requests waiting for their enrolment to end.
struct RemoteAddWait {
  u64 server_id;
  UiPipeLater *later;
};
static RemoteAddWait remote_add_waits[REMOTE_SERVERS_MAX];
static u32 remote_add_wait_count;

static void app_remote_answer_waits(u64 server_id, const char *reply) {
  for (u32 i = 0; i < remote_add_wait_count;) {
    if (server_id && remote_add_waits[i].server_id != server_id) {
      i += 1;
      continue;
    }
    uipipe_answer(remote_add_waits[i].later, reply);
    remote_add_waits[i] = remote_add_waits[--remote_add_wait_count];
  }
}

// An enrolment ended: a failure is told in the window (whoever started it) and
// answers the controller that waits for it; so does a success.
static void app_remote_enrollment_ended(const RemoteServer *s, RemoteEnrolmentEnd end, const char *cause) {
  char reply[UIPIPE_REPLY_CAPACITY];
  if (end == RemoteEnrolment_Enrolled) {
    snprintf(reply, sizeof reply, "OK remote invite enrolled successfully\n");
  } else if (end == RemoteEnrolment_FailedKept) {
    // Its certificate is in the user's store and the invitation may be spent:
    // the server stays listed, and reconnecting it is the retry.
    const char *retry = s->state == RemoteState_AuthorizationRequired ? "remove it and add a new invitation"
                                                                      : "reconnect it (or add the same invitation) to retry";
    snprintf(reply, sizeof reply, "ERR remote server enrolled but not connected: %s; it stays listed with its certificate: %s\n",
             cause, retry);
    if (app_state) {
      file_notice_addf(&app_state->file_notices, "Remote server enrolled but not connected\n%s:%u: %s\nIt stays listed: %s",
                       s->host, s->port, cause, retry);
    }
  } else {
    snprintf(reply, sizeof reply, "ERR failed to enroll invite: %s\n", cause);
    if (app_state) file_notice_addf(&app_state->file_notices, "Remote server not added\n%s:%u: %s", s->host, s->port, cause);
  }
  app_remote_answer_waits(s->server_id, reply);
}

void app_remote_startup(AppState *app, String8 invitation) {
  remote_platform_install();
  remote_manager_start(&app->remote);
  app->remote.enrollment_ended = app_remote_enrollment_ended;
  remote_manager = &app->remote;
  remote_pane_hooks_install();
  if (invitation.size && !remote_add_invitation(&app->remote, invitation)) {
    log_printf("[remote] failed to enroll invite: %s\n", app->remote.last_error);
    file_notice_addf(&app->file_notices, "Remote server not added\n%s", app->remote.last_error);
  }
  // The command line's copy of the token is not needed again.
  if (invitation.size) remote_secure_zero(invitation.str, invitation.size);
}

void app_remote_reconnect_restored(AppState *app) {
  SessionManager *mgr = app->sessions;
  for (u32 i = 0; mgr && i < mgr->count; i += 1) {
    Workspace *ws = mgr->sessions[i].workspace;
    for (u32 p = 0; ws && p < ws->pane_count; p += 1) {
      if (ws->panes[p].remote_server_id) remote_start_reconnection(&app->remote, ws->panes[p].remote_server_id);
    }
  }
}

void app_remote_reconnect_tick(AppState *app) {
  SessionManager *mgr = app->sessions;
  if (!mgr) return;
  b32 save = 0;
  for (u32 i = 0; i < mgr->count; i += 1) {
    Workspace *ws = mgr->sessions[i].workspace;
    if (!ws) continue;
    workspace_remote_reconnect_tick(ws, app_now_us(), i == mgr->active);
    save = save || ws->save_needed;
  }
  if (save && app_request_session_save()) {
    for (u32 i = 0; i < mgr->count; i += 1) {
      if (mgr->sessions[i].workspace) mgr->sessions[i].workspace->save_needed = 0;
    }
  }
}

void app_remote_pages(AppState *app) {
  Workspace *ws = app->workspace;
  if (!ws) return;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    if (!pane->session || !pane->surface || !conpty_is_proxied(pane->session)) continue;
    // The page buffer is made the first time a frame meets a remote pane.
    if (!remote_history_scratch) {
      remote_history_scratch = (RemoteCell *)calloc(REMOTE_HISTORY_SCRATCH_CELLS, sizeof(RemoteCell));
      if (!remote_history_scratch) return;
      remote_history_scratch_capacity = REMOTE_HISTORY_SCRATCH_CELLS;
    }
    RemoteHistoryPage page = {};
    if (conpty_remote_history(pane->session, &page)) {
      surface_apply_remote_history(pane->surface, &page);
      pane->surface->next_request_us = 0;
    }
    remote_pane_prefetch_history(pane);
  }
}

void app_remote_shutdown(AppState *app) {
  app_remote_answer_waits(0, "ERR failed to enroll invite: Velto ended before the enrolment did\n");
  remote_manager = 0;
  remote_manager_stop(&app->remote);
}

////////////////////////////////
// Window commands: remote add <invite>, remote list

void guicmd_remote_add(const char *invite, char *reply, u32 capacity) {
  AppState *app = app_state;
  u64 length = strnlen(invite, REMOTE_INVITATION_MAX + 1);
  String8 text = str8((const u8 *)invite, length);
  RemoteInvitation parsed;
  const char *unused = 0;
  u64 server_id = remote_invitation_parse(text, &parsed, &unused) ? parsed.server_id : 0;
  remote_secure_zero(&parsed, sizeof parsed);
  b32 ok = app && app->remote.initialised && remote_add_invitation(&app->remote, text);
  // The request's copy of the token is not needed again.
  remote_secure_zero((void *)invite, length);
  if (!ok) {
    const char *error = app && app->remote.initialised ? app->remote.last_error : "app not initialized";
    snprintf(reply, capacity, "ERR failed to enroll invite: %s\n", error);
    log_printf("[remote] failed to enroll invite: %s\n", error);
    return;
  }
  RemoteServer *s = remote_server_find(&app->remote, server_id);
  if (!s || !s->enrolling) {
    // Enrolled before: the invitation only (re)connects it; say which.
    switch (app->remote.last_add) {
      case RemoteAdd_AlreadyConnected:
        snprintf(reply, capacity, "OK remote server %llu already enrolled and connected\n", (unsigned long long)server_id);
        break;
      case RemoteAdd_AlreadyConnecting:
        snprintf(reply, capacity, "OK remote server %llu already enrolled; it is connecting\n", (unsigned long long)server_id);
        break;
      default:
        snprintf(reply, capacity, "OK remote server %llu already enrolled; reconnection started\n", (unsigned long long)server_id);
        break;
    }
    return;
  }
  // The enrolment runs on its worker: the controller waits for its end, and
  // when that takes longer, hears that it started (the window tells the end).
  UiPipeLater *later = remote_add_wait_count < REMOTE_SERVERS_MAX ? uipipe_reply_later(REMOTE_ADD_ANSWER_MS) : 0;
  if (later) remote_add_waits[remote_add_wait_count++] = RemoteAddWait{server_id, later};
  if (app->remote.last_add == RemoteAdd_AlreadyConnecting) {
    snprintf(reply, capacity, "OK remote enrollment already under way; the window tells how it ends\n");
  } else {
    snprintf(reply, capacity, "OK remote enrollment started; the window tells how it ends\n");
  }
}

void guicmd_remote_list(char *reply, u32 capacity) {
  AppState *app = app_state;
  RemoteManager *m = app ? &app->remote : 0;
  u32 count = m && m->initialised ? m->count : 0;
  u32 at = (u32)snprintf(reply, capacity, "Remote servers (%u registered):\n", count);
  for (u32 i = 0; i < count && at < capacity && capacity - at >= 128; i += 1) {
    RemoteServer *s = &m->servers[i];
    int n = snprintf(reply + at, capacity - at, "  [%u] id=%llu name='%.*s' endpoint='%.*s' state=%d\n", i,
                     (unsigned long long)s->server_id, (int)s->name_length, s->name, (int)s->host_length, s->host,
                     (int)s->state);
    if (n < 0) break;
    at += (u32)n;
  }
}
