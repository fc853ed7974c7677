// Services of the window process that the frame and the main function call:
// settings applied everywhere, link opening, and the entry points of the other
// faces and services the window starts and stops (controller and daemon faces,
// window pipe and frame recorder, remote servers, tray, overlays).
#pragma once
#include "velto_main/app_state.h"
#include "server/ctl_face.h"
#include "server/uipipe.h"
#include "server/film.h"

// Makes the whole configuration take effect (default shell, theme of every
// terminal, fonts, animation switches, workspaces, background effect).
void settings_take_effect(void);
// settings_take_effect, then saves the configuration when it changed since it
// was loaded or last saved; returns 1 when it wrote the files.
b32 settings_apply(void);

// Process faces: the controller (server/ctl_face.h) and the daemon.
int veltod_main(CommandLine *cmdline);

// The window pipe (server/uipipe.h) and its command interpreter.
void guicmd_execute(const char *line, char *reply, u32 capacity);
// split and spawn (app_guicmd_spawn.cpp): a program the line names is looked
// for on a worker first; the reply waits for it (uipipe_reply_later).
void guicmd_split(AppState *app, Workspace *ws, const char *args, char *reply, u32 capacity);
void guicmd_spawn(AppState *app, const char *args, char *reply, u32 capacity);
// Finishes the commands whose lookup ended and answers them: the frame with
// no question; a question's loop with its text, where nothing may open a pane
// (a found one is answered then and opens in the first frame after it).
void guicmd_lookups_pump(String8 question);
// Remote servers' window commands: starts enrolling an invitation on a worker
// (0 with the reason in `error` when it cannot start; the invitation text is
// wiped either way); lists the servers.
// "remote add": the reply, at once for a refused invitation, else when the
// enrolment ends (within REMOTE_ADD_ANSWER_MS; later the window tells it).
enum : u32 { REMOTE_ADD_ANSWER_MS = 20000 };
void guicmd_remote_add(const char *invite, char *reply, u32 capacity);
void guicmd_remote_list(char *reply, u32 capacity);
// The frame recorder's capture after a present.
void film_capture_frame(WmWindow *window);

// Remote servers (app_remote.cpp): the manager and the pane hooks at start-up,
// with the command line's invitation; the manager stopped at shutdown.
void app_remote_startup(AppState *app, String8 invitation);
void app_remote_shutdown(AppState *app);
// Start-up: a reconnection for every server that restored panes use.
void app_remote_reconnect_restored(AppState *app);
// The frame: the remote reconnect tick of every session's workspace (a save
// asked for when a pane learned its remote session), and the finished history
// pages and prefetch of the current workspace's remote panes.
void app_remote_reconnect_tick(AppState *app);
void app_remote_pages(AppState *app);

// Start-up work the first frame does not need (app_startup.cpp). Hold: before
// the sessions load (the manager exists), shells wait and saved screens stay on
// disk. The frame step lets them go once the first frame was shown (at once for
// a window that starts hidden); shutdown lets them go before the last save.
void app_startup_hold(AppState *app);
void app_startup_frame_step(AppState *app);
void app_startup_shutdown(AppState *app);

// The split benchmark (app_bench.cpp): called after each frame; returns 0 when
// its report ended the program.
b32 app_bench_step(AppState *app);

// Tray mode (app_tray.cpp).
struct TrayAlert;
void tray_icon_add(WmWindow *window);
void tray_icon_remove(WmWindow *window);
void app_restore_from_tray(WmWindow *window);
// Draws the user's attention to an alert: nothing for the focused pane of a
// window in front, a beep for another pane; otherwise a flashing taskbar
// button, the beep and a balloon from the tray icon.
void tray_notify(WmWindow *window, const TrayAlert *alert);
// Installs the window manager's tray callback table.
void app_tray_install(void);

// Quitting (app_quit.cpp). Every way out asks with app_quit_request; the frame
// settles the request: what a quit would lose is asked about first (save,
// drop, cancel), and running is cleared only when nothing is left to lose.
void app_quit_request(AppState *app, u32 source);
void app_quit_settle(AppState *app);
// A window-pipe quit's reply, given when the quit is settled: "asking" when
// the question shows, "shutting down" when the window goes.
void app_quit_answer_later(UiPipeLater *later);
// What a quit now would ask about, for a reply ("the file viewer holds unsaved
// edits to notes.txt"); empty when it would quit at once.
String8 app_quit_pending_text(AppState *app, Arena *arena);
// Installs the window manager's hooks for Windows ending the session.
void app_quit_install(void);
// A modal question of the window's own (app_question_pipe.cpp): while it is
// open no frame runs, so the window pipe's requests are answered from the
// question's message loop (ping served, the rest refused with the question,
// program lookups that end meanwhile answered).
void app_question_begin(String8 question);
void app_question_end(void);
b32 app_question_open(void);
// The frame while hidden: pumps messages, ticks every session, waits for
// output, a window-pipe request or a message (at most 2 s). Returns running.
u32 app_frame_hidden(AppState *app);
// An idle frame of a focused, visible window removes an icon left by an alert.
void app_tray_idle_frame(AppState *app, b32 focused);
