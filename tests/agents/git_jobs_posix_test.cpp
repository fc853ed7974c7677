// The git job logic with Debian's real git on repositories made at test time.
#include "agents/git_jobs.h"
#include "agents/diff_view.h"
#include "tests/agents/git_status_expect.h"
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include <unistd.h>

std::string read_text(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) out.append(buffer, n);
  fclose(f);
  return out;
}

struct GitRepoTest : ::testing::Test {
  std::string root;
  void SetUp() override {
    setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    char tmpl[] = "/tmp/velto_git_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root = tmpl;
  }
  void TearDown() override { sh("rm -rf '" + root + "'"); }
  void sh(const std::string &cmd) {
    std::string full = "cd '" + root + "' && (" + cmd + ") >/dev/null 2>&1";
    ASSERT_EQ(system(full.c_str()), 0) << cmd;
  }
  void init(const std::string &dir) {
    sh("git init -q -b main '" + dir + "' && cd '" + dir + "' && git config user.name t && git config user.email t@t");
  }
};

TEST_F(GitRepoTest, StatusRowsLettersAndCounts) {
  init("r");
  sh("cd r && printf 'a\\nb\\nc\\n' > a.txt && printf 'x\\n' > b.txt && printf 'keep\\n' > old.txt &&"
     " printf '\\0\\1\\2' > bin.dat && printf 'lf\\n' > crlf.txt && git add . && git commit -qm one");
  sh("cd r && git checkout -qb feature/x && printf 'a\\nB\\nc\\nd\\ne\\n' > a.txt && rm b.txt && git mv old.txt renamed.txt &&"
     " printf '\\0\\3' > bin.dat && printf 'n\\n' > 'new file.txt' && printf 'n\\n' > \xC3\xB1" "ame.txt &&"
     " git config core.autocrlf true && printf 'lf\\nmore\\n' > crlf.txt");
  GitStatus s;
  git_repo_summary(str8_cstring((root + "/r").c_str()), &s, 0);
  ASSERT_TRUE(s.found);
  ASSERT_FALSE(s.failed);
  EXPECT_EQ(std::string(s.top_level), root + "/r");
  EXPECT_EQ(std::string(s.branch, s.branch_length), "feature/x");
  ASSERT_NO_FATAL_FAILURE(expect_feature_branch_rows(s));
  // Without rename detection the move is a deletion and an addition in the diff;
  // the status list marks the new path renamed.
  ASSERT_TRUE(git_status_row(s, "renamed.txt"));
  EXPECT_EQ(git_status_row(s, "renamed.txt")->status, 'R');
  EXPECT_EQ(s.lines_added, 3 + 1 + 1);
  EXPECT_FALSE(s.truncated);
  // git's CRLF warnings go to stderr, which never reaches the records.
  EXPECT_EQ(s.row_count, 8u);
  EXPECT_EQ(s.changed_files, 8);
  for (u32 i = 0; i < s.row_count; i += 1) EXPECT_EQ(strstr(s.rows[i].path, "warning"), nullptr) << s.rows[i].path;
}

