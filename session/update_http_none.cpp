// Outside Windows there is no HTTPS client: the update check finds nothing.
#include "session/update_checker.h"

String8 update_http_get(Arena *, const UpdateEndpoint *, UpdateFailure *failure) {
  log_printf("[update] no version document: this build has no HTTPS client\n");
  update_failure_set(failure, "this build has no HTTPS client");
  return str8_empty();
}
