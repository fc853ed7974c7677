// The launchers beside velto.exe: made when missing, veltoctl.exe and
// veltod.exe linked again after velto.exe was replaced by another build (they
// would run the old program), and the user's own files never touched.
#include <gtest/gtest.h>
#include "server/uipipe.h"
#include <windows.h>
#include <string>

static std::wstring folder;

static std::wstring at(const wchar_t *name) { return folder + L"\\" + name; }

struct FileId {
  DWORD volume, high, low, links;
};
static FileId file_id(const wchar_t *name) {
  FileId id = {};
  HANDLE f = CreateFileW(at(name).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  BY_HANDLE_FILE_INFORMATION info = {};
  if (f != INVALID_HANDLE_VALUE && GetFileInformationByHandle(f, &info)) {
    id = FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nNumberOfLinks};
  }
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  return id;
}
static b32 same_file(const wchar_t *a, const wchar_t *b) {
  FileId x = file_id(a), y = file_id(b);
  return x.links && y.links && x.volume == y.volume && x.high == y.high && x.low == y.low;
}
static std::string text_of(const wchar_t *name) {
  FILE *f = _wfopen(at(name).c_str(), L"rb");
  if (!f) return "<missing>";
  char buffer[512];
  size_t n = fread(buffer, 1, sizeof(buffer), f);
  fclose(f);
  return std::string(buffer, n);
}
static void write_text(const wchar_t *name, const char *text) {
  FILE *f = _wfopen(at(name).c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  fputs(text, f);
  fclose(f);
}
// A new build of velto.exe: a new file moved over the old one.
static void replace_velto(const std::wstring &source) {
  ASSERT_TRUE(CopyFileW(source.c_str(), at(L"velto.exe.new").c_str(), FALSE));
  ASSERT_TRUE(MoveFileExW(at(L"velto.exe.new").c_str(), at(L"velto.exe").c_str(), MOVEFILE_REPLACE_EXISTING));
}
static void make_launchers(void) { uipipe_make_launchers((const u16 *)at(L"velto.exe").c_str()); }

static const char *velto_cmd = "@echo off\r\n\"%~dp0velto.exe\" %*\r\n";
static const char *velto_sh = "#!/bin/sh\nbasedir=$(dirname \"$0\")\nexec \"$basedir/velto.exe\" \"$@\"\n";
static const char *veltoctl_sh = "#!/bin/sh\nbasedir=$(dirname \"$0\")\nexec \"$basedir/velto.exe\" ctl \"$@\"\n";

static std::wstring windows_path(const char *unix_path) {
  std::wstring path = L"Z:";
  for (const char *c = unix_path; *c; c += 1) path += (wchar_t)(*c == '/' ? '\\' : *c);
  return path;
}

static void make_folder(const wchar_t *name) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  folder = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), 0));
}