TEST_F(GitRepoTest, ManyFilesNoCommitsConflictsAndFailures) {
  init("many");
  sh("cd many && printf 'x\\n' > base && git add base && git commit -qm one && for i in $(seq 1 70); do echo $i > f$i.txt; done");
  GitStatus s;
  git_repo_summary(str8_cstring((root + "/many").c_str()), &s, 0);
  EXPECT_EQ(s.row_count, 64u);
  EXPECT_EQ(s.changed_files, 70);
  EXPECT_TRUE(s.truncated);

  init("empty");
  sh("cd empty && printf 'one\\ntwo\\n' > staged.txt && git add staged.txt");
  git_repo_summary(str8_cstring((root + "/empty").c_str()), &s, 0);
  ASSERT_TRUE(s.found);
  EXPECT_FALSE(s.failed) << "a repository without commits compares with the empty tree";
  ASSERT_TRUE(git_status_row(s, "staged.txt"));
  EXPECT_EQ(git_status_row(s, "staged.txt")->added, 2);
  EXPECT_EQ(git_status_row(s, "staged.txt")->status, 'A');

  init("conflict");
  sh("cd conflict && echo base > c.txt && git add . && git commit -qm base && git checkout -qb other && echo theirs > c.txt &&"
     " git commit -qam theirs && git checkout -q main && echo ours > c.txt && git commit -qam ours && (git merge other || true)");
  git_repo_summary(str8_cstring((root + "/conflict").c_str()), &s, 0);
  ASSERT_TRUE(git_status_row(s, "c.txt"));
  EXPECT_EQ(git_status_row(s, "c.txt")->status, 'U');

  sh("git -C conflict merge --abort && git -C conflict checkout -q --detach HEAD");
  git_repo_summary(str8_cstring((root + "/conflict").c_str()), &s, 0);
  EXPECT_EQ(std::string(s.branch, s.branch_length), "Detached HEAD");

  sh("mkdir plain");
  git_repo_summary(str8_cstring((root + "/plain").c_str()), &s, 0);
  EXPECT_TRUE(s.failed);
  EXPECT_FALSE(s.found);
}

// A failed status says why, in one line: git missing, or git's exit code and
// the first line it wrote to stderr. A good status carries no text.
TEST_F(GitRepoTest, FailuresNameTheirCause) {
  init("r");
  sh("cd r && echo a > a.txt && git add . && git commit -qm one");
  GitStatus s;
  git_repo_summary(str8_cstring((root + "/r").c_str()), &s, 0);
  EXPECT_FALSE(s.failed);
  EXPECT_STREQ(s.error, "");

  sh("mkdir plain");
  git_repo_summary(str8_cstring((root + "/plain").c_str()), &s, 0);
  EXPECT_TRUE(s.failed);
  EXPECT_STREQ(s.error, GIT_NOT_REPOSITORY_TEXT) << "a folder outside any repository is said plainly, not as git's fatal error";
  EXPECT_TRUE(s.not_repository);

  const char *path = getenv("PATH");
  std::string saved = path ? path : "";
  setenv("PATH", (root + "/plain").c_str(), 1);   // a folder without git
  git_repo_summary(str8_cstring((root + "/r").c_str()), &s, 0);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(s.failed);
  EXPECT_STREQ(s.error, GIT_NOT_FOUND_TEXT);
  EXPECT_EQ(s.changed_files, 0);
}

// The first line of stderr, however it arrives: in pieces, after blank lines,
// with control characters, or longer than the line buffer.
TEST(GitErrorLine, FirstLineKept) {
  struct Case {
    const char *name;
    std::vector<std::string> pieces;
    const char *want;
  } cases[] = {
      {"one read", {"fatal: bad\nsecond line\n"}, "fatal: bad"},
      {"in pieces", {"fat", "al: b", "ad\r\nnext"}, "fatal: bad"},
      {"blank lines first", {"\n\r\nerror: x\n"}, "error: x"},
      {"controls become spaces", {"a\tb\x1b[31m\n"}, "a b [31m"},
      {"nothing", {}, ""},
  };
  for (const Case &c : cases) {
    GitRunOutput o = {};
    for (const std::string &p : c.pieces) git_run_keep_error_line(&o, (const u8 *)p.data(), p.size());
    EXPECT_STREQ(o.error_line, c.want) << c.name;
  }
  GitRunOutput o = {};
  std::string longer(500, 'x');
  git_run_keep_error_line(&o, (const u8 *)longer.data(), longer.size());
  git_run_keep_error_line(&o, (const u8 *)"yyy", 3);
  EXPECT_EQ(std::string(o.error_line), std::string(GIT_ERROR_LINE_MAX - 1, 'x'));
  char text[256];
  GitRunOutput missing = {};
  missing.not_found = 1;
  git_run_failure_text(&missing, text, sizeof(text));
  EXPECT_STREQ(text, GIT_NOT_FOUND_TEXT);
  GitRunOutput quiet = {};
  quiet.exit_code = 2;
  git_run_failure_text(&quiet, text, sizeof(text));
  EXPECT_STREQ(text, "git exited with code 2");
}

