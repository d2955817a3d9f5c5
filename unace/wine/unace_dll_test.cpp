// UNACE.DLL as the program binds it: loaded by name, the five functions
// found by their plain names, a fixture archive listed and a member
// extracted to a temporary file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "unace/UnAce.h"
#include "unace/testing/AceWriter.h"

namespace {

using unace::testing::AceWriter;
using unace::testing::Packing;

struct Library {
  HMODULE dll = nullptr;
  ACEOpenArchiveFn open = nullptr;
  ACECloseArchiveFn close = nullptr;
  ACEReadHeaderFn readHeader = nullptr;
  ACEProcessFileFn processFile = nullptr;
  ACESetPasswordFn setPassword = nullptr;

  Library() {
    dll = LoadLibraryA("UNACE.DLL");
    if (!dll) return;
    open = reinterpret_cast<ACEOpenArchiveFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ACEOpenArchive")));
    close = reinterpret_cast<ACECloseArchiveFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ACECloseArchive")));
    readHeader = reinterpret_cast<ACEReadHeaderFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ACEReadHeader")));
    processFile = reinterpret_cast<ACEProcessFileFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ACEProcessFile")));
    setPassword = reinterpret_cast<ACESetPasswordFn>(reinterpret_cast<void*>(GetProcAddress(dll, "ACESetPassword")));
  }
  ~Library() {
    if (dll) FreeLibrary(dll);
  }
};

std::string TempDir() {
  char buf[MAX_PATH];
  GetTempPathA(MAX_PATH, buf);
  std::string dir = std::string(buf) + "unace_dll_test_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

std::vector<uint8_t> Song(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * seed) ^ (i >> 4));
  return v;
}

TEST(UnAceDll, BindsByPlainNames) {
  Library lib;
  ASSERT_NE(lib.dll, nullptr) << "UNACE.DLL not found beside the test";
  EXPECT_NE(lib.open, nullptr);
  EXPECT_NE(lib.close, nullptr);
  EXPECT_NE(lib.readHeader, nullptr);
  EXPECT_NE(lib.processFile, nullptr);
  EXPECT_NE(lib.setPassword, nullptr);
}

TEST(UnAceDll, ListsAndExtractsAMember) {
  Library lib;
  ASSERT_TRUE(lib.open && lib.close && lib.readHeader && lib.processFile);
  const std::string dir = TempDir();
  const std::string arc = dir + "\\Pack.ace";
  std::vector<uint8_t> song = Song(66000, 7), other = Song(1000, 3);
  AceWriter w(true);
  w.AddDirectory("Disc 1");
  w.AddFile("Disc 1\\Other.spc", other, Packing::Blocked);
  w.AddFile("Disc 1\\Song.spc", song, Packing::Blocked);
  ASSERT_TRUE(w.WriteTo(arc));

  // List: the record read at the offsets the program uses.
  unsigned char openRec[128] = {};
  ACEOpenArchiveData* od = reinterpret_cast<ACEOpenArchiveData*>(openRec);
  std::string name = arc;
  od->ArcName = &name[0];
  od->OpenMode = ACE_OM_LIST;
  ACE_HANDLE h = lib.open(od);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(od->OpenResult, 0u);
  ACEHeaderData hd;
  std::vector<std::string> names;
  while (lib.readHeader(h, &hd) == ACE_SUCCESS) {
    const char* raw = reinterpret_cast<const char*>(&hd);
    names.push_back(raw + 260);
    uint32_t size, attr;
    std::memcpy(&size, raw + 528, 4);
    std::memcpy(&attr, raw + 548, 4);
    if (names.back() == "Disc 1\\Song.spc") {
      EXPECT_EQ(size, song.size());
      EXPECT_EQ(attr & 0x10, 0u);
    }
    EXPECT_EQ(lib.processFile(h, ACE_SKIP, nullptr), ACE_SUCCESS);
  }
  EXPECT_EQ(lib.close(h), ACE_SUCCESS);
  ASSERT_EQ(names.size(), 3u);

  // Extract the last member only (the solid history is caught up inside).
  od->OpenMode = ACE_OM_EXTRACT;
  od->OpenResult = 99;
  h = lib.open(od);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(od->OpenResult, 0u);
  std::string dest = dir + "\\song.tmp";
  bool found = false;
  while (lib.readHeader(h, &hd) == ACE_SUCCESS) {
    if (std::string(hd.FileName) == "Disc 1\\Song.spc") {
      EXPECT_EQ(lib.processFile(h, ACE_EXTRACT, &dest[0]), ACE_SUCCESS);
      found = true;
    } else {
      EXPECT_EQ(lib.processFile(h, ACE_SKIP, nullptr), ACE_SUCCESS);
    }
  }
  EXPECT_EQ(lib.close(h), ACE_SUCCESS);
  EXPECT_TRUE(found);
  EXPECT_TRUE(ReadFileBytes(dest) == song);
  EXPECT_TRUE(DeleteFileA(dest.c_str()));
  DeleteFileA(arc.c_str());
  RemoveDirectoryA(dir.c_str());
}

TEST(UnAceDll, MissingArchiveReportsOpenError) {
  Library lib;
  ASSERT_TRUE(lib.open);
  ACEOpenArchiveData od = {};
  char name[] = "C:\\no\\such\\archive.ace";
  od.ArcName = name;
  EXPECT_EQ(lib.open(&od), nullptr);
  EXPECT_EQ(od.OpenResult, unsigned{ACE_EOPEN});
}

}  // namespace
