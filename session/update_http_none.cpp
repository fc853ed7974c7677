// Outside Windows there is no HTTPS client: the update check finds nothing.
#include "session/update_checker.h"

String8 update_http_get(Arena *, const UpdateEndpoint *) {
  log_printf("[update] no version document: this build has no HTTPS client\n");
  return str8_empty();
}