TEST_F(GitRepoTest, FileDiffs) {
  init("r");
  sh("cd r && printf 'a\\nb\\n' > mod.txt && printf 'same\\n' > same.txt && git add . && git commit -qm one &&"
     " printf 'a\\nc\\n' > mod.txt && printf 'u1\\nu2\\n' > 'un tracked.txt'");
  init("fresh");
  sh("cd fresh && printf 'x\\n' > staged.txt && git add staged.txt");
  struct Case { const char *repo, *path; b32 ok; const char *contains; b32 empty; };
  const Case cases[] = {
    {"r", "mod.txt", 1, "+c", 0},
    {"r", "un tracked.txt", 1, "+u2", 0},        // no-index against /dev/null: exit 1 is success
    {"r", "same.txt", 1, "", 1},                 // tracked and unchanged
    {"fresh", "staged.txt", 1, "+x", 0},         // no commits: against the empty tree
  };
  for (const Case &c : cases) {
    u8 *text = 0;
    u64 len = 0;
    u32 truncated = 0;
    std::string folder = root + "/" + c.repo;
    b32 ok = git_file_diff(folder.c_str(), c.path, &text, &len, &truncated, 0);
    EXPECT_EQ(ok, c.ok) << c.path;
    std::string t = text ? std::string((char *)text, len) : "";
    if (c.empty) EXPECT_EQ(len, 0u) << c.path;
    else EXPECT_NE(t.find(c.contains), std::string::npos) << c.path << "\n" << t;
    free(text);
  }
  u64 started = git_run_started_count();
  u8 *text = 0;
  u64 len = 0;
  EXPECT_FALSE(git_file_diff((root + "/r").c_str(), "x\"y", &text, &len, 0, 0));
  EXPECT_EQ(git_run_started_count(), started) << "a quote in the path starts no git";
}

TEST_F(GitRepoTest, JobsRunAndRelease) {
  init("r");
  sh("cd r && echo a > a.txt && git add . && git commit -qm one && echo b >> a.txt");
  std::string folder = root + "/r";
  GitJob *status = git_job_start(str8_cstring(folder.c_str()), str8_empty(), 0);
  GitJob *diff = git_job_start(str8_cstring(folder.c_str()), str8_lit("a.txt"), 1);
  ASSERT_TRUE(status && diff);
  for (u32 i = 0; i < 1000 && !(git_job_is_done(status) && git_job_is_done(diff)); i += 1) os_sleep_ms(5);
  ASSERT_TRUE(git_job_is_done(status) && git_job_is_done(diff));
  EXPECT_EQ(status->status.row_count, 1u);
  EXPECT_FALSE(diff->failed);
  EXPECT_NE(std::string((char *)diff->diff_text, diff->diff_length).find("+b"), std::string::npos);
  git_job_release(status);
  git_job_release(diff);
  std::string long_folder(260, 'x');
  EXPECT_EQ(git_job_start(str8_cstring(long_folder.c_str()), str8_empty(), 0), nullptr) << "260 bytes are refused, not cut";
  EXPECT_EQ(git_job_start(str8_cstring(folder.c_str()), str8_cstring(long_folder.c_str()), 1), nullptr);
  // A job given up while it runs frees itself when its worker ends.
  git_job_release(git_job_start(str8_cstring(folder.c_str()), str8_empty(), 0));
}

