// The distribution of a pane under Windows (Wine in the tests): "-d <name>" of
// its command line, else WSL's registry key for the user's default, else Arch.
// The key is written for the test and removed after it; a machine that has
// WSL's key already is left alone (the test is skipped there).
#include <gtest/gtest.h>
#include <windows.h>
#include "files/wslpath.h"
#include "workspace/workspace.h"

namespace {

const wchar_t *kLxss = L"Software\\Microsoft\\Windows\\CurrentVersion\\Lxss";

b32 lxss_exists() {
  HKEY key = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kLxss, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  return 1;
}

void set_string(const wchar_t *subkey, const wchar_t *name, const wchar_t *value) {
  DWORD bytes = (DWORD)((wcslen(value) + 1) * sizeof(wchar_t));
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, subkey, name, REG_SZ, value, bytes), ERROR_SUCCESS);
}

TEST(WslpathRegistry, TheDefaultDistributionComesFromWslsKey) {
  if (lxss_exists()) GTEST_SKIP() << "WSL's key exists on this machine; it is not touched";
  char name[WSLPATH_DISTRO_CAPACITY];
  wslpath_distro_of_pane(0, name);
  EXPECT_STREQ(name, "Arch") << "no key, no -d";
  set_string(kLxss, L"DefaultDistribution", L"{0b5b0c3e-velto-test}");
  std::wstring sub = std::wstring(kLxss) + L"\\{0b5b0c3e-velto-test}";
  set_string(sub.c_str(), L"DistributionName", L"Ubuntu-22.04");
  wslpath_distro_of_pane(0, name);
  EXPECT_STREQ(name, "Ubuntu-22.04");
  Pane pane = {};
  pane.command = str8_lit("wsl.exe -d Debian --cd ~");
  wslpath_distro_of_pane(&pane, name);
  EXPECT_STREQ(name, "Debian") << "the command line comes first";
  char mapped[WSLPATH_PATH_CAPACITY];
  wslpath_distro_of_pane(0, name);
  wslpath_to_windows("/home/me", name, mapped);
  EXPECT_STREQ(mapped, "\\\\wsl.localhost\\Ubuntu-22.04\\home\\me");
  RegDeleteTreeW(HKEY_CURRENT_USER, kLxss);
  EXPECT_FALSE(lxss_exists());
}

}  // namespace
