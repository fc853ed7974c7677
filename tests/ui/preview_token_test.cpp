// The token under the pointer: delimiters, trailing punctuation and the
// ":line" suffix.
#include <gtest/gtest.h>
#include <string>
#include "ui/preview_token.h"

namespace {

TEST(PreviewToken, TokensAndJumpLines) {
  struct TokenCase { const char *row; u32 column; bool found; const char *token; u32 jump; };
  const TokenCase cases[] = {
    {"echo src\\main.c:42", 9, true, "src\\main.c", 42},
    {"see README.md, then", 6, true, "README.md", 0},
    {"C:\\work\\notes.txt", 3, true, "C:\\work\\notes.txt", 0},
    {"C:\\work\\notes.txt:7", 0, true, "C:\\work\\notes.txt", 7},
    {"file.c:12:5 error", 2, true, "file.c", 12},
    {"file.c:0", 1, true, "file.c", 1},
    {"(src/main.c)", 3, true, "src/main.c", 0},
    {"a.txt.", 1, true, "a.txt", 0},
    {"cd ..", 3, true, "..", 0},
    {"cd .", 3, true, ".", 0},
    {"x:1", 0, true, "x:1", 0},              // a colon as the second character is a drive
    {"name:abc", 0, true, "name:abc", 0},
    {"hello world", 5, false, "", 0},         // a space under the pointer
    {"short", 9, false, "", 0},               // past the row
    {",,,", 1, false, "", 0},
    {":12", 0, false, "", 12},
  };
  for (const TokenCase &c : cases) {
    char out[PREVIEW_TOKEN_CAPACITY];
    u32 jump = 99;
    b32 found = preview_token_at(c.row, (u32)strlen(c.row), c.column, out, &jump);
    EXPECT_EQ((bool)found, c.found) << c.row;
    EXPECT_STREQ(out, c.token) << c.row;
    if (c.found) {
      EXPECT_EQ(jump, c.jump) << c.row;
    }
  }
  std::string long_row(400, 'a');
  char out[PREVIEW_TOKEN_CAPACITY];
  u32 jump = 0;
  EXPECT_TRUE(preview_token_at(long_row.data(), 256, 100, out, &jump));
  EXPECT_EQ(strlen(out), 256u);
}

}  // namespace
