// The client key and its certification request under Windows (the Wine path
// under Wine): one identity per server across reopenings, a request signed by
// that key, and no private scalar on disk in the clear.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "remote/remote_tls.h"
#include <shellapi.h>

namespace {

// A fresh %APPDATA% for the keys, removed with everything in it at the end.
// Wine reuses small process ids, so the name carries the time as well.
struct TempAppdata {
  std::wstring root;
  TempAppdata() {
    WCHAR base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    root = std::wstring(base) + L"velto_remote_key_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(GetTickCount64());
    CreateDirectoryW(root.c_str(), 0);
    SetEnvironmentVariableW(L"APPDATA", root.c_str());
  }
  ~TempAppdata() {
    std::wstring from = root + std::wstring(1, L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
  }
};

std::vector<u8> read_file(const std::wstring &path) {
  std::vector<u8> out;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return out;
  u8 buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, 0) && got) out.insert(out.end(), buffer, buffer + got);
  CloseHandle(f);
  return out;
}

}  // namespace

TEST(RemoteClientKey, IdentityRequestAndProtection) {
  if (!remote_tls_wine_path()) GTEST_SKIP() << "the NCrypt path keeps its key in the user's key store";
  TempAppdata appdata;
  const std::wstring &root = appdata.root;
  char first[65] = {}, again[65] = {}, other[65] = {};
  ASSERT_TRUE(remote_client_key_open(7, first));
  ASSERT_TRUE(remote_client_key_open(7, again));
  ASSERT_TRUE(remote_client_key_open(8, other));
  EXPECT_STREQ(first, again);
  EXPECT_STRNE(first, other);
  EXPECT_TRUE(remote_is_hex64(first, strlen(first)));

  // The identity is the SHA-256 of the 72-byte public blob.
  u8 xy[64], digest[32];
  ASSERT_TRUE(remote_client_key_public(7, xy));
  u8 blob[72] = {'E', 'C', 'S', '1', 32, 0, 0, 0};
  memcpy(blob + 8, xy, 64);
  ASSERT_TRUE(remote_sha256(blob, sizeof blob, digest));
  char hex[65];
  remote_hex_from_bytes(digest, 32, hex);
  EXPECT_STREQ(hex, first);

  // A request that names the key's point and carries a DER signature.
  u8 *csr = 0;
  u32 length = 0;
  ASSERT_TRUE(remote_csr_build(7, &csr, &length));
  ASSERT_GT(length, 200u);
  std::vector<u8> bytes(csr, csr + length);
  free(csr);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), xy, xy + 64), bytes.end());
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("Velto Remote Client"), std::string::npos);
  // Written for the Linux side to check with openssl when asked.
  WCHAR out_path[MAX_PATH];
  if (GetEnvironmentVariableW(L"VELTO_REMOTE_CSR_OUT", out_path, MAX_PATH)) {
    HANDLE f = CreateFileW(out_path, GENERIC_WRITE, 0, 0, CREATE_ALWAYS, 0, 0);
    DWORD written = 0;
    WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, 0);
    CloseHandle(f);
  }

  // The key file holds the sealed blob only: the private scalar is not in it.
  std::wstring key_path = root + L"\\Velto\\remote_keys\\7.key";
  std::vector<u8> sealed = read_file(key_path);
  ASSERT_FALSE(sealed.empty());
  DATA_BLOB in = {(DWORD)sealed.size(), sealed.data()}, plain = {};
  ASSERT_TRUE(CryptUnprotectData(&in, 0, 0, 0, 0, CRYPTPROTECT_UI_FORBIDDEN, &plain));
  ASSERT_EQ(plain.cbData, 104u);
  const u8 *scalar = plain.pbData + 72;
  EXPECT_EQ(std::search(sealed.begin(), sealed.end(), scalar, scalar + 32), sealed.end());
  SecureZeroMemory(plain.pbData, plain.cbData);
  LocalFree(plain.pbData);
  EXPECT_EQ(GetFileAttributesW((key_path + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}
