// Which word of a new pane's command the window looks for before making the
// pane: a program, never one of cmd's own commands or the shell's syntax.
#include <gtest/gtest.h>
#include "server/spawn_program.h"
#include <string>
#include <vector>

// Runs spawn_program_word on each command line and compares the word it gives. An empty word is a
// valid answer, not a failure: it means there is no file to check, and the last row of the lookup
// test below shows that spawn_program_lookup then succeeds without finding a file.
TEST(SpawnProgram, TheWordToLookFor) {
  // Leading spaces and the quotes around a program are dropped, and a quoted path keeps its inner
  // spaces. A built-in counts even with no space after it, as in "echo." or "cd..", but a longer
  // word that merely starts like one is a program. Words with % or ! give nothing even inside
  // quotes, since only the shell can expand them.
  struct Case {
    const char *command;
    const char *want;   // "" when there is nothing to look for
  } cases[] = {
      {"nosuch.exe", "nosuch.exe"},
      {"vim notes.txt", "vim"},
      {"  ping -n 3 host", "ping"},
      {"\"C:\\Program Files\\Git\\bin\\bash.exe\" -l", "C:\\Program Files\\Git\\bin\\bash.exe"},
      {"tools\\build.cmd --fast", "tools\\build.cmd"},
      {"python3 -m http.server", "python3"},
      {"cd2", "cd2"},                                // not cmd's cd
      {"", ""},
      {"dir /s", ""},
      {"DIR", ""},
      {"echo.", ""},
      {"echo hi > out.txt", ""},
      {"cd\\", ""},
      {"cd..", ""},
      {"set X=1", ""},
      {"start notepad", ""},
      {"type file.txt", ""},
      {"D:", ""},
      {"%COMSPEC% /c dir", ""},
      {"\"%ProgramFiles%\\x.exe\"", ""},
      {"!tool!", ""},
      {"@vim", ""},
      {"(vim)", ""},
      {"a&b", ""},
      {"a|b", ""},
  };
  for (const Case &c : cases) {
    Arena *arena = arena_alloc();
    String8 word = spawn_program_word(arena, str8_cstring(c.command));
    // The word carries its own length, so the string is built from pointer and size. This copy
    // must come before arena_destroy, as the word may lie in the arena.
    EXPECT_EQ(std::string((const char *)word.str, word.size), c.want) << c.command;
    arena_destroy(arena);
  }
}

// The files a fake disk holds, compared as Windows compares paths (case and
// slash direction do not matter).
static std::string spawn_norm(String8 path) {
  std::string s((const char *)path.str, path.size);
  for (char &c : s) {
    if (c == '/') c = '\\';
    // Only ASCII letters are folded, so paths on the fake disk that differ in the case of other
    // letters would not match.
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  }
  // "." and ".." segments, as the file system reads them.
  std::vector<std::string> parts;
  std::string part;
  // The loop runs one step past the last character so that the final segment, which no backslash
  // ends, is stored too.
  for (size_t i = 0; i <= s.size(); i += 1) {
    if (i < s.size() && s[i] != '\\') {
      part += s[i];
      continue;
    }
    // ".." removes the segment before it but never the first one, the drive:
    // "C:\proj\sub\..\app.exe" becomes "c:\proj\app.exe". Empty segments are kept, which preserves
    // the two leading backslashes of a UNC path; it also means a doubled backslash inside a path
    // does not match a single one.
    if (part == ".." && parts.size() > 1) parts.pop_back();
    else if (part != "." || parts.empty()) parts.push_back(part);
    part.clear();
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); i += 1) out += (i ? "\\" : "") + parts[i];
  return out;
}

static b32 spawn_fake_is_file(void *user, String8 path) {
  const char *const *files = (const char *const *)user;
  // The list has no count: it ends at the first null pointer, so the closing 0 in disk has to stay
  // last.
  for (u32 i = 0; files[i]; i += 1) {
    if (spawn_norm(str8_cstring(files[i])) == spawn_norm(path)) return 1;
  }
  return 0;
}

