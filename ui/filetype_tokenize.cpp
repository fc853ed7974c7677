// The one-line syntax tokenizer: a small hand-written lexer with one byte of
// lookahead and keyword tables compared as whole words.
#include "ui/filetype_tokenize.h"

// Cuts one line of text into packed, coloured spans in a single pass from left to right. The
// extension selects a family by table lookup, the family selects its word tables, and the main
// loop then tries its rules in a fixed order on the byte at hand, pushing each token through a
// cursor that stops at the caller's capacity. Nothing is kept here between calls: an open block
// comment lives in the caller's flag, so lines must be fed in order, from the first one.
enum SyntaxFamily : u32 {
  SyntaxFamily_Generic,
  SyntaxFamily_CLike,
  SyntaxFamily_Script,
  SyntaxFamily_Hash,
  SyntaxFamily_Rust,
  SyntaxFamily_Zig,
  SyntaxFamily_Go,
  SyntaxFamily_Sql,
  SyntaxFamily_Log,
  SyntaxFamily_Diff,
};

// Slots a row leaves out are null, and the lookup stops at the first null, so a row must stay free
// of gaps and hold at most 24 names.
struct SyntaxFamilyExtensions {
  SyntaxFamily family;
  const char *extensions[24];
};

static const SyntaxFamilyExtensions syntax_family_table[] = {
  {SyntaxFamily_CLike, {".c", ".h", ".cpp", ".hpp", ".cc", ".inl", ".hlsl", ".glsl", ".frag", ".vert"}},
  {SyntaxFamily_Script, {".js", ".ts", ".jsx", ".tsx", ".html", ".xml"}},
  {SyntaxFamily_Hash, {".py", ".sh", ".bash", ".zsh", ".yaml", ".yml", ".toml", ".ini", ".cfg", ".conf", ".env",
                       ".gitignore", ".dockerignore", ".npmignore", ".gitattributes", ".editorconfig", "Makefile",
                       "Dockerfile"}},
  {SyntaxFamily_Rust, {".rs"}},
  {SyntaxFamily_Zig, {".zig"}},
  {SyntaxFamily_Go, {".go"}},
  {SyntaxFamily_Sql, {".sql", ".db", ".sqlite", ".sqlite3"}},
  {SyntaxFamily_Log, {".log", ".err", ".out"}},
  {SyntaxFamily_Diff, {".diff", ".patch"}},
};

static const char *const c_keywords[] = {
  "auto", "break", "case", "catch", "class", "const", "constexpr", "continue", "default", "delete", "do", "else",
  "enum", "explicit", "export", "extern", "for", "friend", "goto", "if", "inline", "mutable", "namespace", "new",
  "noexcept", "operator", "private", "protected", "public", "register", "return", "sizeof", "static",
  "static_assert", "static_cast", "struct", "switch", "template", "this", "throw", "try", "typedef", "typeid",
  "typename", "union", "using", "virtual", "void", "volatile", "while"};
// Keywords are looked up before types, so "void", which stands in both C tables, comes out as a
// keyword.
static const char *const c_types[] = {
  "bool", "char", "char8_t", "char16_t", "char32_t", "double", "float", "int", "long", "short", "signed",
  "unsigned", "void", "wchar_t", "size_t", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t",
  "uint32_t", "uint64_t", "uintptr_t", "intptr_t", "U8", "U16", "U32", "U64", "S8", "S16", "S32", "S64", "F32",
  "F64", "B32", "String8", "Vec2F32", "Vec4F32"};
static const char *const script_keywords[] = {
  "abstract", "arguments", "await", "boolean", "break", "byte", "case", "catch", "char", "class", "const",
  "continue", "debugger", "default", "delete", "do", "double", "else", "enum", "eval", "export", "extends",
  "false", "final", "finally", "float", "for", "function", "goto", "if", "implements", "import", "in",
  "instanceof", "int", "interface", "let", "long", "native", "new", "null", "package", "private", "protected",
  "public", "return", "short", "static", "super", "switch", "synchronized", "this", "throw", "throws",
  "transient", "true", "try", "typeof", "var", "void", "volatile", "while", "with", "yield", "type", "readonly",
  "as", "from"};
