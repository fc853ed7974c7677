// One rule for writing arguments into a command line and reading them back.
// The controller writes each of its arguments with argv_quote_append; the
// window reads the line with argv_split and hands the program its words
// written the same way. The rule is the Microsoft C runtime's (and
// CommandLineToArgvW's), so the line a program gets splits into the same
// words; argv_split also reads a word that begins with a single quote up to
// the next one, for lines typed by hand ("--dir 'C:\my src'").
#pragma once
#include "base_string.h"

// One word of a line: its text with the quoting taken off, and whether it
// began with a quote (a quoted "--dir" or "left" is text, not an option).
struct ArgvWord {
  String8 text;
  b32 quoted;
};

struct ArgvWords {
  ArgvWord *words;
  u64 count;
};

// Appends `arg` so that argv_split (and the C runtime) give it back whole: as
// it is when it needs nothing, else between double quotes with each quote
// written \" and the backslashes before a quote or the closing quote doubled.
// Empty, blank-holding, quote-holding and single-quote-led arguments are quoted.
void argv_quote_append(Arena *arena, String8Chain *out, String8 arg);
String8 argv_quote(Arena *arena, String8 arg);
// The same quoting for an argument that must be quoted whatever it holds.
String8 argv_quote_always(Arena *arena, String8 arg);
// The words of `line`, separated by spaces and tabs. Inside a word 2n
// backslashes before a double quote stand for n and the quote opens or closes
// a quoted stretch, 2n+1 for n and a literal quote; other backslashes are
// themselves. A single quote that starts a word opens a stretch that the next
// single quote closes (the same backslash rule before it, except before a
// quote that ends the word: those backslashes are themselves, so a quoted
// folder keeps its trailing backslash). Never fails: an
// unclosed quote runs to the end of the line.
ArgvWords argv_split(Arena *arena, String8 line);
// `count` words written with argv_quote_append and joined by single spaces.
String8 argv_join(Arena *arena, const ArgvWord *words, u64 count);
