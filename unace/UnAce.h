/* UNACE.DLL: listing and extracting ACE archives.
 *
 * Five functions, exported under their plain names and called with the
 * WINAPI (stdcall) convention on Windows:
 *
 *   ACEOpenArchive  opens an archive for listing or extraction
 *   ACEReadHeader   reads the next member's header
 *   ACEProcessFile  skips, tests or extracts the member last read
 *   ACECloseArchive closes the archive
 *   ACESetPassword  accepted for compatibility; encrypted members are not
 *                   supported and fail with ACE_UNKNOWN_FORMAT
 *
 * Calling order: ACEOpenArchive, then ACEReadHeader and ACEProcessFile in
 * turn until ACEReadHeader returns ACE_END_ARCHIVE (or fails), then
 * ACECloseArchive. ACEProcessFile always moves past the member.
 *
 * Record layout: natural alignment. On 32-bit Windows (the layout programs
 * rely on, checked below):
 *
 *   ACEOpenArchiveData (100 bytes)     ACEHeaderData (592 bytes)
 *     0  ArcName    char*                0  ArcName      char[260]
 *     4  OpenMode   unsigned             260 FileName    char[260]
 *     8  OpenResult unsigned             520 Flags       unsigned
 *     12 Flags      unsigned             524 PackSize    unsigned
 *     16 HostOS     unsigned             528 UnpSize     unsigned
 *     20 Reserved   unsigned[20]         532 FileCRC     unsigned
 *                                        536 FileTime    unsigned (DOS)
 *                                        540 Method      unsigned
 *                                        544 Quality     unsigned
 *                                        548 FileAttr    unsigned
 *                                        552 PackSizeHigh unsigned
 *                                        556 UnpSizeHigh unsigned
 *                                        560 Reserved    unsigned[8]
 *
 * On 64-bit Windows the pointer widens: ArcName 0 (8 bytes), OpenMode 8,
 * OpenResult 12, Flags 16, HostOS 20, Reserved 24, 104 bytes in all;
 * ACEHeaderData holds no pointer and is the same on both.
 *
 * ACEOpenArchive writes only OpenResult, Flags and HostOS, so a caller may
 * pass a smaller zero-filled record as long as it reaches HostOS.
 */
#ifndef VELMORA_UNACE_H
#define VELMORA_UNACE_H

#include <stddef.h>

#ifdef _WIN32
#define ACE_API __stdcall
#else
#define ACE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ACE_HANDLE;

/* OpenMode */
#define ACE_OM_LIST 0
#define ACE_OM_EXTRACT 1

/* ACEProcessFile operations */
#define ACE_SKIP 0
#define ACE_TEST 1
#define ACE_EXTRACT 2

/* Results */
#define ACE_SUCCESS 0
#define ACE_END_ARCHIVE 10
#define ACE_NO_MEMORY 11
#define ACE_BAD_DATA 12      /* damaged data or header, CRC error */
#define ACE_BAD_ARCHIVE 13   /* not an ACE archive */
#define ACE_UNKNOWN_FORMAT 14/* encrypted, multi-volume or unknown method */
#define ACE_EOPEN 15         /* the archive cannot be opened */
#define ACE_ECREATE 16       /* the destination cannot be created */
#define ACE_ECLOSE 17
#define ACE_EREAD 18
#define ACE_EWRITE 19
#define ACE_BAD_HANDLE 20    /* no handle, or no member to process */
#define ACE_UNKNOWN 21       /* an unknown operation */

typedef struct ACEOpenArchiveData {
  char* ArcName;
  unsigned int OpenMode;
  unsigned int OpenResult;
  unsigned int Flags;  /* the archive's main header flags (0x8000 solid) */
  unsigned int HostOS;
  unsigned int Reserved[20];
} ACEOpenArchiveData;

typedef struct ACEHeaderData {
  char ArcName[260];
  char FileName[260];  /* as stored, '\'-separated, cut to 259 characters */
  unsigned int Flags;
  unsigned int PackSize;
  unsigned int UnpSize;
  unsigned int FileCRC;
  unsigned int FileTime; /* date in the high 16 bits, time in the low 16 */
  unsigned int Method;   /* 0 stored, 1 ACE 1.0 LZ77, 2 ACE 2.0 blocked */
  unsigned int Quality;
  unsigned int FileAttr;
  unsigned int PackSizeHigh;
  unsigned int UnpSizeHigh;
  unsigned int Reserved[8];
} ACEHeaderData;

ACE_HANDLE ACE_API ACEOpenArchive(ACEOpenArchiveData* data);
int ACE_API ACECloseArchive(ACE_HANDLE handle);
int ACE_API ACEReadHeader(ACE_HANDLE handle, ACEHeaderData* header);
/* destName: the file to write (ACE_EXTRACT; required, the member's own name
 * is never used as a path). For a folder member, the folder is created. */
int ACE_API ACEProcessFile(ACE_HANDLE handle, int operation, char* destName);
int ACE_API ACESetPassword(ACE_HANDLE handle, char* password);

typedef ACE_HANDLE(ACE_API* ACEOpenArchiveFn)(ACEOpenArchiveData*);
typedef int(ACE_API* ACECloseArchiveFn)(ACE_HANDLE);
typedef int(ACE_API* ACEReadHeaderFn)(ACE_HANDLE, ACEHeaderData*);
typedef int(ACE_API* ACEProcessFileFn)(ACE_HANDLE, int, char*);
typedef int(ACE_API* ACESetPasswordFn)(ACE_HANDLE, char*);

#ifdef __cplusplus
}
#define ACE_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ACE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

ACE_STATIC_ASSERT(offsetof(ACEHeaderData, FileName) == 260, "FileName at 260");
ACE_STATIC_ASSERT(offsetof(ACEHeaderData, UnpSize) == 528, "UnpSize at 528");
ACE_STATIC_ASSERT(offsetof(ACEHeaderData, FileTime) == 536, "FileTime at 536");
ACE_STATIC_ASSERT(offsetof(ACEHeaderData, FileAttr) == 548, "FileAttr at 548");
ACE_STATIC_ASSERT(sizeof(ACEHeaderData) == 592, "ACEHeaderData is 592 bytes");
#if defined(__i386__) || defined(_M_IX86)
ACE_STATIC_ASSERT(offsetof(ACEOpenArchiveData, OpenMode) == 4, "OpenMode at 4");
ACE_STATIC_ASSERT(offsetof(ACEOpenArchiveData, OpenResult) == 8, "OpenResult at 8");
ACE_STATIC_ASSERT(sizeof(ACEOpenArchiveData) == 100, "ACEOpenArchiveData is 100 bytes");
#elif defined(__x86_64__) || defined(_M_X64)
ACE_STATIC_ASSERT(offsetof(ACEOpenArchiveData, OpenMode) == 8, "OpenMode at 8");
ACE_STATIC_ASSERT(offsetof(ACEOpenArchiveData, OpenResult) == 12, "OpenResult at 12");
ACE_STATIC_ASSERT(offsetof(ACEOpenArchiveData, HostOS) == 20, "HostOS at 20");
ACE_STATIC_ASSERT(sizeof(ACEOpenArchiveData) == 104, "ACEOpenArchiveData is 104 bytes");
#endif
#undef ACE_STATIC_ASSERT

#endif
