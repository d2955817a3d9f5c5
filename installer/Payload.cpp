/*
 * Reads the installer's payload, a zip archive held in memory, through minizip with I/O hooks that
 * serve reads from the pointer and size given to Open; the bytes are not copied. Open wires the
 * hooks and opens the archive. Check reads the manifest member, parses one line per member into a
 * destination and flags, and rejects the archive if any name is unsafe, duplicated or unlisted.
 * Only a successful Check fills members_. ReadMember, Extract and ExtractToFile then locate
 * members by name, without regard to case, and read them.
 */
#include "installer/Payload.h"

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace vm32 {

const char kManifestName[] = "VM32.LST";
const char kHelpName[] = "VM.HLP";

namespace {

// ---------------------------------------------------------- memory I/O hooks
voidpf ZCALLBACK MemoryOpen(voidpf opaque, const char*, int mode)
{
    // Only read mode is served; any open that asks for writing fails, so the archive cannot be
    // altered through these hooks.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* memory = static_cast<Payload::Memory*>(opaque);
    memory->position = 0;
    return memory;
}

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* memory = static_cast<Payload::Memory*>(stream);
    // MemorySeek never lets position pass size, so this cannot underflow; a read at the end copies
    // nothing and returns 0.
    size_t left = memory->size - memory->position;
    size_t n = std::min<size_t>(size, left);
    std::memcpy(buffer, memory->data + memory->position, n);
    memory->position += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

long ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<long>(static_cast<Payload::Memory*>(stream)->position); }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, uLong offset, int origin)
{
    auto* memory = static_cast<Payload::Memory*>(stream);
    size_t base;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = memory->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = memory->size; break;
    default: return -1;
    }
    // Comparing against size - base instead of summing avoids overflow. For example, with size
    // 100, position 90, SEEK_CUR and offset 20, 20 > 10 fails and position is unchanged. A seek to
    // exactly size is allowed.
    if (offset > memory->size - base) return -1;
    memory->position = base + offset;
    return 0;
}

int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

bool EqualNoCase(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Only ASCII letters change, so the keys built from it do not depend on the locale.
std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// "com1.log" gives the stem "COM1", which is a device. "COM10" has five letters and is not. "NUL
// .txt" loses its trailing space and matches NUL.
bool IsDeviceName(const std::string& part)
{
    // the name before the first dot decides ("CON.txt" is the console too)
    std::string stem = Upper(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* name : fixed) {
        if (stem == name) return true;
    }
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
        stem[3] <= '9')
        return true;
    return false;
}

// Empty parts are kept: "a//b" gives "a", "", "b"; "\x" gives "", "x"; a trailing separator ends
// with "". IsSafeMemberName rejects on these empty parts.
std::vector<std::string> SplitParts(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

}  // namespace

// Archive names use '/', and the Windows paths built from them need '\'.
std::string Member::RelativePath() const
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool IsSafeMemberName(const std::string& name)
{
    if (name.empty() || name.size() >= MAX_PATH) return false;
    for (unsigned char c : name) {
        // ':' also excludes drive letters and stream names, so a member cannot name an absolute
        // path.
        if (c < 0x20 || c == 0x7F || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' ||
            c == '*')
            return false;
    }
    for (const std::string& part : SplitParts(name)) {
        // an empty part is a root, a UNC prefix, a doubled or a trailing separator
        if (part.empty() || part == "." || part == "..") return false;
        // Windows drops trailing dots and spaces from names, so "a." would land on "a".
        if (part.back() == '.' || part.back() == ' ') return false;
        if (IsDeviceName(part)) return false;
    }
    return true;
}

Payload::~Payload() { Close(); }

bool Payload::Open(const void* data, size_t size)
{
    // Closing first means a second Open releases the previous archive and forgets its members;
    // Check must run again.
    Close();
    if (!data || size == 0) return false;
    memory_ = Memory{static_cast<const unsigned char*>(data), size, 0};
    zlib_filefunc_def hooks{};
    hooks.zopen_file = MemoryOpen;
    hooks.zread_file = MemoryRead;
    hooks.zwrite_file = MemoryWrite;
    hooks.ztell_file = MemoryTell;
    hooks.zseek_file = MemorySeek;
    hooks.zclose_file = MemoryClose;
    hooks.zerror_file = MemoryError;
    hooks.opaque = &memory_;
    // The name is only passed to MemoryOpen, which ignores it; all hooks work on memory_ through
    // opaque.
    zip_ = unzOpen2("payload", &hooks);
    return zip_ != nullptr;
}

void Payload::Close()
{
    if (zip_) unzClose(static_cast<unzFile>(zip_));
    zip_ = nullptr;
    members_.clear();
}

bool Payload::HasMciMembers() const
{
    return std::any_of(members_.begin(), members_.end(), [](const Member& m) { return m.mciOnly; });
}

bool Payload::HasMember(const std::string& name)
{
    // In minizip, case sensitivity 2 means the lookup ignores case.
    return zip_ && unzLocateFile(static_cast<unzFile>(zip_), name.c_str(), 2) == UNZ_OK;
}

bool Payload::ReadMember(const std::string& name, std::string* text, DWORD* error)
{
    unzFile zip = static_cast<unzFile>(zip_);
    *error = ERROR_FILE_NOT_FOUND;
    if (!zip || unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) return false;
    unz_file_info info;
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    *error = ERROR_CRC;
    // Text members above 1 MiB are refused rather than loaded whole.
    if (info.uncompressed_size > (1u << 20)) return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    text->assign(info.uncompressed_size, '\0');
    int n = info.uncompressed_size ? unzReadCurrentFile(zip, &(*text)[0], info.uncompressed_size) : 0;
    bool ok = n == static_cast<int>(info.uncompressed_size);
    // minizip reports a CRC mismatch when the member is closed, so the close result decides
    // success too.
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    return ok;
}

