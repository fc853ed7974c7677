// Outside Windows there is no HTTPS client: the update check finds nothing.
#include "session/update_checker.h"

String8 update_http_get(Arena *, const UpdateEndpoint *) { return str8_empty(); }
