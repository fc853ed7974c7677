// Terminal finder, the query: tags, synonyms, partial tags and the rest, the
// suggestion list, and the folders a branch may be looked up for.
#include "overlays/finder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Copies by length, so the String8 need not end in a NUL.
static std::string text(String8 s) { return std::string((const char *)s.str, s.size); }

TEST(FinderQuery, Parse) {
  struct Case { const char *query; b32 has_tag; const char *tag; const char *rest; u32 rest_offset; b32 partial; const char *partial_token; };
  // rest_offset counts bytes from the start of the whole query: 2 spaces, 5 for "@Busy" and 3
  // spaces give 10. A lone @ word that is no whole tag is partial, even "@busyx", which begins no
  // tag. Once more text follows, as in "@foo bar", the query is plain text and keeps its leading
  // spaces.
  const Case cases[] = {
    {"  @Busy   build", 1, "@working", "build", 10, 0, ""},
    {"@working", 1, "@working", "", 8, 0, ""},
    {"@wor", 0, "", "", 0, 1, "@wor"},
    {"@", 0, "", "", 0, 1, "@"},
    {"@foo bar", 0, "", "@foo bar", 0, 0, ""},
    {"build", 0, "", "build", 0, 0, ""},
    {"  build", 0, "", "  build", 0, 0, ""},
    {"", 0, "", "", 0, 0, ""},
    {" \t ", 0, "", "", 0, 0, ""},
    {"@ATORADAS x", 1, "@blocked", "x", 10, 0, ""},
    {"@atorada", 1, "@blocked", "", 8, 0, ""},
    {"@attention\tfix", 1, "@blocked", "fix", 11, 0, ""},
    {"@done", 1, "@stopped", "", 5, 0, ""},
    {"@finished  ", 1, "@stopped", "", 11, 0, ""},
    {"@ready", 1, "@idle", "", 6, 0, ""},
    {"@agent claude", 1, "@ai", "claude", 7, 0, ""},
    {"@busyx", 0, "", "", 0, 1, "@busyx"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    FinderQuery q = finder_parse_query(str8_cstring(c.query));
    EXPECT_EQ(q.has_tag, c.has_tag);
    if (c.has_tag) {
      EXPECT_EQ(text(q.tag.token), c.tag);
      EXPECT_EQ(q.rest_offset, c.rest_offset);
    }
    EXPECT_EQ(text(q.rest), c.rest);
    EXPECT_EQ(q.partial, c.partial);
    EXPECT_EQ(text(q.partial_token), c.partial_token);
  }
}

TEST(FinderQuery, TagTable) {
  const char *tokens[] = {"@working", "@blocked", "@stopped", "@idle", "@ai"};
  // @idle and @ai share state 0; only agents_only tells them apart.
  const u32 states[] = {1, 2, 3, 0, 0};
  for (u32 i = 0; i < FINDER_TAG_COUNT; i += 1) {
    EXPECT_EQ(text(finder_tags[i].token), tokens[i]);
    EXPECT_EQ(text(finder_tags[i].label), tokens[i] + 1);
    EXPECT_EQ(finder_tags[i].agent_state, states[i]);
    EXPECT_EQ(finder_tags[i].agents_only, i == 4 ? 1u : 0u);
  }
}

TEST(FinderQuery, Suggestions) {
  struct Case { const char *query; std::vector<std::string> tags; };
  // "@a" lists @ai before @blocked although the table has them the other way round: a tag's own
  // name goes ahead of a synonym such as @attention. "@at" fits two synonyms of @blocked but lists
  // it once.
  const Case cases[] = {
    {"@wor", {"@working"}},
    {"@", {"@working", "@blocked", "@stopped", "@idle", "@ai"}},
    {"@at", {"@blocked"}},
    {"@a", {"@ai", "@blocked"}},
    {"@ATT", {"@blocked"}},
    {"@x", {}},
    {"@working", {}},     // a whole tag: no list
    {"build", {}},
  };
  static FinderState f;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.query);
    finder_init(&f);
    finder_set_query(&f, str8_cstring(c.query));
    // Suggestions come from the query alone, so no session manager is needed.
    finder_refresh(&f, 0);
    std::vector<std::string> got;
    for (u32 i = 0; i < f.suggestion_count; i += 1) got.push_back(text(f.suggestions[i].tag.token));
    EXPECT_EQ(got, c.tags);
    EXPECT_EQ(f.suggestions_shown, c.tags.empty() ? 0u : 1u);
    EXPECT_EQ(f.suggestion_selected, c.tags.empty() ? -1 : 0);
  }
  // While renaming no list is made.
  finder_init(&f);
  f.renaming = 1;
  finder_set_query(&f, str8_lit("@"));
  finder_refresh(&f, 0);
  EXPECT_EQ(f.suggestions_shown, 0u);
}

TEST(FinderQuery, QueryIsCutOnACharacterBoundary) {
  static FinderState f;
  finder_init(&f);
  // 126 letters and a two-byte character make 128 bytes. The limit of 127 falls inside that
  // character, so it is dropped whole.
  std::string long_text(126, 'a');
  long_text += "\xC3\xA9";     // an é across byte 127
  finder_set_query(&f, str8((const u8 *)long_text.data(), long_text.size()));
  EXPECT_EQ(f.query_length, 126u);
  EXPECT_EQ(f.query_edit.cursor, 126u);
}

TEST(FinderBranchPath, OnlyLocalDrivesAndWslShares) {
  struct Case { const char *path; b32 allowed; };
  // Device names are refused with an extension too, and a drive needs a separator after its colon.
  const Case cases[] = {
    {"C:\\dev\\velto", 1},
    {"d:/src", 1},
    {"\\\\wsl$\\Ubuntu\\home\\me", 1},
    {"//wsl.localhost/Ubuntu/home", 1},
    {"\\\\server\\share\\repo", 0},
    {"//server/share/repo", 0},
    {"\\\\?\\C:\\dev", 0},
    {"\\\\.\\pipe\\x", 0},
    {"C:\\dev\\CON", 0},
    {"C:\\dev\\nul.txt", 0},
    {"relative\\folder", 0},
    {"/home/me/src", 0},
    {"file://host/C:/dev", 0},
    {"C:", 0},
    {"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(finder_branch_path_allowed(str8_cstring(c.path)), c.allowed);
  }
  // The length is given by hand, since str8_cstring would stop at the NUL and pass only C:\a,
  // hiding the last two bytes.
  EXPECT_FALSE(finder_branch_path_allowed(str8((const u8 *)"C:\\a\0b", 6)));   // an embedded NUL
}