bool Payload::Check(std::string* bad)
{
    members_.clear();
    unzFile zip = static_cast<unzFile>(zip_);
    *bad = kManifestName;
    std::string manifest;
    DWORD error;
    if (!zip || !ReadMember(kManifestName, &manifest, &error)) return false;

    // the manifest: one member a line
    std::vector<Member> members;
    size_t start = 0;
    while (start < manifest.size()) {
        size_t end = manifest.find('\n', start);
        if (end == std::string::npos) end = manifest.size();
        std::string line = manifest.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t bar1 = line.find('|');
        // A line reads destination|flags|name, such as "install|MCI,GROUP|Songs/a.mid". A line
        // with fewer than two bars fails. Further bars stay in the name, and the name check then
        // rejects them.
        size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) return false;
        Member m;
        m.name = line.substr(bar2 + 1);
        std::string destination = line.substr(0, bar1);
        // Wrapping the flags in commas makes each search match a whole token: "GROUP,MCI" becomes
        // ",GROUP,MCI,", so ",MCI," is found but would not be found in ",MCIX,".
        std::string flags = "," + line.substr(bar1 + 1, bar2 - bar1 - 1) + ",";
        if (destination == "install") {
            m.destination = Destination::Install;
        } else if (destination == "system") {
            m.destination = Destination::System;
        } else if (destination == "windows") {
            m.destination = Destination::Windows;
        } else {
            *bad = m.name;
            return false;
        }
        m.mciOnly = flags.find(",MCI,") != std::string::npos;
        m.group = flags.find(",GROUP,") != std::string::npos;
        m.ifMissing = flags.find(",IF_MISSING,") != std::string::npos;
        *bad = m.name;
        if (!IsSafeMemberName(m.name)) return false;
        // the system and Windows folders take plain names only
        if (m.destination != Destination::Install && m.name.find_first_of("/\\") != std::string::npos) return false;
        members.push_back(m);
    }

    // every member of the archive: a safe name, unique without regard to
    // case, and one the manifest gives a destination
    std::set<std::string> seen;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        *bad = name;
        // The name must fit the 1024-byte buffer and contain no NUL, or its checks would see a
        // shortened name.
        if (info.size_filename >= sizeof(name) || std::strlen(name) != info.size_filename) return false;
        if (!IsSafeMemberName(name)) return false;
        // Keys fold case and separators, so "A\b" and "a/B" count as the same member.
        std::string key = Upper(name);
        std::replace(key.begin(), key.end(), '\\', '/');
        if (!seen.insert(key).second) return false;
        // The manifest and the help file are exempt from needing a manifest entry, but they still
        // take part in the duplicate check.
        if (EqualNoCase(name, kManifestName) || EqualNoCase(name, kHelpName)) continue;
        bool known = std::any_of(members.begin(), members.end(), [&](const Member& m) {
            return Upper(m.name) == key || Upper(m.RelativePath()) == Upper(std::string(name));
        });
        if (!known) return false;
    }
    // the manifest names each member once, and as the archive spells it
    std::set<std::string> listed;
    for (const Member& m : members) {
        *bad = m.name;
        std::string key = Upper(m.name);
        std::replace(key.begin(), key.end(), '\\', '/');
        if (!listed.insert(key).second) return false;
    }
    bad->clear();
    // members_ is replaced only here, after every check has passed; any failure leaves it empty.
    members_ = members;
    return true;
}

bool Payload::Extract(const std::string& name, HANDLE out, DWORD* error)
{
    unzFile zip = static_cast<unzFile>(zip_);
    *error = ERROR_FILE_NOT_FOUND;
    if (!zip || unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) return false;
    unz_file_info info;
    *error = ERROR_CRC;
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    // The buffer is static, so every call on every Payload shares it.
    static char buffer[1 << 16];
    unsigned long total = 0;
    bool ok = true;
    for (;;) {
        int n = unzReadCurrentFile(zip, buffer, sizeof(buffer));
        if (n < 0) {
            *error = ERROR_CRC;
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<unsigned long>(n);
        // More bytes than the declared size counts as corruption.
        if (total > info.uncompressed_size) {
            *error = ERROR_CRC;
            ok = false;
            break;
        }
        DWORD written = 0;
        if (!WriteFile(out, buffer, static_cast<DWORD>(n), &written, nullptr) || written != static_cast<DWORD>(n)) {
            *error = GetLastError();
            // A short write can leave no error code, so it is reported as a full disk.
            if (*error == ERROR_SUCCESS) *error = ERROR_DISK_FULL;
            ok = false;
            break;
        }
    }
    int closed = unzCloseCurrentFile(zip);
    // The size check and the close result apply only when the loop succeeded, so an earlier write
    // error is not overwritten.
    if (ok && (closed != UNZ_OK || total != info.uncompressed_size)) {
        *error = ERROR_CRC;
        ok = false;
    }
    return ok;
}

bool Payload::ExtractToFile(const std::string& name, const std::string& path, DWORD* error)
{
    // CREATE_ALWAYS truncates an existing file, and a share mode of 0 keeps others from opening it
    // during the write.
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    bool ok = Extract(name, out, error);
    // A failed close is reported only if the extraction succeeded, so the first error is kept.
    if (!CloseHandle(out) && ok) {
        *error = GetLastError();
        ok = false;
    }
    // A failed extraction deletes the file, so no partial copy remains at the path.
    if (!ok) DeleteFileA(path.c_str());
    return ok;
}

}  // namespace vm32