TEST(SpawnProgram, FoundWhereTheLaunchFindsIt) {
  static const char *const disk[] = {
      "C:\\proj\\tool.bat",      "C:\\proj\\sub\\t2.bat",   "C:\\proj\\app.exe",      "C:\\proj\\noext",
      "C:\\bin\\git.exe",        "C:\\bin\\run.cmd",        "D:\\tools\\x.exe",       "C:\\velto\\helper.exe",
      "C:\\velto\\velto.exe",    "C:\\Windows\\System32\\where.exe", "C:\\home\\cwdonly.exe", "C:\\proj\\script.py",
      "\\\\srv\\share\\net.exe", "C:\\root.exe",             "D:\\work\\dr.exe",       0,
  };
  // The quotes must be stripped for "x" to be found in D:\tools, and the empty entries at the end
  // must do no harm.
  const char *path = "C:\\bin;\"D:\\tools\";;";
  // These folders count only when direct is set: helper.exe is found in C:\velto with it and
  // refused without it.
  const char *launch = "C:\\velto;C:\\home;C:\\Windows\\System32;C:\\Windows";
  struct Case {
    const char *name;
    // A null pathext is passed on as an empty string, and the lookup then has to use a default
    // list: "tool" still finds tool.bat and "git" finds git.exe.
    const char *program, *folder, *pathext;
    // Set in the rows called silent, and it also changes which extensions are tried. With direct
    // set and only .EXE in pathext, "run" is refused although C:\bin\run.cmd exists.
    b32 direct;
    const char *want;   // the file found, or 0 when it is refused
  } cases[] = {
      // Bare names: the pane's folder, then PATH, with PATHEXT.
      {"bare in the folder", "tool.bat", "C:\\proj", 0, 0, "C:\\proj\\tool.bat"},
      {"bare, extension from PATHEXT", "tool", "C:\\proj", 0, 0, "C:\\proj\\tool.bat"},
      {"bare on PATH", "git", "C:\\proj", 0, 0, "C:\\bin\\git.exe"},
      {"bare on a quoted PATH folder", "x", "C:\\proj", 0, 0, "D:\\tools\\x.exe"},
      {"PATHEXT without .CMD", "run", "C:\\proj", ".EXE;.BAT", 0, 0},
      {"PATHEXT with .CMD", "run", "C:\\proj", ".EXE;.CMD", 0, "C:\\bin\\run.cmd"},
      {"an extension not in PATHEXT, named whole", "script.py", "C:\\proj", 0, 0, "C:\\proj\\script.py"},
      {"no extension: cmd never runs it", "noext", "C:\\proj", 0, 0, 0},
      {"nowhere", "nosuch.exe", "C:\\proj", 0, 0, 0},
      {"nowhere, silent", "nosuch.exe", "C:\\proj", 0, 1, 0},
      // Names with a folder: against the pane's folder, never the window's.
      {"dot slash", ".\\tool.bat", "C:\\proj", 0, 0, "C:\\proj\\tool.bat"},
      {"dot slash, forward", "./tool.bat", "C:\\proj\\", 0, 0, "C:\\proj\\tool.bat"},
      {"dot slash into a folder", ".\\sub\\t2.bat", "C:\\proj", 0, 0, "C:\\proj\\sub\\t2.bat"},
      {"a folder, no extension", "sub\\t2", "C:\\proj", 0, 0, "C:\\proj\\sub\\t2.bat"},
      {"dot slash, silent", ".\\tool.bat", "C:\\proj", 0, 1, "C:\\proj\\tool.bat"},
      {"dot slash, not in this folder", ".\\tool.bat", "C:\\bin", 0, 0, 0},
      {"a folder never searches PATH", ".\\git.exe", "C:\\proj", 0, 0, 0},
      {"absolute", "D:\\tools\\x.exe", "C:\\proj", 0, 0, "D:\\tools\\x.exe"},
      {"absolute without extension", "C:\\bin\\git", "C:\\proj", 0, 0, "C:\\bin\\git.exe"},
      {"rooted: the folder's drive", "\\root.exe", "C:\\proj", 0, 0, "C:\\root.exe"},
      {"UNC", "\\\\srv\\share\\net.exe", "C:\\proj", 0, 0, "\\\\srv\\share\\net.exe"},
      {"drive-relative on the folder's drive", "D:dr.exe", "D:\\work", 0, 0, "D:\\work\\dr.exe"},
      {"drive-relative on another drive", "D:root.exe", "C:\\proj", 0, 0, 0},
      {"dot dot", "..\\app.exe", "C:\\proj\\sub", 0, 0, "C:\\proj\\app.exe"},
      // Silent: what the process launch finds counts too.
      {"beside velto.exe, silent", "helper.exe", "C:\\proj", 0, 1, "C:\\velto\\helper.exe"},
      {"beside velto.exe, silent, .exe added", "helper", "C:\\proj", 0, 1, "C:\\velto\\helper.exe"},
      {"beside velto.exe, in a pane (PATH lacks it)", "helper.exe", "C:\\proj", 0, 0, 0},
      {"the window's current folder, silent", "cwdonly", "C:\\proj", 0, 1, "C:\\home\\cwdonly.exe"},
      {"the system folder, silent", "where", "C:\\proj", 0, 1, "C:\\Windows\\System32\\where.exe"},
      {"no pane folder, silent: the launch's folders", "cwdonly.exe", "", 0, 1, "C:\\home\\cwdonly.exe"},
      {"a folder against the window's folder, silent", "..\\home\\cwdonly", "C:\\proj", 0, 1,
       "C:\\home\\cwdonly.exe"},
      {"no extension: the launch adds .exe only", "run", "C:\\proj", ".EXE", 1, 0},
      {"empty program: nothing to look for", "", "C:\\proj", 0, 0, ""},
  };
  for (const Case &c : cases) {
    Arena *arena = arena_alloc();
    SpawnLookup lookup = {};
    lookup.program = str8_cstring(c.program);
    lookup.folder = str8_cstring(c.folder);
    lookup.path = str8_cstring(path);
    lookup.pathext = str8_cstring(c.pathext ? c.pathext : "");
    lookup.launch_folders = str8_cstring(launch);
    lookup.launch_cwd = str8_lit("C:\\home");
    lookup.direct = c.direct;
    // Starts empty so that the row with no program, which succeeds without a file, compares equal
    // to "".
    String8 found = str8_empty();
    // The cast drops const only to fit the void pointer; the callback puts it back and just reads
    // the list.
    b32 ok = spawn_program_lookup(arena, &lookup, spawn_fake_is_file, (void *)disk, &found);
    // This tests the pointer, not the text: a want of "" still demands success, and only 0 demands
    // a refusal.
    EXPECT_EQ(ok != 0, c.want != 0) << c.name;
    if (c.want) {
      // Both sides are normalized, so the lookup may return "C:\proj\.\tool.bat" where the table
      // says "C:\proj\tool.bat".
      EXPECT_EQ(spawn_norm(found), spawn_norm(str8_cstring(c.want))) << c.name;
    }
    arena_destroy(arena);
  }
}

TEST(SpawnProgram, TheRefusalNamesTheProgram) {
  Arena *arena = arena_alloc();
  String8 why = spawn_program_missing(arena, str8_lit("nosuch.exe"));
  // The whole message is compared, so any rewording in spawn_program_missing has to be repeated
  // here.
  EXPECT_EQ(std::string((const char *)why.str, why.size), "program not found: nosuch.exe (looked in the pane's folder and PATH)");
  arena_destroy(arena);
}
