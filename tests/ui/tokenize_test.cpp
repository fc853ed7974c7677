// The one-line tokenizer: spans per language, comments carried between lines,
// capacity limits and lines that end inside a token.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "ui/filetype_tokenize.h"

namespace {

// One span as the text it covers and its kind, so that expected results can be written as literals
// and compared whole.
struct Piece {
  std::string text;
  u32 kind;
  bool operator==(const Piece &o) const { return text == o.text && kind == o.kind; }
};

// Lets gtest print the pieces when a comparison fails; argument lookup finds it because it shares
// the namespace of Piece.
std::ostream &operator<<(std::ostream &os, const Piece &p) { return os << "[" << p.text << "]:" << p.kind; }

// Runs the tokenizer on one line and cuts the line up by the returned spans. The buffer has at
// least one element even at capacity 0, while the tokenizer is still told the real capacity. With
// a state pointer, the caller's word carries an open comment into the next call.
std::vector<Piece> tokenize(const std::string &line, const char *ext, int *state = nullptr, u32 capacity = 64) {
  std::vector<SyntaxSpan> spans(capacity ? capacity : 1);
  u32 count = 99;
  filetype_tokenize_line(line.data(), line.size(), ext, state, spans.data(), &count, capacity);
  std::vector<Piece> out;
  for (u32 i = 0; i < count; i += 1) {
    u32 start = syntax_span_start(spans[i]);
    u32 length = syntax_span_length(spans[i]);
    // substr shortens a length that runs past the end, so an overlong span has to be caught here,
    // before its text hides it.
    EXPECT_LE(start + length, line.size());
    out.push_back({line.substr(start, length), syntax_span_kind(spans[i])});
  }
  return out;
}

struct TokenCase {
  const char *name;
  const char *ext;
  std::string line;
  std::vector<Piece> want;
};

TEST(Tokenize, LanguagesColourTheirTokens) {
  const TokenCase cases[] = {
    {"c declaration with hex and comment", ".c", "int x = 0x1F; // c",
     {{"int", 2}, {" ", 0}, {"x", 3}, {" ", 0}, {"=", 8}, {" ", 0}, {"0x1F", 4}, {";", 8}, {" ", 0}, {"// c", 6}}},
    {"include has a directive and no tag", ".h", "#include <stdio.h>",
     {{"#include", 7}, {" ", 0}, {"<", 8}, {"stdio", 3}, {".", 8}, {"h", 3}, {">", 8}}},
    {"void is a keyword before a type", ".cpp", "void f", {{"void", 1}, {" ", 0}, {"f", 3}}},
    {"python hash is a comment", ".py", "x # note", {{"x", 3}, {" ", 0}, {"# note", 6}}},
    {"c hash directive is followed by tokens", ".c", "#define A 1",
     {{"#define", 7}, {" ", 0}, {"A", 3}, {" ", 0}, {"1", 4}}},
    {"diff added line", ".diff", "+++ b/x.c", {{"+++ b/x.c", 5}}},
    {"diff removed line", ".patch", "-old", {{"-old", 12}}},
    {"diff hunk header", ".diff", "@@ -1 +1 @@", {{"@@ -1 +1 @@", 1}}},
    {"diff context line is generic", ".diff", " int a", {{" ", 0}, {"int", 3}, {" ", 0}, {"a", 3}}},
    {"log words by prefix with case", ".log", "ERROR ERR E WARNING Info ERRORS",
     {{"ERROR", 7}, {" ", 0}, {"ERR", 7}, {" ", 0}, {"E", 7}, {" ", 0}, {"WARNING", 4}, {" ", 0}, {"Info", 3},
      {" ", 0}, {"ERRORS", 3}}},
    {"unterminated string runs to the end", ".c", "s = \"abc", {{"s", 3}, {" ", 0}, {"=", 8}, {" ", 0}, {"\"abc", 5}}},
    {"escaped quote keeps the string open", ".c", "\"a\\\"b\" x", {{"\"a\\\"b\"", 5}, {" ", 0}, {"x", 3}}},
    {"final backslash ends the string at the line end", ".c", "'ab\\", {{"'ab\\", 5}}},
    {"backquote is a string only in scripts", ".js", "`a b`", {{"`a b`", 5}}},
    {"backquote elsewhere is punctuation", ".py", "`a", {{"`", 8}, {"a", 3}}},
    {"markup tags", ".html", "<div></div>", {{"<div", 2}, {">", 8}, {"</div", 2}, {">", 8}}},
    {"closing tag opener at the end", ".xml", "a</", {{"a", 3}, {"</", 2}}},
    {"zig builtin and type", ".zig", "@import u8", {{"@import", 1}, {" ", 0}, {"u8", 2}}},
    {"go keyword and type", ".go", "func s string", {{"func", 1}, {" ", 0}, {"s", 3}, {" ", 0}, {"string", 2}}},
    {"sql comment and keywords in both cases", ".sql", "SELECT x from t -- c",
     {{"SELECT", 1}, {" ", 0}, {"x", 3}, {" ", 0}, {"from", 1}, {" ", 0}, {"t", 3}, {" ", 0}, {"-- c", 6}}},
    {"sql type", ".sqlite", "a INTEGER", {{"a", 3}, {" ", 0}, {"INTEGER", 2}}},
    {"rust keywords", ".rs", "fn Self", {{"fn", 1}, {" ", 0}, {"Self", 1}}},
    {"numbers: binary, float, leading dot", ".c", "0b101 1.5f .5",
     {{"0b101", 4}, {" ", 0}, {"1.5f", 4}, {" ", 0}, {".5", 4}}},
    {"extension compared without case", ".PY", "# c", {{"# c", 6}}},
    {"Makefile name in place of an extension", "Makefile", "all: # x", {{"all", 3}, {":", 8}, {" ", 0}, {"# x", 6}}},
    {"unknown extension: generic rules", ".txt", "if x", {{"if", 3}, {" ", 0}, {"x", 3}}},
    {"no extension: block comment still holds", nullptr, "a /* b */ c",
     {{"a", 3}, {" ", 0}, {"/* b */", 6}, {" ", 0}, {"c", 3}}},
    {"utf-8 bytes are single punctuation spans", ".txt", "\xC3\xA9", {{"\xC3", 8}, {"\xA9", 8}}},
    {"tabs and carriage return are blanks", ".c", "\tx\r", {{"\t", 0}, {"x", 3}, {"\r", 0}}},
  };
  for (const TokenCase &c : cases) {
    EXPECT_EQ(tokenize(c.line, c.ext), c.want) << c.name;
  }
}

TEST(Tokenize, BlockCommentCarriesAcrossLines) {
  int state = 0;
  EXPECT_EQ(tokenize("x /* open", ".c", &state), (std::vector<Piece>{{"x", 3}, {" ", 0}, {"/* open", 6}}));
  EXPECT_EQ(state, 1);
  // The whole line is one span, blank included, because state 1 from the line before says the
  // comment is still open.
  EXPECT_EQ(tokenize("still inside", ".c", &state), (std::vector<Piece>{{"still inside", 6}}));
  EXPECT_EQ(state, 1);
  // The closing mark belongs to the comment span; after it the state drops to 0 and the rest of
  // the line is tokenized as usual.
  EXPECT_EQ(tokenize("end */ int", ".c", &state),
            (std::vector<Piece>{{"end */", 6}, {" ", 0}, {"int", 2}}));
  EXPECT_EQ(state, 0);
  // Without a state word the comment colours only its own line.
  EXPECT_EQ(tokenize("a /* b", ".c", nullptr), (std::vector<Piece>{{"a", 3}, {" ", 0}, {"/* b", 6}}));
}

TEST(Tokenize, CapacityAndEmptyInput) {
  // The line has seven spans; a capacity of 3 keeps the first three and drops the rest.
  EXPECT_EQ(tokenize("a b c d", ".c", nullptr, 3), (std::vector<Piece>{{"a", 3}, {" ", 0}, {"b", 3}}));
  EXPECT_TRUE(tokenize("", ".c").empty());
  SyntaxSpan span;
  u32 count = 7;
  // A null line gives no spans whatever its length says, and the count of 7 is overwritten with 0.
  filetype_tokenize_line(nullptr, 5, ".c", nullptr, &span, &count, 1);
  EXPECT_EQ(count, 0u);
}

TEST(Tokenize, SpansCoverTheLineWithoutGaps) {
  // Every byte value, in every family, is covered once and in order.
  std::string line;
  // 255 bytes give at most 255 nonempty spans, so the capacity of 1024 does not cut the result
  // short.
  for (int i = 1; i < 256; i += 1) line.push_back((char)i);
  const char *exts[] = {".c", ".js", ".py", ".rs", ".zig", ".go", ".sql", ".log", ".diff", ".txt"};
  for (const char *ext : exts) {
    std::vector<SyntaxSpan> spans(1024);
    u32 count = 0;
    filetype_tokenize_line(line.data(), line.size(), ext, nullptr, spans.data(), &count, 1024);
    u32 next = 0;
    for (u32 i = 0; i < count; i += 1) {
      // next is the end of the previous span; equality rules out both a gap and an overlap.
      EXPECT_EQ(syntax_span_start(spans[i]), next) << ext;
      next = syntax_span_start(spans[i]) + syntax_span_length(spans[i]);
    }
    EXPECT_LE(next, line.size()) << ext;
  }
}

TEST(Tokenize, OverlongLineKeepsSpansInside16Bits) {
  std::string line(70000, 'a');
  SyntaxSpan span;
  u32 count = 0;
  // 70000 exceeds 65535, the largest 16-bit value, so the run of one letter must be cut at
  // SYNTAX_LINE_MAX; one span is enough to hold it.
  filetype_tokenize_line(line.data(), line.size(), ".c", nullptr, &span, &count, 1);
  // Stops the test on a wrong count, since span holds nothing meaningful until the tokenizer has
  // written it.
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(syntax_span_start(span), 0u);
  EXPECT_EQ(syntax_span_length(span), (u32)SYNTAX_LINE_MAX);
}

}  // namespace