static const char *const hash_keywords[] = {
  "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del", "elif", "else", "except",
  "False", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda", "None", "nonlocal", "not",
  "or", "pass", "raise", "return", "True", "try", "while", "with", "yield"};
static const char *const rust_keywords[] = {
  "as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum", "extern", "false", "fn",
  "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub", "ref", "return", "self", "Self",
  "static", "struct", "super", "trait", "true", "type", "unsafe", "use", "where", "while"};
static const char *const zig_keywords[] = {
  "fn", "pub", "const", "var", "struct", "enum", "union", "error", "inline", "comptime", "test", "try", "catch",
  "defer", "errdefer", "while", "for", "if", "else", "switch", "return", "break", "continue", "asm",
  "usingnamespace", "align", "linksection", "threadlocal", "allowzero", "volatile", "export", "extern", "naked",
  "anytype", "unreachable", "and", "or", "orelse", "null", "undefined", "true", "false"};
static const char *const zig_types[] = {
  "u8", "u16", "u32", "u64", "u128", "usize", "i8", "i16", "i32", "i64", "i128", "isize", "f16", "f32", "f64",
  "f80", "f128", "bool", "void", "noreturn", "type", "anyerror", "anyopaque", "c_int", "c_uint", "c_long",
  "c_ulong", "c_void"};
static const char *const go_keywords[] = {
  "package", "import", "func", "type", "struct", "interface", "var", "const", "return", "if", "else", "for",
  "range", "switch", "case", "default", "select", "chan", "go", "defer", "map", "make", "new", "len", "cap",
  "append", "copy", "delete", "panic", "recover", "true", "false", "nil"};
static const char *const go_types[] = {
  "string", "int", "int8", "int16", "int32", "int64", "uint", "uint8", "uint16", "uint32", "uint64", "uintptr",
  "byte", "rune", "float32", "float64", "complex64", "complex128", "bool", "error", "any"};
// Words are compared byte for byte, so each one is listed in lower and in upper case; a mixed
// "Select" stays an identifier.
static const char *const sql_keywords[] = {
  "select", "from", "where", "insert", "into", "values", "update", "set", "delete", "create", "table", "index",
  "view", "trigger", "drop", "alter", "add", "column", "primary", "key", "foreign", "references", "not", "null",
  "unique", "default", "autoincrement", "check", "constraint", "and", "or", "in", "is", "like", "order", "by",
  "group", "having", "limit", "offset", "join", "left", "right", "inner", "outer", "on", "as", "distinct",
  "SELECT", "FROM", "WHERE", "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CREATE", "TABLE", "INDEX",
  "VIEW", "TRIGGER", "DROP", "ALTER", "ADD", "COLUMN", "PRIMARY", "KEY", "FOREIGN", "REFERENCES", "NOT", "NULL",
  "UNIQUE", "DEFAULT", "AUTOINCREMENT", "CHECK", "CONSTRAINT", "AND", "OR", "IN", "IS", "LIKE", "ORDER", "BY",
  "GROUP", "HAVING", "LIMIT", "OFFSET", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "ON", "AS", "DISTINCT"};
static const char *const sql_types[] = {
  "integer", "int", "text", "real", "blob", "varchar", "boolean", "numeric", "float", "double", "datetime",
  "timestamp", "INTEGER", "INT", "TEXT", "REAL", "BLOB", "VARCHAR", "BOOLEAN", "NUMERIC", "FLOAT", "DOUBLE",
  "DATETIME", "TIMESTAMP"};

struct SyntaxWordTable {
  const char *const *words;
  u32 count;
};

struct SyntaxFamilyWords {
  SyntaxWordTable keywords;
  SyntaxWordTable types;
};

