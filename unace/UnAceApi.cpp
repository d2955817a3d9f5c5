// The UNACE.DLL functions over the portable decoder. Built into the DLL on
// Windows and into a static library natively, where the tests call it.
#include "unace/UnAce.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "unace/AceArchive.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

namespace {

struct AceHandleData {
  unace::AceArchive archive;
  std::string arcName;
  bool haveMember = false;
  unace::AceMember member;
};

void CopyText(char* dst, size_t room, const std::string& src) {
  size_t n = src.size() < room - 1 ? src.size() : room - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

int OpenError(unace::AceStatus st) {
  switch (st) {
    case unace::AceStatus::OpenFailed: return ACE_EOPEN;
    case unace::AceStatus::ReadFailed: return ACE_EREAD;
    default: return ACE_BAD_ARCHIVE;
  }
}

int MemberError(unace::AceStatus st) {
  switch (st) {
    case unace::AceStatus::Ok: return ACE_SUCCESS;
    case unace::AceStatus::EndOfArchive: return ACE_END_ARCHIVE;
    case unace::AceStatus::ReadFailed:
    case unace::AceStatus::OpenFailed: return ACE_EREAD;
    case unace::AceStatus::Unsupported: return ACE_UNKNOWN_FORMAT;
    case unace::AceStatus::WriteFailed: return ACE_EWRITE;
    case unace::AceStatus::NoMember: return ACE_BAD_HANDLE;
    default: return ACE_BAD_DATA;
  }
}

#ifdef _WIN32
void SetDosTime(std::FILE* f, uint32_t dosTime) {
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(static_cast<WORD>(dosTime >> 16), static_cast<WORD>(dosTime), &local)) return;
  if (!LocalFileTimeToFileTime(&local, &utc)) return;
  std::fflush(f);
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  if (h != INVALID_HANDLE_VALUE) SetFileTime(h, nullptr, nullptr, &utc);
}
bool MakeFolder(const char* path) {
  return CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}
#else
void SetDosTime(std::FILE*, uint32_t) {}
bool MakeFolder(const char* path) {
  struct stat s;
  return mkdir(path, 0777) == 0 || (stat(path, &s) == 0 && S_ISDIR(s.st_mode));
}
#endif

int ExtractTo(AceHandleData* h, const char* dest) {
  if (!dest || !*dest) return ACE_ECREATE;
  if (h->member.IsDirectory()) return MakeFolder(dest) ? ACE_SUCCESS : ACE_ECREATE;
  std::FILE* f = std::fopen(dest, "wb");
  if (!f) return ACE_ECREATE;
  unace::AceStatus st = h->archive.Extract(
      [f](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n; });
  if (st == unace::AceStatus::Ok) SetDosTime(f, h->member.dosTime);
  bool closed = std::fclose(f) == 0;
  if (st == unace::AceStatus::Ok && !closed) st = unace::AceStatus::WriteFailed;
  if (st != unace::AceStatus::Ok) {
    // Leave no damaged or partial copy behind.
    std::remove(dest);
    return MemberError(st);
  }
  return ACE_SUCCESS;
}

}  // namespace

extern "C" {

ACE_HANDLE ACE_API ACEOpenArchive(ACEOpenArchiveData* data) {
  if (!data) return nullptr;
  if (!data->ArcName) {
    data->OpenResult = ACE_EOPEN;
    return nullptr;
  }
  AceHandleData* h = new (std::nothrow) AceHandleData;
  if (!h) {
    data->OpenResult = ACE_NO_MEMORY;
    return nullptr;
  }
  unace::AceStatus st;
  try {
    h->arcName = data->ArcName;
    st = h->archive.Open(h->arcName);
  } catch (const std::bad_alloc&) {
    delete h;
    data->OpenResult = ACE_NO_MEMORY;
    return nullptr;
  }
  if (st != unace::AceStatus::Ok) {
    delete h;
    data->OpenResult = static_cast<unsigned>(OpenError(st));
    return nullptr;
  }
  data->Flags = h->archive.Main().flags;
  data->HostOS = h->archive.Main().host;
  data->OpenResult = ACE_SUCCESS;
  return h;
}

int ACE_API ACECloseArchive(ACE_HANDLE handle) {
  if (!handle) return ACE_ECLOSE;
  delete static_cast<AceHandleData*>(handle);
  return ACE_SUCCESS;
}

int ACE_API ACEReadHeader(ACE_HANDLE handle, ACEHeaderData* header) {
  if (!handle || !header) return ACE_BAD_HANDLE;
  AceHandleData* h = static_cast<AceHandleData*>(handle);
  h->haveMember = false;
  unace::AceStatus st;
  try {
    st = h->archive.Next(&h->member);
  } catch (const std::bad_alloc&) {
    return ACE_NO_MEMORY;
  }
  if (st != unace::AceStatus::Ok) return MemberError(st);
  h->haveMember = true;
  const unace::AceMember& m = h->member;
  std::memset(header, 0, sizeof *header);
  CopyText(header->ArcName, sizeof header->ArcName, h->arcName);
  CopyText(header->FileName, sizeof header->FileName, m.name);
  header->Flags = m.flags;
  header->PackSize = static_cast<unsigned>(m.packedSize);
  header->PackSizeHigh = static_cast<unsigned>(m.packedSize >> 32);
  header->UnpSize = static_cast<unsigned>(m.size);
  header->UnpSizeHigh = static_cast<unsigned>(m.size >> 32);
  header->FileCRC = m.crc32;
  header->FileTime = m.dosTime;
  header->Method = m.method;
  header->Quality = m.quality;
  header->FileAttr = m.attributes;
  return ACE_SUCCESS;
}

int ACE_API ACEProcessFile(ACE_HANDLE handle, int operation, char* destName) {
  if (!handle) return ACE_BAD_HANDLE;
  AceHandleData* h = static_cast<AceHandleData*>(handle);
  if (!h->haveMember) return ACE_BAD_HANDLE;
  h->haveMember = false;  // every operation moves past the member
  try {
    switch (operation) {
      case ACE_SKIP: return ACE_SUCCESS;
      case ACE_TEST: return MemberError(h->archive.Extract(unace::AceSink()));
      case ACE_EXTRACT: return ExtractTo(h, destName);
      default: return ACE_UNKNOWN;
    }
  } catch (const std::bad_alloc&) {
    return ACE_NO_MEMORY;
  }
}

int ACE_API ACESetPassword(ACE_HANDLE handle, char*) {
  return handle ? ACE_SUCCESS : ACE_BAD_HANDLE;
}

}  // extern "C"
