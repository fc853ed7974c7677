// The per-server client key and the certification request it signs. On
// Windows the key is a persisted NCrypt P-256 key "Velto.Remote.<id>" in the
// software key storage provider; under Wine (whose NCrypt makes no ECDSA keys)
// it is a BCrypt P-256 key whose private blob is DPAPI-protected (user scope)
// in %APPDATA%\Velto\remote_keys\<id>.key. The identity is the SHA-256 of the
// 72-byte public blob on both paths. Private blobs are wiped after use.
#include "remote/remote_tls.h"
#include <bcrypt.h>
#include <ncrypt.h>
#include <dpapi.h>
#include <stdlib.h>
#include <string.h>
#include "qor_core/base/base_log.h"
#include "remote/remote_der.h"

// Keeps one P-256 key per server and uses it to name the client, sign digests and build a
// certification request. Each operation opens the key by server id, uses it and closes the handle
// again, so no key state is kept in memory between calls. The two key stores meet in the functions
// that export the public blob and sign, which choose the store at run time. Only
// remote_client_key_open creates a missing key; reading the public point, signing and building the
// request fail without one, so it has to run first.
enum : u32 { REMOTE_PUBLIC_BLOB_SIZE = 72, REMOTE_PRIVATE_BLOB_SIZE = 104 };

static void remote_key_name(u64 server_id, WCHAR *out, u32 capacity) {
  _snwprintf(out, capacity, L"Velto.Remote.%llu", (unsigned long long)server_id);
  // _snwprintf leaves out the terminator when the text fills the buffer, so the last character is
  // set by hand here and after the similar calls below.
  out[capacity - 1] = 0;
}

// %APPDATA%\Velto\remote_keys\<id>.key (folders made when `make` is set).
static b32 remote_key_path(u64 server_id, WCHAR *out, u32 capacity, b32 make) {
  WCHAR base[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"APPDATA", base, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, not a length, and base then holds no usable
  // path. That case and an unset variable both fall back to the current directory.
  if (n == 0 || n >= MAX_PATH) lstrcpyW(base, L".");
  WCHAR folder[MAX_PATH + 32];
  _snwprintf(folder, MAX_PATH + 32, L"%s\\Velto", base);
  folder[MAX_PATH + 31] = 0;
  // The parent has to exist before the subfolder can be made. Results are ignored because a folder
  // that is already there also reports failure; a real failure shows up when the file is written.
  if (make) CreateDirectoryW(folder, 0);
  lstrcatW(folder, L"\\remote_keys");
  if (make) CreateDirectoryW(folder, 0);
  _snwprintf(out, capacity, L"%s\\%llu.key", folder, (unsigned long long)server_id);
  out[capacity - 1] = 0;
  return 1;
}

static b32 remote_file_read(const WCHAR *path, u8 *out, u32 capacity, u32 *length) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  // A file that fills the whole buffer may have been cut off, so it counts as a failure. With 1024
  // bytes of room, at most 1023 are accepted.
  b32 ok = ReadFile(f, out, capacity, &got, 0) && got < capacity;
  CloseHandle(f);
  *length = got;
  return ok;
}