TEST(Launchers, MadeRelinkedAfterAnUpdateAndTheUsersFilesKept) {
  make_folder(L"velto_launchers_");
  std::wstring velto = windows_path(VELTO_EXE_UNIX);
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(0, self, MAX_PATH), 0u);
  ASSERT_TRUE(CopyFileW(velto.c_str(), at(L"velto.exe").c_str(), FALSE));

  // A first start makes every launcher; veltoctl.cmd only stands in for a
  // veltoctl.exe that could not be linked.
  make_launchers();
  EXPECT_TRUE(same_file(L"veltoctl.exe", L"velto.exe"));
  EXPECT_TRUE(same_file(L"veltod.exe", L"velto.exe"));
  EXPECT_EQ(text_of(L"velto.cmd"), velto_cmd);
  EXPECT_EQ(text_of(L"velto"), velto_sh);
  EXPECT_EQ(text_of(L"veltoctl"), veltoctl_sh);
  EXPECT_EQ(text_of(L"veltoctl.cmd"), "<missing>");

  // velto.exe is replaced by another build; the user has deleted veltod.exe
  // and the sh launcher and edited velto.cmd.
  replace_velto(velto);
  ASSERT_FALSE(same_file(L"veltoctl.exe", L"velto.exe"));
  ASSERT_TRUE(DeleteFileW(at(L"veltod.exe").c_str()));
  ASSERT_TRUE(DeleteFileW(at(L"velto").c_str()));
  write_text(L"velto.cmd", "@echo my own\r\n");

  make_launchers();
  EXPECT_TRUE(same_file(L"veltoctl.exe", L"velto.exe")) << "veltoctl.exe still runs the earlier build";
  EXPECT_TRUE(same_file(L"veltod.exe", L"velto.exe")) << "a deleted veltod.exe did not come back";
  EXPECT_EQ(text_of(L"velto.cmd"), "@echo my own\r\n");
  EXPECT_EQ(text_of(L"velto"), velto_sh);
  EXPECT_EQ(text_of(L"veltoctl.cmd"), "<missing>");

  // After a further update a program of the user's own named veltod.exe (not
  // a Velto build) is kept while veltoctl.exe follows; a current launcher is
  // not made again.
  ASSERT_TRUE(DeleteFileW(at(L"veltod.exe").c_str()));
  ASSERT_TRUE(CopyFileW(self, at(L"veltod.exe").c_str(), FALSE));
  FileId users_program = file_id(L"veltod.exe");
  FileId ctl = file_id(L"veltoctl.exe");
  replace_velto(velto);
  make_launchers();
  FileId kept = file_id(L"veltod.exe");
  EXPECT_TRUE(kept.high == users_program.high && kept.low == users_program.low) << "the user's veltod.exe was replaced";
  EXPECT_TRUE(same_file(L"veltoctl.exe", L"velto.exe"));
  FileId again = file_id(L"veltoctl.exe");
  make_launchers();
  FileId still = file_id(L"veltoctl.exe");
  EXPECT_TRUE(still.high == again.high && still.low == again.low) << "a current launcher was made again";
  EXPECT_FALSE(ctl.high == again.high && ctl.low == again.low);

  const wchar_t *files[] = {L"velto.exe", L"veltoctl.exe", L"veltod.exe", L"velto.cmd", L"velto", L"veltoctl"};
  for (const wchar_t *name : files) EXPECT_TRUE(DeleteFileW(at(name).c_str())) << "could not delete a launcher";
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << "a file was left beside the launchers";
}

// The release ships a console veltoctl.exe beside velto.exe: it is the
// controller a shell waits for, so no start of the window (nor an update of
// velto.exe) turns it into a link to the window program.
TEST(Launchers, AShippedConsoleControllerIsKept) {
  make_folder(L"velto_shipped_");
  std::wstring velto = windows_path(VELTO_EXE_UNIX);
  ASSERT_TRUE(CopyFileW(velto.c_str(), at(L"velto.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(windows_path(VELTOCTL_EXE_UNIX).c_str(), at(L"veltoctl.exe").c_str(), FALSE));
  FileId shipped = file_id(L"veltoctl.exe");
  for (int start = 0; start < 2; start += 1) {
    make_launchers();
    FileId now = file_id(L"veltoctl.exe");
    EXPECT_TRUE(now.high == shipped.high && now.low == shipped.low && now.links == 1) << "start " << start;
    EXPECT_EQ(text_of(L"veltoctl.cmd"), "<missing>");
    EXPECT_TRUE(same_file(L"veltod.exe", L"velto.exe"));
    replace_velto(velto);
  }
  const wchar_t *files[] = {L"velto.exe", L"veltoctl.exe", L"veltod.exe", L"velto.cmd", L"velto", L"veltoctl"};
  for (const wchar_t *name : files) EXPECT_TRUE(DeleteFileW(at(name).c_str())) << "could not delete a launcher";
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << "a file was left beside the launchers";
}