TEST_F(GitRepoTest, AlertSummary) {
  init("r");
  sh("cd r && printf 'a\\nb\\n' > a.txt && git add . && git commit -qm one && git checkout -qb feature/x &&"
     " printf 'a\\nB\\nc\\nd\\n' > a.txt && printf 'z\\n' > z.txt && git add z.txt && printf 'u\\n' > untracked.txt");
  AlertChanges c;
  git_alert_summary((root + "/r").c_str(), &c);
  EXPECT_EQ(std::string(c.branch, c.branch_length), "feature/x");
  // The alert counts what the Changes tab counts: unstaged, staged and untracked files.
  GitStatus tab;
  git_repo_summary(str8_cstring((root + "/r").c_str()), &tab, 0);
  EXPECT_EQ(c.file_count, tab.changed_files);
  EXPECT_EQ(c.lines_added, tab.lines_added);
  EXPECT_EQ(c.lines_deleted, tab.lines_deleted);
  EXPECT_EQ(c.file_count, 3);
  EXPECT_EQ(c.lines_added, 4);
  EXPECT_EQ(c.lines_deleted, 1);
  EXPECT_EQ(c.files_kept, 3);
  EXPECT_EQ(std::string(c.folder), root + "/r");
  // Asked from a subfolder, the summary keeps the repository's top folder, where
  // its top-relative paths diff.
  sh("mkdir -p r/sub/deep");
  git_alert_summary((root + "/r/sub/deep").c_str(), &c);
  EXPECT_EQ(c.file_count, 3);
  EXPECT_EQ(std::string(c.folder), root + "/r");
  u8 *text = 0;
  u64 len = 0;
  ASSERT_TRUE(git_file_diff(c.folder, c.files[0].path, &text, &len, 0, 0));
  EXPECT_GT(len, 0u);
  free(text);
  // Outside any repository the asked folder stays.
  sh("mkdir plain");
  git_alert_summary((root + "/plain").c_str(), &c);
  EXPECT_EQ(std::string(c.folder), root + "/plain");
  EXPECT_EQ(c.file_count, 0);
}

