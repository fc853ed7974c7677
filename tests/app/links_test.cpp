// Link texts become URLs by their prefixes, and only web and mail URLs leave the
// terminal; relaunch parameters quote their values; window-command arguments
// lose their blanks and one pair of quotes.
#include <gtest/gtest.h>
#include "app/app_links.h"
#include <string>

TEST(Links, NormaliseThenAllow) {
  const struct {
    const char *text;
    const char *url;      // after normalisation
    b32 opens;
  } cases[] = {
      {"WWW.Example.org", "https://WWW.Example.org", 1},
      {"www.a.b/c?d=1", "https://www.a.b/c?d=1", 1},
      {"localhost:3000/x", "http://localhost:3000/x", 1},
      {"LOCALHOST:8080", "http://LOCALHOST:8080", 1},
      {"127.0.0.1:5173/", "http://127.0.0.1:5173/", 1},
      {"git@github.com:o/r.GIT", "https://github.com/o/r", 1},
      {"git@github.com:o/r.git", "https://github.com/o/r", 1},
      {"GIT@gitlab.example:group/sub/r", "https://gitlab.example/group/sub/r", 1},
      {"https://example.org/a", "https://example.org/a", 1},
      {"HTTP://example.org", "HTTP://example.org", 1},
      {"mailto:a@b.c", "mailto:a@b.c", 1},
      // Unchanged and refused.
      {"localhost", "localhost", 0},
      {"localhost/x", "localhost/x", 0},
      {"git@host", "git@host", 0},
      {"git@:o/r", "git@:o/r", 0},
      {"git@host:.git", "git@host:.git", 0},
      {"www", "www", 0},
      {"ww.", "ww.", 0},
      {"C:\\x.exe", "C:\\x.exe", 0},
      {"file:///C:/Windows/System32/calc.exe", "file:///C:/Windows/System32/calc.exe", 0},
      {"FILE:C:/x", "FILE:C:/x", 0},
      {"ms-settings:", "ms-settings:", 0},
      {"\\\\server\\share\\x.exe", "\\\\server\\share\\x.exe", 0},
      {"https://", "https://", 0},
      {"mailto:", "mailto:", 0},
      {"", "", 0},
  };
  Arena *arena = arena_alloc();
  for (auto &c : cases) {
    String8 url = app_link_normalise(arena, str8_cstring(c.text));
    EXPECT_EQ(std::string((const char *)url.str, url.size), c.url) << c.text;
    EXPECT_EQ(app_link_allowed(url), c.opens) << c.text;
  }
  arena_destroy(arena);
}

TEST(Links, RelaunchParametersQuoteEachValue) {
  const struct {
    const char *name, *command, *folder, *parameters;
  } cases[] = {
      {"nothing", "", "", "--new-window"},
      {"command only", "cmd.exe", "", "--new-window --shell=\"cmd.exe\""},
      {"folder only", "", "C:\\w", "--new-window --dir=\"C:\\w\""},
      {"spaces", "cmd.exe /k echo ELEVATED_OK", "C:\\Program Files\\x",
       "--new-window --dir=\"C:\\Program Files\\x\" --shell=\"cmd.exe /k echo ELEVATED_OK\""},
      {"quotes", "cmd /c \"a b\"", "", "--new-window --shell=\"cmd /c \\\"a b\\\"\""},
      {"trailing backslash doubled", "x", "C:\\dir\\", "--new-window --dir=\"C:\\dir\\\\\" --shell=\"x\""},
      {"backslashes before a quote", "a\\\"b", "", "--new-window --shell=\"a\\\\\\\"b\""},
      {"inner backslashes stay", "C:\\a\\\\b c", "", "--new-window --shell=\"C:\\a\\\\b c\""},
  };
  Arena *arena = arena_alloc();
  for (auto &c : cases) {
    // The command is passed before the folder, yet --dir comes before --shell in the result.
    String8 p = app_relaunch_parameters(arena, str8_cstring(c.command), str8_cstring(c.folder));
    EXPECT_EQ(std::string((const char *)p.str, p.size), c.parameters) << c.name;
  }
  arena_destroy(arena);
}

TEST(Links, TrimUnquote) {
  // The capacity includes the final zero, so 4 leaves room for "abc" and 1 for nothing. Blanks go
  // first, then one pair of equal quotes, and the cut comes last: cutting first would keep the
  // opening quote of "abcdef". A lone or mixed quote stays.
  const struct {
    const char *source;
    u64 capacity;
    const char *result;
  } cases[] = {
      {"  \"a b\"  ", 64, "a b"},
      {"\t'x y'\t", 64, "x y"},
      {"plain", 64, "plain"},
      {"  spaced out \t", 64, "spaced out"},
      {"\"", 64, "\""},
      {"'", 64, "'"},
      {"\"\"", 64, ""},
      {"\"unbalanced", 64, "\"unbalanced"},
      {"\"mixed'", 64, "\"mixed'"},
      {"", 64, ""},
      {"   ", 64, ""},
      {"\"abcdef\"", 4, "abc"},
      {"abcdef", 1, ""},
  };
  for (auto &c : cases) {
    char out[64];
    // Filled with a letter so that the string ends correctly only if the function writes the final
    // zero itself.
    memset(out, 'Z', sizeof(out));
    const char *r = app_trim_unquote(c.source, out, c.capacity);
    EXPECT_EQ(r, out) << c.source;
    EXPECT_STREQ(out, c.result) << "[" << c.source << "] capacity " << c.capacity;
  }
  char out[4];
  const char *source = "x";
  // Without an output buffer the source pointer itself comes back; without a source the result is
  // null.
  EXPECT_EQ(app_trim_unquote(source, 0, 4), source);
  EXPECT_EQ(app_trim_unquote(0, out, 4), nullptr);
}
