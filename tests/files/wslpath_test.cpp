// WSL distributions and path mapping, and the candidates a clicked token is
// tried as, against a fake file system that records every query.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "files/wslpath.h"

namespace {

TEST(Wslpath, DistributionOfACommandLine) {
  struct DistroCase { const char *command; const char *registry; const char *want; };
  const DistroCase cases[] = {
    {"wsl.exe -d Ubuntu-22.04", "Debian", "Ubuntu-22.04"},
    {"wsl.exe -D   Alpine --cd ~", "", "Alpine"},
    {"wsl.exe", "Debian", "Debian"},
    {"wsl.exe -d ", "Debian", "Debian"},
    {"cmd.exe", "", "Arch"},
    {nullptr, nullptr, "Arch"},
  };
  for (const DistroCase &c : cases) {
    char out[WSLPATH_DISTRO_CAPACITY];
    wslpath_distro_pick(c.command, c.registry, out);
    EXPECT_STREQ(out, c.want) << (c.command ? c.command : "(null)");
  }
  std::string long_name = "wsl -d " + std::string(100, 'x');
  char out[WSLPATH_DISTRO_CAPACITY];
  EXPECT_TRUE(wslpath_distro_from_command(long_name.c_str(), out));
  EXPECT_EQ(strlen(out), 63u);
}

TEST(Wslpath, MapsLinuxPaths) {
  struct MapCase { const char *path; const char *distro; const char *want; };
  const MapCase cases[] = {
    {"/mnt/c/Users/me", "Ubuntu", "C:\\Users\\me"},
    {"/mnt/d", "Ubuntu", "D:\\"},
    {"/mnt/c/", "Ubuntu", "C:\\"},
    {"/mnt/cd/x", "Ubuntu", "\\\\wsl.localhost\\Ubuntu\\mnt\\cd\\x"},
    {"/home/me", "Ubuntu", "\\\\wsl.localhost\\Ubuntu\\home\\me"},
    {"/home/me", nullptr, "\\\\wsl.localhost\\Arch\\home\\me"},
    {"src/main.c", "Ubuntu", "src/main.c"},
    {"C:\\x", "Ubuntu", "C:\\x"},
  };
  for (const MapCase &c : cases) {
    char out[WSLPATH_PATH_CAPACITY];
    wslpath_to_windows(c.path, c.distro, out);
    EXPECT_STREQ(out, c.want) << c.path;
  }
}

TEST(Wslpath, OnlyLocalPathsAreQueried) {
  struct LocalCase { const char *path; bool local; };
  const LocalCase cases[] = {
    {"C:\\work\\a.txt", true},
    {"src\\main.c", true},
    {"\\\\host\\share\\x", false},
    {"//host/share/x", false},
    {"\\\\?\\C:\\x", false},
    {"\\\\.\\pipe\\x", false},
    {"\\\\wsl.localhost\\Ubuntu\\home", true},
    {"\\\\WSL$\\Ubuntu\\home", true},
    {"C:\\dir\\CON", false},
    {"nul.txt", false},
    {"com1", false},
    {"LPT9.log", false},
    {"console.log", true},
    {"com", true},
    {"", false},
  };
  for (const LocalCase &c : cases) {
    EXPECT_EQ((bool)wslpath_is_local_query(c.path), c.local) << c.path;
  }
}

// A file system of a fixed set of paths that records what was asked.
struct FakeFs {
  std::map<std::string, bool> paths;   // path -> is folder
  std::vector<std::string> asked;
  std::string cwd = "C:\\cwd";          // where a relative path is looked up, as the process would
};

bool fake_relative(const char *path) { return path[0] != 'C' && path[0] != '\\'; }

b32 fake_exists(void *user, const char *path, b32 *is_folder) {
  FakeFs *fs = (FakeFs *)user;
  fs->asked.push_back(path);
  auto it = fs->paths.find(path);
  if (it == fs->paths.end() && fake_relative(path)) it = fs->paths.find(fs->cwd + "\\" + path);
  if (it == fs->paths.end()) return 0;
  *is_folder = it->second;
  return 1;
}

b32 fake_full(void *user, const char *path, char *out, u32 capacity) {
  std::string full = fake_relative(path) ? ((FakeFs *)user)->cwd + "\\" + path : std::string(path);
  if (full.size() >= capacity) return 0;
  strcpy(out, full.c_str());
  return 1;
}

TEST(Wslpath, ClickedTokenCandidates) {
  FakeFs fake;
  fake.paths = {{"C:\\shell\\src\\main.c", false},
                {"\\\\wsl.localhost\\Ubuntu\\home\\me\\notes.md", false},
                {"C:\\Users\\me", true},
                {"README.md", false}};
  WslpathFileSystem fs = {fake_exists, fake_full, &fake};
  WslpathBases bases = {"C:\\shell", "C:\\start", "C:\\cwd"};
  struct ResolveCase { const char *token; const char *osc7; bool found; const char *want; bool folder; };
  const ResolveCase cases[] = {
    {"(src/main.c)", "C:\\shell", true, "C:\\shell\\src/main.c", false},
    {"src/main.c,", "C:\\shell", true, "C:\\shell\\src/main.c", false},
    {"./src/main.c;", "C:\\shell", true, "C:\\shell\\src/main.c", false},
    {"notes.md", "/home/me", true, "\\\\wsl.localhost\\Ubuntu\\home\\me\\notes.md", false},
    {"/mnt/c/Users/me/", "", true, "C:\\Users\\me", true},
    {"README.md.", "", true, "C:\\cwd\\README.md", false},
    {"missing.txt", "C:\\shell", false, "", false},
    {"\"\"", "", false, "", false},
  };
  for (const ResolveCase &c : cases) {
    bases.osc7_folder = c.osc7;
    char out[WSLPATH_PATH_CAPACITY];
    b32 folder = 7;
    fake.asked.clear();
    // The fake joins with a backslash; the table's paths are written the way it joins them.
    fake.paths["C:\\shell\\src/main.c"] = false;
    b32 found = wslpath_resolve_token(c.token, "Ubuntu", &bases, &fs, out, &folder);
    EXPECT_EQ((bool)found, c.found) << c.token;
    EXPECT_STREQ(out, c.want) << c.token;
    EXPECT_EQ((bool)folder, c.folder) << c.token;
  }
  // A network path is never asked about.
  fake.asked.clear();
  char out[WSLPATH_PATH_CAPACITY];
  EXPECT_FALSE(wslpath_resolve_token("\\\\host\\share\\x", "Ubuntu", &bases, &fs, out, nullptr));
  for (const std::string &asked : fake.asked) {
    EXPECT_NE(asked.rfind("\\\\host", 0), 0u) << asked;
  }
}

// Fixture folders holding files of the same name: Velto's own folder (the
// process's current folder, with its README.md), the folder the pane started
// in and the one its shell moved to. A relative token is the shell's file
// first, then the start folder's, and Velto's own only when neither has it.
TEST(Wslpath, RelativeTokenPrefersThePanesFolders) {
  FakeFs fake;
  fake.cwd = "C:\\velto";
  fake.paths = {{"C:\\velto\\README.md", false},     {"C:\\velto\\crlf.txt", false},
                {"C:\\velto\\LICENSE.txt", false},   {"C:\\proj\\README.md", false},
                {"C:\\proj\\crlf.txt", false},       {"C:\\files\\crlf.txt", false},
                {"C:\\files\\sub", true},            {"C:\\proj\\only-start.txt", false},
                {"C:\\velto\\sub", true},            {"\\\\wsl.localhost\\Ubuntu\\home\\me\\README.md", false}};
  WslpathFileSystem fs = {fake_exists, fake_full, &fake};
  struct OrderCase { const char *token; const char *shell; const char *start; const char *want; bool folder; };
  const OrderCase cases[] = {
    {"crlf.txt", "C:\\files", "C:\\proj", "C:\\files\\crlf.txt", false},
    {"crlf.txt", "", "C:\\proj", "C:\\proj\\crlf.txt", false},
    {"crlf.txt", "C:\\empty", "C:\\empty", "C:\\velto\\crlf.txt", false},
    {"README.md", "C:\\proj", "C:\\files", "C:\\proj\\README.md", false},
    {"./README.md:", "C:\\proj", "", "", false},  // a line suffix is split off by the caller
    {"(README.md)", "C:\\proj", "", "C:\\proj\\README.md", false},
    {"README.md", "/home/me", "C:\\proj", "\\\\wsl.localhost\\Ubuntu\\home\\me\\README.md", false},
    {"only-start.txt", "C:\\files", "C:\\proj", "C:\\proj\\only-start.txt", false},
    {"LICENSE.txt", "C:\\files", "C:\\proj", "C:\\velto\\LICENSE.txt", false},
    {"sub", "C:\\files", "C:\\proj", "C:\\files\\sub", true},
    // Absolute and Linux tokens are themselves, whatever the pane's folders hold.
    {"C:\\velto\\crlf.txt", "C:\\files", "C:\\proj", "C:\\velto\\crlf.txt", false},
    {"/mnt/c/proj/crlf.txt", "C:\\files", "C:\\velto", "C:\\proj\\crlf.txt", false},
  };
  for (const OrderCase &c : cases) {
    WslpathBases bases = {c.shell, c.start, "C:\\velto"};
    char out[WSLPATH_PATH_CAPACITY];
    b32 folder = 7;
    b32 found = wslpath_resolve_token(c.token, "Ubuntu", &bases, &fs, out, &folder);
    EXPECT_EQ((bool)found, c.want[0] != 0) << c.token << " in " << c.shell;
    EXPECT_STREQ(out, c.want) << c.token << " in " << c.shell;
    EXPECT_EQ((bool)folder, c.folder) << c.token << " in " << c.shell;
  }
  // A relative token is never first asked about as it stands (the process's folder).
  fake.asked.clear();
  WslpathBases bases = {"C:\\files", "C:\\proj", "C:\\velto"};
  char out[WSLPATH_PATH_CAPACITY];
  ASSERT_TRUE(wslpath_resolve_token("crlf.txt", "Ubuntu", &bases, &fs, out, nullptr));
  ASSERT_FALSE(fake.asked.empty());
  EXPECT_EQ(fake.asked.front(), "C:\\files\\crlf.txt");
}

}  // namespace