// A git that has not finished within the summary's time is ended: what it
// listed by then is kept, and the summary says it is partial, so no one reads
// a short count as the whole.
TEST_F(GitRepoTest, AnAlertSummaryCutShortIsMarkedPartial) {
  sh("mkdir bin slow");
  // Lists one file of the diff, then hangs.
  const char script[] = "#!/bin/sh\ncase \"$*\" in *diff*) printf '1\\t0\\ta.txt\\0' ;; esac\nexec sleep 30\n";
  FILE *f = fopen((root + "/bin/git").c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(script, 1, sizeof(script) - 1, f);
  fclose(f);
  sh("chmod +x bin/git");
  std::string path = getenv("PATH");
  setenv("PATH", (root + "/bin:" + path).c_str(), 1);
  AlertChanges c;
  git_alert_summary_within((root + "/slow").c_str(), &c, 400);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(c.file_count, 1) << "what git listed before it was ended";
  EXPECT_TRUE(c.partial);

  init("r");
  sh("cd r && echo a > a.txt && git add . && git commit -qm one && echo b >> a.txt");
  git_alert_summary((root + "/r").c_str(), &c);
  EXPECT_EQ(c.file_count, 1);
  EXPECT_FALSE(c.partial) << "a summary git finished is whole";
}

TEST_F(GitRepoTest, BranchFromHead) {
  init("r");
  sh("cd r && echo a > a && git add a && git commit -qm one && mkdir -p sub/deeper");
  char buffer[64];
  struct Case { std::string setup, folder, want; };
  std::string b62(62, 'b'), b63(63, 'b');
  const Case cases[] = {
    {"", "r", "main"},
    {"", "r/sub/deeper", "main"},
    {"git -C r checkout -qb " + b62, "r", b62},
    {"git -C r checkout -qb " + b63, "r", ""},                // longer than 62: nothing
    {"git -C r checkout -q --detach", "r", "@"},             // the first 7 characters of the commit
    {"git -C r worktree add -q ../wt -b wt-branch", "wt", "wt-branch"},
    {"mkdir rel && mv r/.git r/gitdir && printf 'gitdir: gitdir\\n' > r/.git", "r", "@"},
    {"mkdir nothing", "nothing", ""},
    // A gitdir that names a network share is never followed ("//" + a POSIX
    // path reaches the same folder here, as \\host\share would on Windows).
    {"mkdir unc && printf 'gitdir: /%ROOT%/r/gitdir\\n' > unc/.git", "unc", ""},
    {"mkdir unc2 && printf 'gitdir: \\\\\\\\host\\\\share\\\\repo\\n' > unc2/.git", "unc2", ""},
  };
  for (const Case &c : cases) {
    std::string setup = c.setup;
    for (size_t at; (at = setup.find("%ROOT%")) != std::string::npos;) setup.replace(at, 6, root);
    if (!setup.empty()) sh(setup);
    std::string folder = root + "/" + c.folder;
    String8 got = git_branch_for_folder(str8_cstring(folder.c_str()), buffer);
    std::string g((char *)got.str, got.size);
    if (c.want == "@") EXPECT_EQ(g.size(), 7u) << setup;
    else EXPECT_EQ(g, c.want) << setup;
  }
}

// A diff larger than the runner's limit, of CJK lines, where the limit falls
// inside a character: the text is cut before that character, says it was cut,
// and shows its rows (half a character at the end made it "not UTF-8").
TEST_F(GitRepoTest, ALargeDiffIsCutAtACharacterAndShowsItsRows) {
  diff_view_install();
  init("r");
  sh("cd r && printf 'a\\n' > big.txt && git add . && git commit -qm one");
  std::string line;
  for (int i = 0; i < 21; i += 1) line += "\xE4\xB8\xAD";   // 中
  line += "\n";
  std::string lines;
  while (lines.size() < 2621440) lines += line;
  // A lead of 0 to 3 ASCII bytes moves the limit inside a character of git's output.
  std::string full;
  for (int lead = 0; lead < 4; lead += 1) {
    std::string path = root + "/r/big.txt";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::string text = std::string(lead, 'x') + lines;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    sh("cd r && git diff --no-color --no-ext-diff --no-textconv --no-renames -U3 HEAD -- big.txt > ../full.diff");
    full = read_text(root + "/full.diff");
    ASSERT_GT(full.size(), (size_t)GIT_OUTPUT_MAX);
    if (((u8)full[GIT_OUTPUT_MAX] & 0xC0) == 0x80) break;
  }
  ASSERT_EQ((u8)full[GIT_OUTPUT_MAX] & 0xC0, 0x80) << "the limit falls inside a character";
  PreviewState *preview = new PreviewState();
  diff_view_open(preview, str8_cstring((root + "/r").c_str()), "big.txt");
  for (u32 i = 0; i < 2000 && diff_view_job_running(preview); i += 1) {
    os_sleep_ms(5);
    preview_update(preview, 0.016f);
  }
  ASSERT_FALSE(diff_view_job_running(preview));
  DiffViewState *d = &preview->diff;
  EXPECT_TRUE(d->truncated);
  EXPECT_FALSE(d->failed);
  EXPECT_LT(d->text_length, (u64)GIT_OUTPUT_MAX);
  EXPECT_GE(d->text_length + 3, (u64)GIT_OUTPUT_MAX);
  EXPECT_EQ(std::string(d->text, d->text_length), full.substr(0, d->text_length));
  EXPECT_TRUE(utf8_is_text((const u8 *)d->text, d->text_length)) << "no character is cut";
  String8 first, second;
  EXPECT_FALSE(diff_view_message(preview, &first, &second)) << std::string((char *)first.str, first.size);
  EXPECT_GT(d->added_count, 30000u);
  EXPECT_GT(d->row_count, 30000u);
  String8 footer = diff_view_footer_text(preview);
  EXPECT_EQ(std::string((char *)footer.str, footer.size), "Large diff: showing the first 2 MB");
  diff_view_release(preview);
  delete preview;
}

// The diff view's job end to end: opened loading, adopted by the card's update,
// rows from git's real output.
TEST_F(GitRepoTest, DiffViewLoadsAFileDiff) {
  diff_view_install();
  init("r");
  sh("cd r && printf 'one\\ntwo\\nthree\\n' > f.txt && git add . && git commit -qm one && printf 'one\\n2\\nthree\\nfour\\n' > f.txt");
  PreviewState *preview = new PreviewState();
  std::string folder = root + "/r";
  diff_view_open(preview, str8_cstring(folder.c_str()), "f.txt");
  EXPECT_TRUE(preview->diff.loading);
  EXPECT_TRUE(preview_is_animating(preview)) << "frames keep coming while the job runs";
  for (u32 i = 0; i < 1000 && diff_view_job_running(preview); i += 1) {
    os_sleep_ms(5);
    preview_update(preview, 0.016f);
  }
  ASSERT_FALSE(diff_view_job_running(preview));
  DiffViewState *d = &preview->diff;
  EXPECT_FALSE(d->loading || d->failed || d->truncated);
  EXPECT_EQ(d->hunk_count, 1u);
  EXPECT_EQ(d->added_count, 2u);
  EXPECT_EQ(d->deleted_count, 1u);
  EXPECT_STREQ(preview->path, "f.txt");
  EXPECT_STREQ(preview->extension, ".txt");
  // A file git does not know: the no-index comparison; "x\"y": failed without git.
  sh("cd r && printf 'u\\n' > new.txt");
  diff_view_open(preview, str8_cstring(folder.c_str()), "new.txt");
  for (u32 i = 0; i < 1000 && diff_view_job_running(preview); i += 1) {
    os_sleep_ms(5);
    preview_update(preview, 0.016f);
  }
  EXPECT_EQ(d->added_count, 1u);
  EXPECT_FALSE(d->failed);
  u64 started = git_run_started_count();
  diff_view_open(preview, str8_cstring(folder.c_str()), "x\"y");
  for (u32 i = 0; i < 1000 && diff_view_job_running(preview); i += 1) {
    os_sleep_ms(5);
    preview_update(preview, 0.016f);
  }
  EXPECT_TRUE(d->failed);
  EXPECT_FALSE(d->not_repository);
  EXPECT_EQ(git_run_started_count(), started);

  // What cannot be shown says why in one line: a UTF-16 file (git calls it
  // binary), tracked or not, and a folder that is no repository.
  sh("cd r && printf 'hello\\nworld\\n' | iconv -t UTF-16 > wide.txt && printf 'a\\n' | iconv -t UTF-16LE > bare.txt &&"
     " printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDR' > pic.png && git add wide.txt pic.png && git commit -qm two &&"
     " printf 'hello\\nthere\\n' | iconv -t UTF-16 > wide.txt && printf '\\211PNG\\r\\n\\032\\n\\0\\0\\0\\rIHDX' > pic.png");
  sh("mkdir plain && echo x > plain/p.txt");
  // Bytes that are not UTF-8 in a UTF-8 file hide no row: a file converted from
  // Latin-1 to UTF-8, and a Windows-1252 byte in a context line.
  sh("cd r && printf 'caf\\351\\n' > latin.txt && printf '\\223q\\224\\na\\n' > ctx.txt && git add latin.txt ctx.txt &&"
     " git commit -qm three && printf 'caf\\303\\251\\n' > latin.txt && printf '\\223q\\224\\nb\\n' > ctx.txt");
  // git's way of keeping UTF-16 text: it diffs the file as UTF-8 text, whose rows
  // show. A file converted from UTF-16 to UTF-8 (git reads the old one as binary)
  // shows its new text whole.
  sh("cd r && mkdir enc && printf '*.txt text working-tree-encoding=UTF-16LE-BOM eol=CRLF\\n' > enc/.gitattributes &&"
     " { printf '\\377\\376'; printf 'alpha\\r\\nbeta\\r\\n' | iconv -t UTF-16LE; } > enc/w.txt &&"
     " printf 'one\\ntwo\\n' | iconv -t UTF-16 > conv.txt && git add enc conv.txt && git commit -qm four &&"
     " { printf '\\377\\376'; printf 'alpha\\r\\nBETA\\r\\ngamma\\r\\n' | iconv -t UTF-16LE; } > enc/w.txt &&"
     " printf 'one\\ntwo\\nthree\\n' > conv.txt");
  // Text git is told to take as binary stays binary: nothing was converted.
  sh("cd r && printf 'told.dat binary\\n' > .gitattributes && printf 'a\\n' > told.dat && git add .gitattributes told.dat &&"
     " git commit -qm six && printf 'a\\nb\\n' > told.dat");
  struct Case { const char *folder, *file, *first; u32 rows; };
  const Case cases[] = {
    {"r", "enc/w.txt", nullptr, 4},
    {"r", "conv.txt", nullptr, 4},
    {"r", "wide.txt", "This file is not UTF-8 text: it is UTF-16", 0},
    {"r", "bare.txt", "This file is not UTF-8 text: it is UTF-16", 0},
    {"r", "pic.png", "Binary file changed", 0},
    {"r", "told.dat", "Binary file changed", 0},
    {"plain", "p.txt", "This folder is not a git repository", 0},
    {"r", "latin.txt", nullptr, 2},
    {"r", "ctx.txt", nullptr, 3},
  };
  for (const Case &c : cases) {
    diff_view_open(preview, str8_cstring((root + "/" + c.folder).c_str()), c.file);
    for (u32 i = 0; i < 1000 && diff_view_job_running(preview); i += 1) {
      os_sleep_ms(5);
      preview_update(preview, 0.016f);
    }
    String8 first, second;
    b32 message = diff_view_message(preview, &first, &second);
    EXPECT_EQ(d->row_count, c.rows) << c.file;
    if (!c.first) {
      EXPECT_FALSE(message) << c.file << ": " << std::string((char *)first.str, first.size);
      continue;
    }
    ASSERT_TRUE(message) << c.file;
    EXPECT_EQ(std::string((char *)first.str, first.size), c.first) << c.file;
  }
  // The rows are git's: "-beta +BETA +gamma" of the UTF-16 file, the new text of
  // the converted one, whose Before column names the old file.
  struct Rows { const char *file, *rows, *note; };
  const Rows texts[] = {
    {"enc/w.txt", "@ alpha|alpha beta|BETA |gamma ", ""},
    {"conv.txt", "@ |one |two |three ", "the old file is UTF-16 text"},
    {"latin.txt", "@ caf\xE9|caf\xC3\xA9 ", ""},
    {"told.dat", "", ""},
  };
  for (const Rows &t : texts) {
    diff_view_open(preview, str8_cstring((root + "/r").c_str()), t.file);
    for (u32 i = 0; i < 1000 && diff_view_job_running(preview); i += 1) {
      os_sleep_ms(5);
      preview_update(preview, 0.016f);
    }
    std::string got;
    for (u32 i = 0; i < d->row_count; i += 1) {
      const DiffRow &r = d->rows[i];
      if (r.kind == DiffRowKind_Hunk) got += "@";
      else got += std::string(r.left ? r.left : "", r.left ? r.left_length : 0) + "|" +
                  std::string(r.right ? r.right : "", r.right ? r.right_length : 0);
      got += " ";
    }
    EXPECT_EQ(got, t.rows) << t.file;
    String8 note = diff_view_before_note(preview);
    EXPECT_EQ(std::string((char *)note.str, note.size), t.note) << t.file;
  }
  // The Changes tab lists the converted file as modified (git's numstat calls it
  // binary); a binary file stays binary.
  GitStatus *status = (GitStatus *)calloc(1, sizeof(GitStatus));
  git_repo_summary(str8_cstring((root + "/r").c_str()), status, 0);
  std::string listed;
  for (u32 i = 0; i < status->row_count; i += 1) listed += std::string(status->rows[i].path) + "=" + status->rows[i].status + " ";
  EXPECT_NE(listed.find("conv.txt=M "), std::string::npos) << listed;
  EXPECT_NE(listed.find("pic.png=B "), std::string::npos) << listed;
  EXPECT_NE(listed.find("wide.txt=B "), std::string::npos) << listed;
  EXPECT_NE(listed.find("enc/w.txt=M "), std::string::npos) << listed;
  free(status);
  diff_view_release(preview);
  delete preview;
}
