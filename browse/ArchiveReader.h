// Archive access: lists the members of ZIP, RAR (also ".rsn") and ACE
// archives as if they were files in folders, and copies one member out to an
// ordinary file. ZIP goes through minizip (ZLIB.DLL), RAR through the UnRAR
// library (UNRAR.DLL), ACE through UNACE.DLL, bound at run time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

enum class ArchiveKind : int {
    None = 0,
    Rar = 3,
    Zip = 4,
    Ace = 5,
};

// The archive kind that a file name's extension names (".zip", ".rar",
// ".rsn", ".ace", any letter case); None for every other name.
ArchiveKind ArchiveKindOfPath(const char* path);

// Splits a path that runs into an archive, such as
// D:\Music\Pack.rsn\Disc 1\Song.spc, into the archive file (D:\Music\Pack.rsn)
// and the path inside it (\Disc 1\Song.spc, or "\" for the archive's root).
// Either output (MAX_PATH bytes) may be null. False, with the outputs left
// untouched, when no component of the path names an archive.
bool SplitArchivePath(const char* path, char* archivePath, char* insidePath);

// One open archive. A reader lists either one folder at a time (folder mode,
// normally on a reader opened in listing mode) or every member with its full
// path (flat mode), and extracts the member it last delivered.
class ArchiveReader {
public:
    // Members larger than this are never extracted: songs are small, and a
    // member claiming gigabytes is hostile or broken.
    static constexpr std::uint64_t kMaxExtractSize = 64u * 1024u * 1024u;

    // Binds UNACE.DLL on the first construction in the process; without it
    // the program cannot run and ends after telling the user.
    ArchiveReader();
    virtual ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens the archive of the kind its extension names; the current folder
    // becomes "\". listing 1 builds the folder table (browsing), 0 opens the
    // archive for extraction.
    bool OpenArchive(const char* path, int listing);
    // The folder inside the archive ("\" is the root) whose entries folder
    // mode delivers; with or without a trailing '\'. Always true.
    bool SetFolder(const char* folder);
    // The next entry: flat 1 = every member, named archive path + '\' +
    // member path; flat 0 = entries directly in the current folder, named by
    // their last component. False when none is left.
    bool NextEntry(int flat, WIN32_FIND_DATAA* entry);
    // Moves past the entry NextEntry last delivered.
    bool SkipEntry();
    // Writes the member NextEntry last delivered to destination (replacing a
    // file of that name). Only on readers opened with listing 0.
    bool ExtractEntry(const char* destination);
    bool CloseArchive();
    // Starts the enumeration again at the first member, keeping the folder.
    bool Rewind();
    // Rewinds and extracts the entry of the current folder whose name equals
    // name (any letter case).
    bool ExtractByName(const char* name, const char* destination);
    // Builds the folder table: one made-up folder entry per distinct folder
    // that directly holds a member, in the order members reveal them.
    bool ScanFolders();

    bool IsOpen() const { return open_ != 0; }
    ArchiveKind Kind() const { return kind_; }

    int ListingMode = 0;

private:
    struct Member;
    enum class Last { Nothing, Table, Member };

    bool ReadMember(Member* member);
    bool ReadRawMember(Member* member);
    bool MoveToNextMember();
    bool OpenLibraryHandle();
    int CloseLibraryHandle();
    void FillEntry(const Member& member, WIN32_FIND_DATAA* entry) const;

    char currentFolder_[MAX_PATH] = "\\";
    char archivePath_[MAX_PATH] = "";
    void* handle_ = nullptr;     // RAR or ACE
    void* zipHandle_ = nullptr;  // minizip
    int zipHasCurrent_ = 0;
    int open_ = 0;
    ArchiveKind kind_ = ArchiveKind::None;
    unsigned folderReadIndex_ = 0;

public:
    std::vector<WIN32_FIND_DATAA> FolderTable;

private:
    Last last_ = Last::Nothing;
    std::uint64_t lastSize_ = 0;  // unpacked size of the member last delivered
};
