/* ghostty/vt/search.h: search a terminal (scrollback and live screen of the active screen).
 *
 * Matching is byte-exact on the UTF-8 text except ASCII letters, which compare
 * case-insensitively. Matches are selections, ordered newest to oldest. Feed the search after
 * output or scrolling so it sees the terminal's changes; run = feed until complete. */
#ifndef GHOSTTY_VT_SEARCH_H
#define GHOSTTY_VT_SEARCH_H

#include "ghostty/vt/result.h"
#include "ghostty/vt/selection.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SEARCH_STATUS_RUNNING = 0,
  GHOSTTY_SEARCH_STATUS_FEED_REQUIRED = 1,
  GHOSTTY_SEARCH_STATUS_COMPLETE = 2,
  GHOSTTY_SEARCH_STATUS_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttySearchStatus;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SEARCH_SCROLL_IF_NEEDED = 0,
  GHOSTTY_SEARCH_SCROLL_NONE = 1,
  GHOSTTY_SEARCH_SCROLL_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttySearchScroll;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SEARCH_DATA_STATUS = 0,           /* GhosttySearchStatus */
  GHOSTTY_SEARCH_DATA_NEEDLE = 1,           /* GhosttyString */
  GHOSTTY_SEARCH_DATA_TOTAL_MATCHES = 2,    /* size_t */
  GHOSTTY_SEARCH_DATA_SELECTED_INDEX = 3,   /* size_t, 0 = newest; NO_VALUE when none */
  GHOSTTY_SEARCH_DATA_SELECTED_MATCH = 4,   /* GhosttySelection; NO_VALUE when none */
  GHOSTTY_SEARCH_DATA_MATCHES = 5,          /* GhosttySelectionBuffer */
  GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES = 6, /* GhosttySelectionBuffer */
  GHOSTTY_SEARCH_DATA_SELECT_SCROLL = 7,    /* GhosttySearchScroll */
  GHOSTTY_SEARCH_DATA_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttySearchData;

typedef enum GHOSTTY_ENUM_TYPED {
  GHOSTTY_SEARCH_OPT_NEEDLE = 0,        /* const GhosttyString*; NULL or empty clears */
  GHOSTTY_SEARCH_OPT_SELECT_NEXT = 1,   /* NULL: towards older output, wrapping */
  GHOSTTY_SEARCH_OPT_SELECT_PREV = 2,   /* NULL: towards newer output, wrapping */
  GHOSTTY_SEARCH_OPT_SELECT_SCROLL = 3, /* const GhosttySearchScroll* */
  GHOSTTY_SEARCH_OPT_MAX_VALUE = GHOSTTY_ENUM_MAX_VALUE,
} GhosttySearchOption;

GHOSTTY_API GhosttyResult ghostty_search_new(const GhosttyAllocator *allocator,
                                             GhosttySearch *out_search, GhosttyTerminal terminal);
GHOSTTY_API void ghostty_search_free(GhosttySearch search);
GHOSTTY_API GhosttyResult ghostty_search_tick(GhosttySearch search, GhosttySearchStatus *out_status);
GHOSTTY_API GhosttyResult ghostty_search_feed(GhosttySearch search);
GHOSTTY_API GhosttyResult ghostty_search_run(GhosttySearch search);
GHOSTTY_API GhosttyResult ghostty_search_set(GhosttySearch search, GhosttySearchOption option,
                                             const void *value);
GHOSTTY_API GhosttyResult ghostty_search_get(GhosttySearch search, GhosttySearchData data,
                                             void *value);

#ifdef __cplusplus
}
#endif

#endif /* GHOSTTY_VT_SEARCH_H */