// Written to "<path>.tmp", flushed, then moved over the file.
static b32 remote_file_write_replace(const WCHAR *path, const u8 *bytes, u32 n) {
  WCHAR temp[MAX_PATH + 64];
  _snwprintf(temp, MAX_PATH + 64, L"%s.tmp", path);
  temp[MAX_PATH + 63] = 0;
  HANDLE f = CreateFileW(temp, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  // The data is flushed before the rename, so the final name is not given to contents still
  // waiting in the cache.
  b32 ok = WriteFile(f, bytes, n, &written, 0) && written == n && FlushFileBuffers(f);
  CloseHandle(f);
  if (ok) ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(temp);
  return ok;
}

////////////////////////////////
// Wine path: BCrypt key, DPAPI-protected on disk

static BCRYPT_KEY_HANDLE remote_bcrypt_key_load(u64 server_id, b32 create) {
  // Returns a handle the caller must destroy, or 0. A key file that was read but cannot be
  // unprotected or imported gives 0 even when `create` is set, so it is not replaced by a new
  // identity here.
  BCRYPT_ALG_HANDLE alg = 0;
  if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, 0, 0) != 0) return 0;
  WCHAR path[MAX_PATH + 64];
  remote_key_path(server_id, path, MAX_PATH + 64, create);
  BCRYPT_KEY_HANDLE key = 0;
  u8 sealed[1024];
  u32 sealed_length = 0;
  if (remote_file_read(path, sealed, sizeof sealed, &sealed_length)) {
    DATA_BLOB in = {sealed_length, sealed}, out = {};
    if (CryptUnprotectData(&in, 0, 0, 0, 0, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      // The size is checked before import: 8 header bytes plus X, Y and the private number at 32
      // bytes each make 104.
      if (out.cbData == REMOTE_PRIVATE_BLOB_SIZE &&
          BCryptImportKeyPair(alg, 0, BCRYPT_ECCPRIVATE_BLOB, &key, out.pbData, out.cbData, 0) != 0) {
        key = 0;
      }
      SecureZeroMemory(out.pbData, out.cbData);
      LocalFree(out.pbData);
    }
    if (!key) log_printf("[remote.key] the protected key of server %llu cannot be opened\n", (unsigned long long)server_id);
  } else if (create) {
    if (BCryptGenerateKeyPair(alg, &key, 256, 0) == 0 && BCryptFinalizeKeyPair(key, 0) == 0) {
      u8 blob[REMOTE_PRIVATE_BLOB_SIZE];
      ULONG n = 0;
      b32 ok = BCryptExportKey(key, 0, BCRYPT_ECCPRIVATE_BLOB, blob, sizeof blob, &n, 0) == 0 && n == sizeof blob;
      DATA_BLOB in = {n, blob}, out = {};
      ok = ok && CryptProtectData(&in, L"Velto remote client key", 0, 0, 0, CRYPTPROTECT_UI_FORBIDDEN, &out);
      // Wiped whether or not the export and protection worked, since the blob may hold the private
      // number either way.
      SecureZeroMemory(blob, sizeof blob);
      if (ok) {
        ok = remote_file_write_replace(path, out.pbData, out.cbData);
        LocalFree(out.pbData);
      }
      // A key that could not be stored is dropped, because the next call would not find it and the
      // server would see a different identity.
      if (!ok) {
        BCryptDestroyKey(key);
        key = 0;
        log_printf("[remote.key] could not store the protected key of server %llu\n", (unsigned long long)server_id);
      }
    } else {
      if (key) BCryptDestroyKey(key);
      key = 0;
    }
  }
  BCryptCloseAlgorithmProvider(alg, 0);
  return key;
}

////////////////////////////////
// Windows path: persisted NCrypt key

static NCRYPT_KEY_HANDLE remote_ncrypt_key_open(u64 server_id, b32 create) {
  NCRYPT_PROV_HANDLE provider = 0;
  if (NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0) != 0) return 0;
  WCHAR name[64];
  remote_key_name(server_id, name, 64);
  NCRYPT_KEY_HANDLE key = 0;
  // Creation is tried after any failed open. Without the overwrite flag it fails if a key of this
  // name exists, so a key that merely could not be opened is not replaced.
  if (NCryptOpenKey(provider, &key, name, 0, 0) != 0) {
    key = 0;
    if (create && NCryptCreatePersistedKey(provider, &key, NCRYPT_ECDSA_P256_ALGORITHM, name, 0, 0) == 0) {
      // The new key is stored and usable only once finalized; if that fails, its handle is
      // released and 0 is returned.
      if (NCryptFinalizeKey(key, 0) != 0) {
        NCryptFreeObject(key);
        key = 0;
      }
    } else {
      key = 0;
    }
  }
  NCryptFreeObject(provider);
  return key;
}

////////////////////////////////

