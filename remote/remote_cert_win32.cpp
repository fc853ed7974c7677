// Client certificates: found in the user's "MY" store by their SHA-256, and
// installed after enrolment with their CA in "CA", each checked first.
#include "remote/remote_tls.h"
#include <stdio.h>
#include <string.h>
#include <ncrypt.h>
#include "qor_core/base/base_log.h"

// Finds and installs client certificates in the current user's certificate stores.
// remote_cert_install takes the DER of a client certificate and its CA, checks the signature and
// the key, links the private key, adds both to their stores and hands back the client
// certificate's SHA-256 in hex. That hex is how the certificate is named afterwards:
// remote_cert_find recomputes it for the entries of MY until one matches. Contexts are reference
// counted, so one returned by remote_cert_find is the caller's to free.
static HCERTSTORE remote_store_open(const WCHAR *name) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
}

static b32 remote_cert_hash_hex(PCCERT_CONTEXT cert, char out[REMOTE_HEX64 + 1]) {
  u8 digest[32];
  if (!remote_sha256(cert->pbCertEncoded, cert->cbCertEncoded, digest)) return 0;
  remote_hex_from_bytes(digest, 32, out);
  return 1;
}

// Hashing each entry: the SHA-256 property of a certificate is not there under Wine.
PCCERT_CONTEXT remote_cert_find(const char *hex) {
  // The length is capped at one past REMOTE_HEX64, so a longer string reports a different length
  // instead of passing on its first digits.
  if (!hex || !remote_is_hex64(hex, strnlen(hex, REMOTE_HEX64 + 1))) return 0;
  HCERTSTORE store = remote_store_open(L"MY");
  if (!store) return 0;
  PCCERT_CONTEXT found = 0;
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, 0); c; c = CertEnumCertificatesInStore(store, c)) {
    char h[REMOTE_HEX64 + 1];
    if (remote_cert_hash_hex(c, h) && _strnicmp(h, hex, REMOTE_HEX64) == 0) {
      // Enumeration frees the previous context when it is passed back in; leaving early skips
      // that, so c is freed here and the duplicate is what survives.
      found = CertDuplicateCertificateContext(c);
      CertFreeCertificateContext(c);
      break;
    }
  }
  CertCloseStore(store, 0);
  return found;
}

b32 remote_cert_installed(const char hex[REMOTE_HEX64 + 1]) {
  PCCERT_CONTEXT c = remote_cert_find(hex);
  if (c) CertFreeCertificateContext(c);
  return c != 0;
}

static void remote_cert_remove(PCCERT_CONTEXT added) {
  if (!added) return;
  // Deleting frees the context it is given, even on failure, so it gets a duplicate and the
  // caller's reference stays valid for its own free.
  PCCERT_CONTEXT dup = CertDuplicateCertificateContext(added);
  CertDeleteCertificateFromStore(dup);  // frees dup
}

b32 remote_cert_install(u64 server_id, const u8 *client_der, u32 client_length, const u8 *ca_der, u32 ca_length,
                        char out_hex[REMOTE_HEX64 + 1]) {
  PCCERT_CONTEXT client = CertCreateCertificateContext(X509_ASN_ENCODING, client_der, client_length);
  PCCERT_CONTEXT ca = CertCreateCertificateContext(X509_ASN_ENCODING, ca_der, ca_length);
  b32 ok = client && ca;
  // 1. Issued by this CA.
  if (ok && !CryptVerifyCertificateSignatureEx(0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT, (void *)client,
                                               CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT, (void *)ca, 0, 0)) {
    log_printf("[remote.cert] the client certificate is not signed by the CA certificate\n");
    ok = 0;
  }
  // 2. For this client's key.
  u8 xy[64];
  if (ok) {
    CRYPT_BIT_BLOB *key = &client->pCertInfo->SubjectPublicKeyInfo.PublicKey;
    // An uncompressed P-256 point is 65 bytes: 0x04, then X and Y of 32 bytes each.
    // remote_client_key_public must run before memcmp, which reads the xy it fills.
    ok = key->cbData == 65 && key->pbData[0] == 0x04 && remote_client_key_public(server_id, xy) &&
         memcmp(key->pbData + 1, xy, 64) == 0;
    if (!ok) log_printf("[remote.cert] the client certificate is not for this client's key\n");
  }
  char hex[REMOTE_HEX64 + 1] = {};
  if (ok) ok = remote_cert_hash_hex(client, hex);
  // 3. Link the key.
  WCHAR container[64];
  _snwprintf(container, 64, L"Velto.Remote.%llu", (unsigned long long)server_id);
  container[63] = 0;
  if (ok) {
    // The zeroed dwProvType marks a CNG key storage provider. The property is set before step 4
    // because adding to a store copies the context with its properties.
    CRYPT_KEY_PROV_INFO info = {};
    info.pwszContainerName = container;
    info.pwszProvName = (LPWSTR)MS_KEY_STORAGE_PROVIDER;
    CertSetCertificateContextProperty(client, CERT_KEY_PROV_INFO_PROP_ID, 0, &info);
  }
  // 4. Into the stores.
  PCCERT_CONTEXT added_ca = 0, added_client = 0;
  SECURITY_STATUS credential_status = 0;
  if (ok) {
    HCERTSTORE ca_store = remote_store_open(L"CA"), my_store = remote_store_open(L"MY");
    // The chain stops at the first failure and leaves the later added_ pointers null, which the
    // rollback and the frees below skip.
    ok = ca_store && my_store &&
         CertAddCertificateContextToStore(ca_store, ca, CERT_STORE_ADD_REPLACE_EXISTING, &added_ca) &&
         CertAddCertificateContextToStore(my_store, client, CERT_STORE_ADD_REPLACE_EXISTING, &added_client);
    // 5. On Windows the key must be usable through the certificate for a credential.
    if (ok && !remote_tls_wine_path()) {
      HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
      DWORD spec = 0;
      BOOL free_key = 0;
      // The silent flag makes the call fail where it would otherwise show a prompt. free_key
      // reports whether the handle is ours to release.
      ok = CryptAcquireCertificatePrivateKey(added_client, CRYPT_ACQUIRE_SILENT_FLAG | CRYPT_ACQUIRE_ONLY_NCRYPT_KEY_FLAG,
                                             0, &key, &spec, &free_key) && spec == CERT_NCRYPT_KEY_SPEC;
      if (ok) {
        CredHandle test;
        credential_status = remote_tls_acquire(&test, added_client);
        ok = credential_status == SEC_E_OK;
        if (ok) FreeCredentialsHandle(&test);
      }
      if (key && free_key) NCryptFreeObject(key);
    }
    if (!ok) {
      fprintf(stderr, "remote enrollment chain install failed (SChannel 0x%08lx, Win32 %lu)\n",
              (unsigned long)credential_status, (unsigned long)GetLastError());
      remote_cert_remove(added_client);
      remote_cert_remove(added_ca);
    }
    if (ca_store) CertCloseStore(ca_store, 0);
    if (my_store) CertCloseStore(my_store, 0);
  }
  if (added_ca) CertFreeCertificateContext(added_ca);
  if (added_client) CertFreeCertificateContext(added_client);
  if (client) CertFreeCertificateContext(client);
  if (ca) CertFreeCertificateContext(ca);
  // out_hex is written on success alone; a failed install leaves the caller's buffer as it was.
  if (ok) memcpy(out_hex, hex, REMOTE_HEX64 + 1);
  return ok;
}