#define SYNTAX_WORDS(table) {table, (u32)array_count(table)}
// Generic and Log get two empty tables, and Diff has already been turned into Generic by the
// caller. Script, Hash and Rust fill only the keywords, so the word lookup finds no types for
// them.
static SyntaxFamilyWords syntax_family_words(SyntaxFamily family) {
  SyntaxFamilyWords words = {};
  switch (family) {
    case SyntaxFamily_CLike: words = {SYNTAX_WORDS(c_keywords), SYNTAX_WORDS(c_types)}; break;
    case SyntaxFamily_Script: words.keywords = SYNTAX_WORDS(script_keywords); break;
    case SyntaxFamily_Hash: words.keywords = SYNTAX_WORDS(hash_keywords); break;
    case SyntaxFamily_Rust: words.keywords = SYNTAX_WORDS(rust_keywords); break;
    case SyntaxFamily_Zig: words = {SYNTAX_WORDS(zig_keywords), SYNTAX_WORDS(zig_types)}; break;
    case SyntaxFamily_Go: words = {SYNTAX_WORDS(go_keywords), SYNTAX_WORDS(go_types)}; break;
    case SyntaxFamily_Sql: words = {SYNTAX_WORDS(sql_keywords), SYNTAX_WORDS(sql_types)}; break;
    default: break;
  }
  return words;
}
#undef SYNTAX_WORDS