static b32 remote_key_public_blob(u64 server_id, b32 create, u8 blob[REMOTE_PUBLIC_BLOB_SIZE]) {
  ULONG n = 0;
  b32 ok = 0;
  // Both stores export the same blob format, so the callers can hash or slice it without knowing
  // which one was used.
  if (remote_tls_wine_path()) {
    BCRYPT_KEY_HANDLE key = remote_bcrypt_key_load(server_id, create);
    if (!key) return 0;
    ok = BCryptExportKey(key, 0, BCRYPT_ECCPUBLIC_BLOB, blob, REMOTE_PUBLIC_BLOB_SIZE, &n, 0) == 0;
    BCryptDestroyKey(key);
  } else {
    NCRYPT_KEY_HANDLE key = remote_ncrypt_key_open(server_id, create);
    if (!key) return 0;
    DWORD got = 0;
    ok = NCryptExportKey(key, 0, BCRYPT_ECCPUBLIC_BLOB, 0, blob, REMOTE_PUBLIC_BLOB_SIZE, &got, 0) == 0;
    n = got;
    NCryptFreeObject(key);
  }
  return ok && n == REMOTE_PUBLIC_BLOB_SIZE;
}

b32 remote_client_key_open(u64 server_id, char out_hex[REMOTE_HEX64 + 1]) {
  u8 blob[REMOTE_PUBLIC_BLOB_SIZE], digest[32];
  // Passes create = 1, so the first call for a server makes its key and later calls give the same
  // 64 lowercase hex digits.
  if (!remote_key_public_blob(server_id, 1, blob) || !remote_sha256(blob, sizeof blob, digest)) return 0;
  remote_hex_from_bytes(digest, 32, out_hex);
  return 1;
}

b32 remote_client_key_public(u64 server_id, u8 xy[64]) {
  u8 blob[REMOTE_PUBLIC_BLOB_SIZE];
  if (!remote_key_public_blob(server_id, 0, blob)) return 0;
  // Skips the 8-byte header, a magic number and the key length, leaving X and then Y at 32 bytes
  // each.
  memcpy(xy, blob + 8, 64);
  return 1;
}

b32 remote_client_key_sign(u64 server_id, const u8 digest[32], u8 signature[64]) {
  ULONG n = 0;
  b32 ok = 0;
  if (remote_tls_wine_path()) {
    BCRYPT_KEY_HANDLE key = remote_bcrypt_key_load(server_id, 0);
    if (!key) return 0;
    // The signature is the raw pair r and s, 32 bytes each, not DER, which is why exactly 64 bytes
    // are required below.
    ok = BCryptSignHash(key, 0, (PUCHAR)digest, 32, signature, 64, &n, 0) == 0;
    BCryptDestroyKey(key);
  } else {
    NCRYPT_KEY_HANDLE key = remote_ncrypt_key_open(server_id, 0);
    if (!key) return 0;
    DWORD got = 0;
    ok = NCryptSignHash(key, 0, (PBYTE)digest, 32, signature, 64, &got, 0) == 0;
    n = got;
    NCryptFreeObject(key);
  }
  return ok && n == 64;
}

b32 remote_csr_build(u64 server_id, u8 **out, u32 *length) {
  *out = 0;
  *length = 0;
  u8 xy[64], digest[32], signature[64];
  if (!remote_client_key_public(server_id, xy)) return 0;
  RemoteDer info = {}, csr = {};
  // The order matters: the digest covers the finished info bytes, and the signature over it goes
  // into the request beside those same bytes. The first failing step skips the rest.
  b32 ok = remote_csr_info_build(&info, xy) && remote_sha256(info.bytes, (u32)info.size, digest) &&
           remote_client_key_sign(server_id, digest, signature) && remote_csr_assemble(&csr, &info, signature);
  // The info part is scratch and is released on success and failure alike. The finished request's
  // buffer passes to the caller, who must free it.
  remote_der_free(&info);
  if (!ok || csr.size > RWIRE_CSR_MAX) {
    remote_der_free(&csr);
    return 0;
  }
  *out = csr.bytes;
  *length = (u32)csr.size;
  return 1;
}
