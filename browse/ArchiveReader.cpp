#include "browse/ArchiveReader.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include <unzip.h>
#include <unrar/dll.hpp>

#include "unace/UnAce.h"

// The UnRAR open record as 32-bit callers lay it out.
#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(RAROpenArchiveData) == 28, "RAR open record: 28 bytes");
static_assert(offsetof(RAROpenArchiveData, OpenMode) == 4, "RAR open record: open mode at 4");
static_assert(offsetof(RAROpenArchiveData, CmtBuf) == 12, "RAR open record: comment buffer at 12");
#endif

namespace {

// ---------------------------------------------------------------- UNACE.DLL
// Its records and function types come from its header, unace/UnAce.h.
constexpr int kAceOpenList = ACE_OM_LIST;
constexpr int kAceOpenExtract = ACE_OM_EXTRACT;
constexpr int kAceSkip = ACE_SKIP;
constexpr int kAceExtract = ACE_EXTRACT;
using AceOpenRecord = ACEOpenArchiveData;
using AceHeaderRecord = ACEHeaderData;

struct AceFunctions {
    ACEOpenArchiveFn OpenArchive = nullptr;
    ACECloseArchiveFn CloseArchive = nullptr;
    ACEReadHeaderFn ReadHeader = nullptr;
    ACEProcessFileFn ProcessFile = nullptr;
    ACESetPasswordFn SetPassword = nullptr;  // looked up, never called
};

AceFunctions g_ace;
bool g_aceBound = false;

AceFunctions& AceLibrary() { return g_ace; }

template <typename F>
bool Resolve(HMODULE module, const char* name, F* function)
{
    *function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *function != nullptr;
}

// Loads UNACE.DLL once per process; it stays loaded until the process ends.
bool BindAceLibrary()
{
    if (g_aceBound) return true;
    HMODULE module = LoadLibraryA("UNACE.DLL");
    if (module == nullptr) return false;
    AceFunctions functions;
    if (!Resolve(module, "ACEOpenArchive", &functions.OpenArchive) ||
        !Resolve(module, "ACECloseArchive", &functions.CloseArchive) ||
        !Resolve(module, "ACEReadHeader", &functions.ReadHeader) ||
        !Resolve(module, "ACEProcessFile", &functions.ProcessFile) ||
        !Resolve(module, "ACESetPassword", &functions.SetPassword)) {
        FreeLibrary(module);
        return false;
    }
    g_ace = functions;
    g_aceBound = true;
    return true;
}

// ------------------------------------------------------------------ helpers

constexpr DWORD kDirectoryBit = FILE_ATTRIBUTE_DIRECTORY;  // 0x10
constexpr unsigned kRarHostUnix = 3;
constexpr unsigned kZipHostUnix = 3;
// Member names are read into buffers this long; longer names can never fit
// an entry record and are passed over.
constexpr size_t kNameBuffer = 1024;

void CopyCut(char* destination, const char* source, size_t size)
{
    size_t length = std::strlen(source);
    if (length >= size) length = size - 1;
    std::memmove(destination, source, length);
    destination[length] = '\0';
}

void SlashesToBackslashes(char* text)
{
    for (; *text; ++text) {
        if (*text == '/') *text = '\\';
    }
}

// The extension of a path's last component, from its last '.', or "".
const char* ExtensionOf(const char* begin, const char* end)
{
    for (const char* p = end; p > begin;) {
        --p;
        if (*p == '\\' || *p == '/' || *p == ':') break;
        if (*p == '.') return p;
    }
    return end;
}

ArchiveKind KindOfExtension(const char* extension, size_t length)
{
    if (length != 4) return ArchiveKind::None;
    char lower[5] = {};
    for (size_t i = 0; i < 4; ++i) {
        char c = extension[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (std::strcmp(lower, ".zip") == 0) return ArchiveKind::Zip;
    if (std::strcmp(lower, ".rar") == 0 || std::strcmp(lower, ".rsn") == 0) return ArchiveKind::Rar;
    if (std::strcmp(lower, ".ace") == 0) return ArchiveKind::Ace;
    return ArchiveKind::None;
}

// A member path that cannot be addressed as a folder path inside the archive
// (absolute, with a drive, or with "." or ".." components) is passed over:
// such names come only from broken or hostile archives.
bool IsAddressable(const char* name)
{
    if (name[0] == '\0' || name[0] == '\\') return false;
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == ':') return false;
        if (*p == '\\' || *p == '\0') {
            size_t length = static_cast<size_t>(p - component);
            bool last = *p == '\0';
            // an empty component is only allowed as the trailing '\' of a folder record
            if (length == 0 && !last && p != name) {
                if (p[1] != '\0') return false;
            }
            if ((length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
                return false;
            if (last) break;
            component = p + 1;
        }
    }
    return true;
}

// DOS attribute bits for a member whose attribute word is a Unix mode.
DWORD AttributesFromUnixMode(DWORD mode, bool directory)
{
    if (directory || (mode & 0170000) == 0040000) return kDirectoryBit;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    if ((mode & 0200) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

}  // namespace

struct ArchiveReader::Member {
    char name[kNameBuffer];
    DWORD attributes;
    DWORD dosTime;
    std::uint64_t size;
    bool directory;
    bool usable;  // a plain member whose name fits and can be addressed
};

ArchiveKind ArchiveKindOfPath(const char* path)
{
    if (path == nullptr) return ArchiveKind::None;
    const char* end = path + std::strlen(path);
    const char* extension = ExtensionOf(path, end);
    return KindOfExtension(extension, static_cast<size_t>(end - extension));
}

bool SplitArchivePath(const char* path, char* archivePath, char* insidePath)
{
    if (path == nullptr) return false;
    const char* p = path;
    while (*p) {
        if (*p == '\\') {
            ++p;
            continue;
        }
        const char* start = p;
        while (*p && *p != '\\') ++p;
        const char* extension = start;
        for (const char* q = p; q > start;) {
            --q;
            if (*q == '.') {
                extension = q;
                break;
            }
        }
        if (*extension == '.' && KindOfExtension(extension, static_cast<size_t>(p - extension)) != ArchiveKind::None) {
            if (archivePath) {
                size_t length = static_cast<size_t>(p - path);
                if (length >= MAX_PATH) length = MAX_PATH - 1;
                std::memcpy(archivePath, path, length);
                archivePath[length] = '\0';
            }
            if (insidePath) CopyCut(insidePath, *p ? p : "\\", MAX_PATH);
            return true;
        }
    }
    return false;
}

ArchiveReader::ArchiveReader()
{
    if (!BindAceLibrary()) {
        MessageBoxA(nullptr, "A required .DLL file, UNACE.DLL, was not found.", "Error Starting Program",
                    MB_OK | MB_ICONWARNING);
        ExitProcess(0);
    }
}

ArchiveReader::~ArchiveReader()
{
    // A reader left open would keep the archive file locked.
    if (open_) CloseArchive();
}

bool ArchiveReader::OpenLibraryHandle()
{
    switch (kind_) {
    case ArchiveKind::Ace: {
        AceOpenRecord record;
        std::memset(&record, 0, sizeof(record));
        record.ArcName = archivePath_;
        record.OpenMode = ListingMode ? kAceOpenList : kAceOpenExtract;
        handle_ = AceLibrary().OpenArchive(&record);
        if (record.OpenResult != 0) {
            if (handle_) AceLibrary().CloseArchive(handle_);
            handle_ = nullptr;
            return false;
        }
        return handle_ != nullptr;
    }
    case ArchiveKind::Rar: {
        RAROpenArchiveData record;
        std::memset(&record, 0, sizeof(record));
        record.ArcName = archivePath_;
        record.OpenMode = ListingMode ? RAR_OM_LIST : RAR_OM_EXTRACT;
        handle_ = RAROpenArchive(&record);
        return handle_ != nullptr;
    }
    case ArchiveKind::Zip:
        zipHandle_ = unzOpen(archivePath_);
        zipHasCurrent_ = 1;
        return zipHandle_ != nullptr;
    default:
        return false;
    }
}

int ArchiveReader::CloseLibraryHandle()
{
    int result = -1;
    switch (kind_) {
    case ArchiveKind::Ace:
        if (handle_) result = AceLibrary().CloseArchive(handle_);
        handle_ = nullptr;
        break;
    case ArchiveKind::Rar:
        if (handle_) result = RARCloseArchive(handle_);
        handle_ = nullptr;
        break;
    case ArchiveKind::Zip:
        if (zipHandle_) result = unzClose(zipHandle_);
        zipHandle_ = nullptr;
        zipHasCurrent_ = 0;
        break;
    default:
        break;
    }
    return result;
}

bool ArchiveReader::OpenArchive(const char* path, int listing)
{
    if (open_) CloseArchive();
    open_ = 0;
    char copy[MAX_PATH];
    CopyCut(copy, path ? path : "", sizeof(copy));
    std::memcpy(archivePath_, copy, sizeof(copy));
    std::strcpy(currentFolder_, "\\");
    ListingMode = listing ? 1 : 0;
    FolderTable.clear();
    folderReadIndex_ = 0;
    last_ = Last::Nothing;

    kind_ = ArchiveKindOfPath(archivePath_);
    if (kind_ == ArchiveKind::None) return false;
    if (!OpenLibraryHandle()) {
        CloseLibraryHandle();
        return false;
    }
    open_ = 1;
    if (ListingMode) open_ = ScanFolders() ? 1 : 0;
    return open_ != 0;
}

bool ArchiveReader::SetFolder(const char* folder)
{
    CopyCut(currentFolder_, folder ? folder : "\\", sizeof(currentFolder_));
    return true;
}

// Reads the current member's header without moving past it (ZIP) or as the
// library's next header (RAR, ACE).
bool ArchiveReader::ReadRawMember(Member* member)
{
    std::memset(member, 0, sizeof(*member));
    bool unixHost = false;
    switch (kind_) {
    case ArchiveKind::Rar: {
        RARHeaderDataEx header;
        std::memset(&header, 0, sizeof(header));
        if (RARReadHeaderEx(handle_, &header) != ERAR_SUCCESS) return false;
        header.FileName[sizeof(header.FileName) - 1] = '\0';
        if (std::strlen(header.FileName) >= sizeof(member->name)) return false;
        std::strcpy(member->name, header.FileName);
        member->attributes = header.FileAttr;
        member->dosTime = header.FileTime;
        member->size = (static_cast<std::uint64_t>(header.UnpSizeHigh) << 32) | header.UnpSize;
        unixHost = header.HostOS == kRarHostUnix;
        member->directory = (header.Flags & RHDF_DIRECTORY) != 0;
        // links are no songs; extracting one would make a link, not a file
        member->usable = header.RedirType == 0;
        break;
    }
    case ArchiveKind::Ace: {
        AceHeaderRecord header;
        std::memset(&header, 0, sizeof(header));
        if (AceLibrary().ReadHeader(handle_, &header) != 0) return false;
        header.FileName[sizeof(header.FileName) - 1] = '\0';
        std::strcpy(member->name, header.FileName);
        member->attributes = header.FileAttr;
        member->dosTime = header.FileTime;
        member->size = (static_cast<std::uint64_t>(header.UnpSizeHigh) << 32) | header.UnpSize;
        member->usable = true;
        break;
    }
    case ArchiveKind::Zip: {
        unz_file_info info;
        std::memset(&info, 0, sizeof(info));
        if (unzGetCurrentFileInfo(zipHandle_, &info, member->name, kNameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        // minizip leaves a name that fills the buffer unterminated
        if (info.size_filename >= kNameBuffer - 1) {
            member->name[kNameBuffer - 1] = '\0';
            member->usable = false;
        } else {
            member->name[info.size_filename] = '\0';
            member->usable = true;
        }
        member->dosTime = static_cast<DWORD>(info.dosDate);
        member->size = info.uncompressed_size;
        // The low byte of the external attributes holds the DOS bits; the
        // high word of a Unix-made member holds its mode.
        member->attributes = static_cast<DWORD>(info.external_fa & 0xFF);
        size_t length = std::strlen(member->name);
        member->directory = (length > 0 && (member->name[length - 1] == '/' || member->name[length - 1] == '\\')) ||
                            (info.version >> 8 == kZipHostUnix && ((info.external_fa >> 16) & 0170000) == 0040000);
        break;
    }
    default:
        return false;
    }
    if (unixHost) member->attributes = AttributesFromUnixMode(member->attributes, member->directory);
    if (member->attributes & kDirectoryBit) member->directory = true;
    if (member->directory) member->attributes |= kDirectoryBit;
    SlashesToBackslashes(member->name);
    if (std::strlen(member->name) >= MAX_PATH || !IsAddressable(member->name)) member->usable = false;
    return true;
}

bool ArchiveReader::MoveToNextMember()
{
    switch (kind_) {
    case ArchiveKind::Rar:
        return RARProcessFile(handle_, RAR_SKIP, nullptr, nullptr) == ERAR_SUCCESS;
    case ArchiveKind::Ace:
        return AceLibrary().ProcessFile(handle_, kAceSkip, nullptr) == 0;
    case ArchiveKind::Zip:
        zipHasCurrent_ = unzGoToNextFile(zipHandle_) == UNZ_OK ? 1 : 0;
        return zipHasCurrent_ != 0;
    default:
        return false;
    }
}

bool ArchiveReader::ScanFolders()
{
    FolderTable.clear();
    folderReadIndex_ = 0;
    if (!open_) return false;
    // folder names seen so far, in upper case (archives may hold many folders)
    std::unordered_set<std::string> known;
    Member member;
    bool more = true;
    while (more && ReadRawMember(&member)) {
        if (member.usable || member.directory) {
            char* cut = std::strrchr(member.name, '\\');
            if (cut && cut != member.name && IsAddressable(member.name) && std::strlen(member.name) < MAX_PATH) {
                *cut = '\0';
                std::string key = member.name;
                CharUpperBuffA(&key[0], static_cast<DWORD>(key.size()));
                if (known.insert(key).second) {
                    WIN32_FIND_DATAA record;
                    std::memset(&record, 0, sizeof(record));
                    record.dwFileAttributes = kDirectoryBit;
                    DosDateTimeToFileTime(HIWORD(member.dosTime), LOWORD(member.dosTime), &record.ftLastWriteTime);
                    record.nFileSizeLow = static_cast<DWORD>(member.size);
                    CopyCut(record.cFileName, member.name, sizeof(record.cFileName));
                    FolderTable.push_back(record);
                }
            }
        }
        more = MoveToNextMember();
    }

    // back to the first member
    bool reopened;
    if (kind_ == ArchiveKind::Zip) {
        reopened = unzGoToFirstFile(zipHandle_) == UNZ_OK;
        zipHasCurrent_ = 1;
    } else {
        CloseLibraryHandle();
        reopened = OpenLibraryHandle();
    }
    folderReadIndex_ = 0;
    last_ = Last::Nothing;
    if (!reopened) {
        CloseLibraryHandle();
        open_ = 0;
    }
    return open_ != 0;
}

// The next real member worth delivering: folder records, links and names
// that cannot be addressed are passed over.
bool ArchiveReader::ReadMember(Member* member)
{
    if (!open_ || (kind_ == ArchiveKind::Zip && !zipHasCurrent_)) return false;
    for (;;) {
        if (!ReadRawMember(member)) {
            if (kind_ == ArchiveKind::Zip) zipHasCurrent_ = 0;
            return false;
        }
        if (!member->directory && member->usable) return true;
        if (!MoveToNextMember()) return false;
    }
}

void ArchiveReader::FillEntry(const Member& member, WIN32_FIND_DATAA* entry) const
{
    entry->dwFileAttributes = member.attributes;
    DosDateTimeToFileTime(HIWORD(member.dosTime), LOWORD(member.dosTime), &entry->ftLastWriteTime);
    entry->nFileSizeLow = static_cast<DWORD>(member.size);
    entry->nFileSizeHigh = 0;
    CopyCut(entry->cFileName, member.name, sizeof(entry->cFileName));
}

bool ArchiveReader::NextEntry(int flat, WIN32_FIND_DATAA* entry)
{
    if (entry == nullptr) return false;
    char folder[MAX_PATH + 1];
    std::strcpy(folder, currentFolder_);
    size_t folderLength = std::strlen(folder);
    if (folderLength == 0 || folder[folderLength - 1] != '\\') std::strcat(folder, "\\");

    for (;;) {
        std::memset(entry, 0, sizeof(*entry));
        if (!open_ || (kind_ == ArchiveKind::Zip && !zipHasCurrent_)) return false;
        if (folderReadIndex_ < FolderTable.size()) {
            *entry = FolderTable[folderReadIndex_++];
            last_ = Last::Table;
            lastSize_ = 0;
        } else {
            Member member;
            if (!ReadMember(&member)) {
                last_ = Last::Nothing;
                return false;
            }
            FillEntry(member, entry);
            last_ = Last::Member;
            lastSize_ = member.size;
        }

        if (flat) {
            size_t archiveLength = std::strlen(archivePath_);
            size_t nameLength = std::strlen(entry->cFileName);
            if (archiveLength + 1 + nameLength < MAX_PATH) {
                std::memmove(entry->cFileName + archiveLength + 1, entry->cFileName, nameLength + 1);
                std::memcpy(entry->cFileName, archivePath_, archiveLength);
                entry->cFileName[archiveLength] = '\\';
                return true;
            }
            // the full name does not fit the record: a cut name could stand for another member
        } else {
            char path[MAX_PATH + 1];
            path[0] = '\\';
            std::strcpy(path + 1, entry->cFileName);
            char* name = std::strrchr(path, '\\') + 1;
            char saved = *name;
            *name = '\0';
            bool here = lstrcmpiA(path, folder) == 0;
            *name = saved;
            if (here) {
                std::memmove(entry->cFileName, name, std::strlen(name) + 1);
                return true;
            }
        }
        SkipEntry();
    }
}

bool ArchiveReader::SkipEntry()
{
    if (!open_) return false;
    Last last = last_;
    last_ = Last::Nothing;
    if (last == Last::Table) return true;  // made up: the archive position stays
    if (last != Last::Member) return false;
    return MoveToNextMember();
}

bool ArchiveReader::ExtractEntry(const char* destination)
{
    if (!open_ || last_ != Last::Member || destination == nullptr) return false;
    if (lastSize_ > kMaxExtractSize) return false;
    // a cut destination would name some other file
    if (std::strlen(destination) >= MAX_PATH) return false;
    char target[MAX_PATH];
    CopyCut(target, destination, sizeof(target));

    if (kind_ == ArchiveKind::Rar || kind_ == ArchiveKind::Ace) {
        last_ = Last::Nothing;  // the library moves past the member
        int result = kind_ == ArchiveKind::Rar ? RARProcessFile(handle_, RAR_EXTRACT, nullptr, target)
                                               : AceLibrary().ProcessFile(handle_, kAceExtract, target);
        SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
        return result == 0;
    }
    if (kind_ != ArchiveKind::Zip || !zipHasCurrent_) return false;

    unz_file_info info;
    std::memset(&info, 0, sizeof(info));
    if (unzGetCurrentFileInfo(zipHandle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.uncompressed_size > kMaxExtractSize) return false;
    unsigned size = static_cast<unsigned>(info.uncompressed_size);
    char* buffer = static_cast<char*>(std::malloc(size ? size : 1));
    if (buffer == nullptr) return false;
    if (unzOpenCurrentFile(zipHandle_) != UNZ_OK) {
        std::free(buffer);
        return false;
    }
    int read = size ? unzReadCurrentFile(zipHandle_, buffer, size) : 0;
    // the CRC is checked when the member is closed after its last byte
    int closed = unzCloseCurrentFile(zipHandle_);
    if (read < 0 || static_cast<unsigned>(read) != size || closed != UNZ_OK) {
        std::free(buffer);
        return false;
    }
    HANDLE file = CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::free(buffer);
        return false;
    }
    DWORD written = 0;
    BOOL ok = size == 0 || WriteFile(file, buffer, size, &written, nullptr);
    ok = CloseHandle(file) && ok && written == size;
    std::free(buffer);
    return ok != FALSE;
}

bool ArchiveReader::CloseArchive()
{
    bool wasOpen = open_ != 0;
    open_ = 0;
    last_ = Last::Nothing;
    if (!wasOpen) return false;
    return CloseLibraryHandle() == 0;
}

bool ArchiveReader::Rewind()
{
    if (!open_ || !CloseArchive()) return false;
    char folder[MAX_PATH];
    std::strcpy(folder, currentFolder_);
    char path[MAX_PATH];
    std::strcpy(path, archivePath_);
    bool opened = OpenArchive(path, ListingMode);
    std::strcpy(currentFolder_, folder);
    return opened;
}

bool ArchiveReader::ExtractByName(const char* name, const char* destination)
{
    if (name == nullptr || !open_ || !Rewind()) return false;
    WIN32_FIND_DATAA entry;
    while (NextEntry(0, &entry)) {
        if (lstrcmpiA(entry.cFileName, name) == 0 && ExtractEntry(destination)) return true;
        SkipEntry();
    }
    return false;
}
