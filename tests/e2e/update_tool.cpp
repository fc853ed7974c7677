// Helper of the update check's end-to-end test under Wine:
//   update_tool rootca add FILE.der          the test CA into the machine's Root store (Wine's
//                                            WinHTTP trusts that store; the test removes it with reg)
//   update_tool fetch URL                    update_http_get of URL: "body N" and the body, or "empty"
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>
#include <string.h>
#include "session/update_checker.h"

static int tool_rootca(const char *verb, const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return 2;
  static BYTE der[16384];
  size_t size = fread(der, 1, sizeof(der), f);
  fclose(f);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!store) {
    printf("cannot open the Root store (error %lu)\n", GetLastError());
    return 1;
  }
  int rc = 2;
  if (strcmp(verb, "add") == 0) {
    rc = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, (DWORD)size, CERT_STORE_ADD_REPLACE_EXISTING, 0) ? 0 : 1;
    if (rc) printf("adding the certificate failed (error %lu)\n", GetLastError());
  }
  CertCloseStore(store, 0);
  return rc;
}

static int tool_fetch(const char *url) {
  UpdateEndpoint endpoint;
  if (!update_endpoint_parse(str8_cstring(url), &endpoint)) {
    printf("not an https endpoint\n");
    return 2;
  }
  Arena *arena = arena_alloc();
  UpdateFailure failure = {};
  String8 body = update_http_get(arena, &endpoint, &failure);
  if (body.size == 0) printf("empty\n");
  else printf("body %llu\n%.*s\n", (unsigned long long)body.size, (int)(body.size < 300 ? body.size : 300), (const char *)body.str);
  arena_destroy(arena);
  return 0;
}

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  if (argc >= 4 && strcmp(argv[1], "rootca") == 0) return tool_rootca(argv[2], argv[3]);
  if (argc >= 3 && strcmp(argv[1], "fetch") == 0) return tool_fetch(argv[2]);
  fprintf(stderr, "usage: update_tool rootca add FILE.der | fetch URL\n");
  return 2;
}