static u8 ascii_lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }
static b32 is_letter(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static b32 is_digit(u8 c) { return c >= '0' && c <= '9'; }
static b32 is_word_byte(u8 c) { return is_letter(c) || is_digit(c) || c == '_'; }
static b32 is_hex_digit(u8 c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

static b32 equal_nocase(const char *a, const char *b) {
  for (; *a && *b; a += 1, b += 1) {
    if (ascii_lower((u8)*a) != ascii_lower((u8)*b)) return 0;
  }
  // The loop ends at the first terminator, so this holds only if both strings end together: ".c"
  // against ".cpp" compares NUL with 'p' and fails.
  return *a == *b;
}

static SyntaxFamily syntax_family_of(const char *extension) {
  if (!extension || !extension[0]) return SyntaxFamily_Generic;
  for (u32 i = 0; i < array_count(syntax_family_table); i += 1) {
    for (u32 j = 0; j < array_count(syntax_family_table[i].extensions); j += 1) {
      const char *candidate = syntax_family_table[i].extensions[j];
      if (!candidate) break;
      if (equal_nocase(candidate, extension)) return syntax_family_table[i].family;
    }
  }
  return SyntaxFamily_Generic;
}

static b32 word_in_table(SyntaxWordTable table, const u8 *word, u64 length) {
  for (u32 i = 0; i < table.count; i += 1) {
    const char *candidate = table.words[i];
    // The length is compared first because the word has no terminator: memcmp then reads exactly
    // the word's bytes, and "con" cannot pass for "const".
    if (strlen(candidate) == length && memcmp(candidate, word, length) == 0) return 1;
  }
  return 0;
}

// A log word is coloured when it is the beginning of one of these words.
static b32 word_is_prefix_of(const u8 *word, u64 length, const char *full) {
  // The test runs from the log word to the full one: "WARN" matches "WARNING", while "WARNINGS" is
  // longer than it and fails before memcmp can read past its end.
  u64 full_length = strlen(full);
  return length <= full_length && memcmp(word, full, length) == 0;
}

// Case counts, so "error" stays an identifier. The three groups begin with different letters, so
// no word fits two of them and the order of the tests does not matter.
static u32 log_word_kind(const u8 *word, u64 length) {
  if (word_is_prefix_of(word, length, "ERROR") || word_is_prefix_of(word, length, "FATAL") ||
      word_is_prefix_of(word, length, "FAIL")) return SyntaxKind_Preprocessor;
  if (word_is_prefix_of(word, length, "WARNING")) return SyntaxKind_Number;
  if (word_is_prefix_of(word, length, "INFO") || word_is_prefix_of(word, length, "DEBUG")) return SyntaxKind_Comment;
  return SyntaxKind_Identifier;
}

struct SyntaxCursor {
  SyntaxSpan *spans;
  u32 count;
  u32 capacity;
};

// Takes a half-open range, so start 4 and end 9 store length 5. Empty ranges and spans beyond the
// capacity are dropped without a sign to the caller.
static void syntax_push(SyntaxCursor *cursor, u32 kind, u64 start, u64 end) {
  if (cursor->count < cursor->capacity && end > start) {
    cursor->spans[cursor->count] = syntax_span_make(kind, (u32)start, (u32)(end - start));
    cursor->count += 1;
  }
}

// Offset just past the next "*/" at or after `from`, or 0 when there is none.
static u64 find_comment_end(const u8 *s, u64 n, u64 from) {
  for (u64 i = from; i + 1 < n; i += 1) {
    if (s[i] == '*' && s[i + 1] == '/') return i + 2;
  }
  return 0;
}

void filetype_tokenize_line(const char *line, u64 length, const char *extension, int *block_comment,
                            SyntaxSpan *spans, u32 *count, u32 capacity) {
  if (count) *count = 0;
  if (!line || length == 0 || !spans || !count || capacity == 0) return;
  const u8 *s = (const u8 *)line;
  // Spans hold 16-bit starts and lengths, so with n at most 65535 no offset is cut when packed.
  u64 n = length > (u64)SYNTAX_LINE_MAX ? (u64)SYNTAX_LINE_MAX : length;
  SyntaxCursor cursor = {spans, 0, capacity};
  SyntaxFamily family = syntax_family_of(extension);

  // Diff files colour whole lines; other diff lines take the generic rules.
  if (family == SyntaxFamily_Diff) {
    // Only the first byte decides, so a "+++" or "---" file header is coloured like an added or
    // removed line. These returns leave the block comment flag as it was.
    if (s[0] == '+') { syntax_push(&cursor, SyntaxKind_String, 0, n); *count = cursor.count; return; }
    if (s[0] == '-') { syntax_push(&cursor, SyntaxKind_Removed, 0, n); *count = cursor.count; return; }
    if (n >= 2 && s[0] == '@' && s[1] == '@') {
      syntax_push(&cursor, SyntaxKind_Keyword, 0, n);
      *count = cursor.count;
      return;
    }
    // With Generic the word tables are empty: words become identifiers, but strings, numbers and
    // slash comments are still found.
    family = SyntaxFamily_Generic;
  }
  SyntaxFamilyWords words = syntax_family_words(family);

  u64 i = 0;
  if (block_comment && *block_comment) {
    u64 end = find_comment_end(s, n, 0);
    if (!end) { syntax_push(&cursor, SyntaxKind_Comment, 0, n); *count = cursor.count; return; }
    syntax_push(&cursor, SyntaxKind_Comment, 0, end);
    *block_comment = 0;
    i = end;
  }

  // Each rule moves i by at least one byte, which is what ends the loop. The order of the rules
  // matters, as the first that fits takes the token.
  while (i < n && cursor.count < cursor.capacity) {
    u8 c = s[i];
    u8 next = i + 1 < n ? s[i + 1] : 0;
    u64 start = i;
    if (c == ' ' || c == '\t' || c == '\r') {
      while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) i += 1;
      syntax_push(&cursor, SyntaxKind_Blank, start, i);
    } else if (c == '/' && next == '*') {
      u64 end = find_comment_end(s, n, i + 2);
      if (!end) {
        syntax_push(&cursor, SyntaxKind_Comment, start, n);
        if (block_comment) *block_comment = 1;
        break;
      }
      syntax_push(&cursor, SyntaxKind_Comment, start, end);
      i = end;
    } else if ((c == '/' && next == '/') || (c == '#' && family == SyntaxFamily_Hash) ||
               (c == '-' && next == '-' && family == SyntaxFamily_Sql)) {
      syntax_push(&cursor, SyntaxKind_Comment, start, n);
      break;
    } else if (c == '#' && family == SyntaxFamily_CLike) {
      // With the "#" stepped over, the run stops at the first blank or digit: "#include <a.h>"
      // gives an 8-byte span.
      i += 1;
      while (i < n && (is_letter(s[i]) || s[i] == '#' || s[i] == '_')) i += 1;
      syntax_push(&cursor, SyntaxKind_Preprocessor, start, i);
    } else if (c == '"' || c == '\'' || (c == '`' && family == SyntaxFamily_Script)) {
      i += 1;
      // Only the quote that opened the string closes it, so the apostrophe in "it's" is plain
      // text. For the six bytes "a\"b" i goes 1, 2, 4, 5: the backslash at 2 jumps over the
      // escaped quote.
      while (i < n && s[i] != c) {
        // A backslash skips the byte after it, but never past the line's end.
        i += (s[i] == '\\' && i + 1 < n) ? 2 : 1;
      }
      // Takes in the closing quote. An unclosed string has i at n already, and it ends with the
      // line, since only block comments carry over.
      if (i < n) i += 1;
      syntax_push(&cursor, SyntaxKind_String, start, i);
    } else if (is_digit(c) || (c == '.' && is_digit(next))) {
      // Prefixed numbers come first: the decimal run below stops at 'x', which would split "0x1F"
      // into a number and a word.
      if (c == '0' && (next == 'x' || next == 'X')) {
        i += 2;
        while (i < n && (is_hex_digit(s[i]) || s[i] == '_')) i += 1;
      } else if (c == '0' && (next == 'b' || next == 'B')) {
        i += 2;
        while (i < n && (s[i] == '0' || s[i] == '1' || s[i] == '_')) i += 1;
      } else {
        // The first byte is a digit or a dot, both in this set, so the run is never empty. Signs
        // are not in it: "1e-5" becomes "1e", "-" and "5".
        while (i < n && (is_digit(s[i]) || s[i] == '.' || s[i] == 'E' || s[i] == 'L' || s[i] == '_' ||
                         s[i] == 'e' || s[i] == 'f' || s[i] == 'l' || s[i] == 'u')) i += 1;
      }
      syntax_push(&cursor, SyntaxKind_Number, start, i);
    } else if (c == '<' && family == SyntaxFamily_Script && (is_letter(next) || next == '/' || next == '>')) {
      // Takes the bracket and the name but not what follows: "</div>" gives "</div" as one span
      // and ">" as punctuation. A blank after "<" does not get here, so the "<" in "a < b" is left
      // to the last rule.
      i += 1;
      if (i < n && s[i] == '/') i += 1;
      while (i < n && (is_letter(s[i]) || is_digit(s[i]) || s[i] == '-' || s[i] == '.')) i += 1;
      syntax_push(&cursor, SyntaxKind_Type, start, i);
    } else if (c == '@' && family == SyntaxFamily_Zig && (is_letter(next) || next == '_')) {
      i += 1;
      while (i < n && is_word_byte(s[i])) i += 1;
      syntax_push(&cursor, SyntaxKind_Keyword, start, i);
    } else if (is_letter(c) || c == '_') {
      while (i < n && is_word_byte(s[i])) i += 1;
      u64 word_length = i - start;
      u32 kind = SyntaxKind_Identifier;
      if (family == SyntaxFamily_Log) {
        kind = log_word_kind(s + start, word_length);
      } else if (word_in_table(words.keywords, s + start, word_length)) {
        kind = SyntaxKind_Keyword;
      } else if (word_in_table(words.types, s + start, word_length)) {
        kind = SyntaxKind_Type;
      }
      syntax_push(&cursor, kind, start, i);
    } else {
      // One byte per span: "==" takes two, and so does a two-byte UTF-8 character. As the rule for
      // whatever is left, it keeps the loop moving on unknown bytes.
      i += 1;
      syntax_push(&cursor, SyntaxKind_Punctuation, start, i);
    }
  }
  *count = cursor.count;
}
