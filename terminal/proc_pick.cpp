/*
 * Answers questions about a process tree held in a flat table: the program in front, whether the
 * tree rests, which processes belong to it. Name lists sort entries into classes, and one
 * breadth-first walk over parent links gathers table indices, which the tree queries then filter
 * by class. No state is kept between calls, so the caller must hold the table unchanged during
 * one. Tree queries look at the first PROC_TABLE_MAX entries at most, the size of their work
 * arrays on the stack.
 */
#include "terminal/proc_pick.h"

static b32 proc_name_in(String8 name, const char *const *names, u32 count) {
  for (u32 i = 0; i < count; i += 1) {
    if (str8_matches(name, str8_cstring(names[i]), StringMatchFlag_CaseInsensitive)) return 1;
  }
  return 0;
}

b32 proc_is_console_host(String8 name) {
  static const char *names[] = {"conhost", "openconsole", "wslhost", "conhostv2"};
  return proc_name_in(name, names, array_count(names));
}

// Services Wine starts on demand as children of whichever program first needs
// them (a shell too): not a program the user runs, and their folder is Wine's.
b32 proc_is_system_service(String8 name) {
  static const char *names[] = {"rpcss", "services", "svchost", "plugplay", "winedevice", "wineboot",
                                "winemenubuilder", "explorer"};
  return proc_name_in(name, names, array_count(names));
}

static b32 proc_is_beside_the_user(String8 name) { return proc_is_console_host(name) || proc_is_system_service(name); }

b32 proc_is_agent_or_editor(String8 name) {
  static const char *names[] = {
    "pi", "pi-coding-agent", "claude", "claude-code", "claude-cli", "agy", "antigravity", "antigravity-cli",
    "codex", "codex-cli", "gemini", "gemini-cli", "cursor", "cursor-agent", "cursor-cli", "devin", "devin-cli",
    "cline", "cline-cli", "opencode", "omp", "mastracode", "copilot", "kimi", "kiro", "droid", "amp", "grok",
    "hermes", "kilo", "qodercli", "qwen", "letta", "maki", "muse", "hrdr", "herder", "nvim", "vim", "helix",
    "hx", "nano", "emacs"};
  if (proc_name_in(name, names, array_count(names))) return 1;
  // The name may go on after these 9 bytes: "muse-bin-x" matches, while "muse-bin" with 8 fails
  // the size test.
  String8 prefix = str8_lit("muse-bin-");
  return name.size >= prefix.size && str8_matches(str8_prefix(name, prefix.size), prefix, StringMatchFlag_CaseInsensitive);
}

b32 proc_is_tool(String8 name) {
  static const char *names[] = {"python", "python3", "cargo", "rustc", "go", "git", "ssh", "node", "bun",
                                "deno", "make", "ninja", "cmake", "pytest", "htop", "btop", "less"};
  return proc_name_in(name, names, array_count(names));
}

b32 proc_is_shell(String8 name) {
  static const char *names[] = {"powershell", "pwsh", "cmd", "bash", "zsh", "fish", "nu", "wsl"};
  return proc_name_in(name, names, array_count(names));
}

b32 proc_shell_cd_moves_folder(String8 name) {
  static const char *names[] = {"cmd"};
  return proc_name_in(name, names, array_count(names));
}

