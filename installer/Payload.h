// The installer's payload: a ZIP archive held in memory (the program's
// "ZIP_DATA" resource), read through minizip with I/O hooks of our own, and
// its manifest "VM32.LST", which gives every member its destination and flags.
//
// Manifest lines: "<destination>|<flags>|<member name>", destination one of
// "install" (the installation folder; the member's folders are subfolders of
// it), "system" or "windows"; flags a comma-separated list of MCI (installed
// only with the MCI driver), GROUP (program-group shortcut), IF_MISSING
// (installed only where the system lacks a library of that name) and STRIP.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vm32 {

enum class Destination { Install, System, Windows };

struct Member {
    std::string name;  // as the archive spells it, '/' between folders
    Destination destination = Destination::Install;
    bool mciOnly = false;
    bool group = false;
    bool ifMissing = false;

    // The member's path below its destination folder, with backslashes.
    std::string RelativePath() const;
};

extern const char kManifestName[];  // "VM32.LST"
extern const char kHelpName[];      // "VM.HLP"

// True when a member name may be written below a folder: relative, without
// "." or ".." parts, drive, root, UNC, ':' or control characters, no part a
// device name or ending in a dot or blank, and no characters Windows forbids.
bool IsSafeMemberName(const std::string& name);

class Payload
{
public:
    Payload() = default;
    ~Payload();
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;

    // Opens the archive in data[0..size) (kept alive by the caller).
    bool Open(const void* data, size_t size);
    void Close();
    bool IsOpen() const { return zip_ != nullptr; }

    // Reads the manifest and checks every name of the archive and of the
    // manifest. False with *bad naming the first offender (the manifest's own
    // name when it is missing or unreadable).
    bool Check(std::string* bad);
    const std::vector<Member>& Members() const { return members_; }
    bool HasMciMembers() const;

    // Whether the archive holds a member of that name (case ignored).
    bool HasMember(const std::string& name);

    // Streams the member into the file; its size and CRC must match the
    // archive's records. On failure *error is a system error code.
    bool Extract(const std::string& name, HANDLE out, DWORD* error);
    bool ExtractToFile(const std::string& name, const std::string& path, DWORD* error);

    struct Memory {
        const unsigned char* data;
        size_t size;
        size_t position;
    };

private:
    bool ReadMember(const std::string& name, std::string* text, DWORD* error);

    void* zip_ = nullptr;
    Memory memory_{};
    std::vector<Member> members_;
};

}  // namespace vm32