u32 proc_name_from_exe(const u16 *exe, u64 length, char out[PROC_NAME_MAX]) {
  u64 len = 0;
  while (len < length && exe[len]) len += 1;
  // Setting bit 32 folds ASCII capitals, so "CMD.EXE" goes from 7 units to 3. The length test
  // keeps the pointer inside names shorter than the suffix.
  if (len >= 4) {
    const u16 *t = exe + len - 4;
    if (t[0] == '.' && (t[1] | 32) == 'e' && (t[2] | 32) == 'x' && (t[3] | 32) == 'e') len -= 4;
  }
  u32 k = (u32)min_of(len, (u64)PROC_NAME_MAX - 1);
  for (u32 i = 0; i < k; i += 1) {
    // One unit gives one byte, so U+0141 is kept as 0x41 and then lower-cased to "a".
    u8 c = (u8)exe[i];
    out[i] = (char)((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
  out[k] = 0;
  return k;
}

static String8 proc_entry_name(const ProcEntry *e) { return str8((u8 *)e->name, e->name_length); }

b32 proc_is_child_of(const ProcEntry *child, const ProcEntry *parent) {
  // An entry naming itself as parent must not become its own child.
  if (child == parent || child->parent_pid != parent->pid || child->pid == parent->pid) return 0;
  // Ages decide only when both are known; equal times still count as parent and child. A child
  // created at 50 under a parent created at 80 is an orphan.
  return !(child->created && parent->created && child->created < parent->created);
}

// The root's own entry, or a stand-in of unknown age when the table lacks it.
static ProcEntry proc_root_entry(const ProcEntry *table, u32 count, u32 root_pid) {
  for (u32 i = 0; i < count && root_pid; i += 1) {
    if (table[i].pid == root_pid) return table[i];
  }
  ProcEntry root = {};
  // The creation time stays 0, so the age test rejects no child of a root that has left the table.
  root.pid = root_pid;
  return root;
}

// Collects the descendants of root_pid level by level: table indices into tree,
// flags into in_tree; returns their number. Each entry is compared with the
// level above only, so the cost is the table size times the tree size. With
// skip_hosts console hosts and system services are left out, and with them what
// runs below them.
static u32 proc_descendants(const ProcEntry *table, u32 count, u32 root_pid, b32 skip_hosts, u32 max_levels,
                            u16 *tree, u8 *in_tree) {
  // The result array doubles as the queue. With 20 and 30 under root 10, and 40 under 30, level 0
  // fills slots 0 and 1, level 1 compares with those two and adds 40, and level 2 adds nothing and
  // ends the walk.
  u32 n = 0;
  ProcEntry root = proc_root_entry(table, count, root_pid);
  for (u32 level = 0, level_start = 0; level < max_levels; level += 1) {
    // Fixed before the scan, so entries added in this pass serve as parents only in the next one.
    u32 level_end = n;
    for (u32 i = 0; i < count; i += 1) {
      const ProcEntry *e = &table[i];
      // Marks let an entry in once, so a loop of parent ids ends and tree never needs more than
      // count slots. The caller must pass in_tree zeroed.
      if (in_tree[i] || e->pid == root_pid) continue;
      b32 child = level == 0 && proc_is_child_of(e, &root);
      for (u32 k = level_start; k < level_end && !child; k += 1) child = proc_is_child_of(e, &table[tree[k]]);
      if (!child || (skip_hosts && proc_is_beside_the_user(proc_entry_name(e)))) continue;
      // The index fits 16 bits because callers cap count at PROC_TABLE_MAX.
      tree[n++] = (u16)i;
      in_tree[i] = 1;
    }
    if (n == level_end) break;
    level_start = level_end;
  }
  return n;
}

u32 proc_pick_foreground(const ProcEntry *table, u32 count, u32 root_pid, char out[PROC_NAME_MAX]) {
  out[0] = 0;
  count = min_of(count, (u32)PROC_TABLE_MAX);
  // The root's children and eight more levels below them.
  u16 tree[PROC_TABLE_MAX];
  u8 marked[PROC_TABLE_MAX] = {};
  b32 any = proc_descendants(table, count, root_pid, 1, 9, tree, marked) != 0;
  const ProcEntry *winner = 0;
  if (any) {
    // Table order decides between several matches, not depth in the tree.
    for (u32 i = 0; i < count && !winner; i += 1) {
      if (marked[i] && proc_is_agent_or_editor(proc_entry_name(&table[i]))) winner = &table[i];
    }
    for (u32 i = 0; i < count && !winner; i += 1) {
      if (marked[i] && proc_is_tool(proc_entry_name(&table[i]))) winner = &table[i];
    }
    if (!winner) {
      const ProcEntry *first = 0, *leaf = 0;
      // With neither kind present, the last childless non-shell in table order wins: for a shell
      // running foo, which runs bar, that is bar.
      for (u32 i = 0; i < count; i += 1) {
        if (!marked[i] || proc_is_shell(proc_entry_name(&table[i]))) continue;
        if (!first) first = &table[i];
        b32 has_child = 0;
        // Shell children count, skipped console hosts do not. If foo runs only cmd there is no
        // leaf, and foo wins as the first non-shell.
        for (u32 j = 0; j < count && !has_child; j += 1) has_child = marked[j] && proc_is_child_of(&table[j], &table[i]);
        if (!has_child) leaf = &table[i];
      }
      winner = leaf ? leaf : first;
    }
  }
  if (!winner) {
    // A tree of shells alone gives the root's own name; a root missing from the table leaves the
    // result empty.
    for (u32 i = 0; i < count && !winner; i += 1) if (table[i].pid == root_pid) winner = &table[i];
  }
  if (!winner) return 0;
  u32 n = min_of(winner->name_length, (u32)PROC_NAME_MAX - 1);
  memcpy(out, winner->name, n);
  out[n] = 0;
  return n;
}

// A shell whose programs are all visible in the process table.
static b32 proc_is_resting_shell(String8 name) {
  return proc_is_shell(name) && !str8_matches(name, str8_lit("wsl"), StringMatchFlag_CaseInsensitive);
}

u32 proc_tree_rest(const ProcEntry *table, u32 count, u32 root_pid) {
  count = min_of(count, (u32)PROC_TABLE_MAX);
  u16 tree[PROC_TABLE_MAX];
  u8 in_tree[PROC_TABLE_MAX] = {};
  u32 tree_count = 0;
  for (u32 i = 0; i < count && !tree_count; i += 1) {
    if (root_pid && table[i].pid == root_pid) tree[tree_count++] = (u16)i;
  }
  if (!tree_count) return ProcRest_Unknown;
  // Slot 0 holds the root, which the walk never adds, so the descendants fit in the remaining
  // slots.
  tree_count += proc_descendants(table, count, root_pid, 0, PROC_TABLE_MAX, tree + 1, in_tree);
  u32 programs = 0;
  const ProcEntry *program = 0;
  for (u32 k = 0; k < tree_count; k += 1) {
    String8 name = proc_entry_name(&table[tree[k]]);
    if (proc_is_console_host(name) || proc_is_resting_shell(name)) continue;
    // What runs inside WSL is not in the table: never known to rest.
    if (str8_matches(name, str8_lit("wsl"), StringMatchFlag_CaseInsensitive)) return ProcRest_Busy;
    // System services count here too, as does a root that is not a shell.
    programs += 1;
    program = &table[tree[k]];
  }
  if (programs == 0) return ProcRest_ShellsOnly;
  if (programs > 1) return ProcRest_Busy;
  // A second program has already returned busy, so this finds a shell started by the lone program,
  // such as bash under vim.
  for (u32 k = 1; k < tree_count; k += 1) {
    const ProcEntry *e = &table[tree[k]];
    if (proc_is_child_of(e, program) && !proc_is_console_host(proc_entry_name(e))) return ProcRest_Busy;
  }
  return ProcRest_LoneProgram;
}

u32 proc_tree_descendants(const ProcEntry *table, u32 count, u32 root_pid, u32 *out, u32 capacity) {
  count = min_of(count, (u32)PROC_TABLE_MAX);
  u16 tree[PROC_TABLE_MAX];
  u8 in_tree[PROC_TABLE_MAX] = {};
  u32 tree_count = root_pid ? proc_descendants(table, count, root_pid, 0, PROC_TABLE_MAX, tree, in_tree) : 0;
  u32 n = 0;
  // Breadth-first order means a small capacity keeps the levels nearest the root.
  for (u32 k = 0; k < tree_count && n < capacity; k += 1) {
    if (table[tree[k]].pid) out[n++] = table[tree[k]].pid;
  }
  return n;
}

u32 proc_last_child(const ProcEntry *table, u32 count, u32 root_pid) {
  count = min_of(count, (u32)PROC_TABLE_MAX);
  u32 child = 0;
  ProcEntry root = proc_root_entry(table, count, root_pid);
  for (u32 i = 0; i < count; i += 1) {
    const ProcEntry *e = &table[i];
    b32 child_of_root = root_pid && proc_is_child_of(e, &root);
    // Later matches overwrite earlier ones: children 20 git, 30 cmd and 40 conhost give 30. Shells
    // qualify, system services do not.
    if (child_of_root && !proc_is_beside_the_user(proc_entry_name(e))) child = e->pid;
  }
  return child;
}

u32 proc_tree_programs(const ProcEntry *table, u32 count, u32 root_pid, u32 *out, u32 capacity) {
  count = min_of(count, (u32)PROC_TABLE_MAX);
  u32 n = 0;
  b32 root_found = 0;
  for (u32 i = 0; i < count && !root_found; i += 1) {
    // Unlike proc_last_child, this needs the root's entry: without it the result is 0 even when
    // children are listed.
    if (!root_pid || table[i].pid != root_pid) continue;
    root_found = 1;
    if (!proc_is_shell(proc_entry_name(&table[i])) && n < capacity) out[n++] = root_pid;
  }
  if (!root_found) return 0;
  u16 tree[PROC_TABLE_MAX];
  u8 in_tree[PROC_TABLE_MAX] = {};
  u32 tree_count = proc_descendants(table, count, root_pid, 1, PROC_TABLE_MAX, tree, in_tree);
  for (u32 k = 0; k < tree_count && n < capacity; k += 1) {
    const ProcEntry *e = &table[tree[k]];
    // A shell is left out but its subtree was still walked, so git under a nested bash is
    // reported.
    if (!proc_is_shell(proc_entry_name(e))) out[n++] = e->pid;
  }
  return n;
}
