// Id666.h - ID666 song tags of SPC files: reading (text and binary header
// formats, the extended "xid6" area) and writing them back atomically.
//
// The tag lives in two places of an SPC file (layout in SpcFile.h):
//
//   Header tag, 0x2E-0xFF, present unless the byte at 0x23 is 27. Two formats:
//     field            text format            binary format
//     title            0x2E 32                0x2E 32
//     game             0x4E 32                0x4E 32
//     dumper           0x6E 16                0x6E 16
//     comment          0x7E 32                0x7E 32
//     date             0x9E 11 "MM/DD/YYYY"   0x9E 4: day, month, year (16-bit LE)
//     length (s)       0xA9 3 decimal digits  0xA9 3 (24-bit LE)
//     fade (ms)        0xAC 5 decimal digits  0xAC 4 (32-bit LE)
//     artist           0xB1 32                0xB0 32
//     muted voices     0xD1 1                 0xD0 1
//     emulator         0xD2 1 ('0'+code)      0xD1 1
//   Texts are 8-bit, NUL-padded, and may fill their field without a NUL.
//
//   Extended tag at 0x10200: "xid6", 32-bit chunk size, then items of a
//   4-byte header (id, type, 16-bit value or length) and, for types other
//   than 0, that many data bytes padded with zeros to a multiple of 4. Types:
//   0 = value in the header, 1 = NUL-terminated string, 4 = 32-bit integer.
//   Items read: 01 title, 02 game, 03 artist, 04 dumper, 05 date (integer,
//   0xYYYYMMDD like the binary header, or decimal yyyymmdd), 06 emulator,
//   07 comment, 10 soundtrack title, 11 disc, 12 track, 13 publisher,
//   14 year, 30 intro, 31 loop, 32 end, 33 fade (lengths in 1/64000 s ticks),
//   34 muted voices. Every other item (loop count, amplification, unknown
//   ids) is kept as it is when the tag is written back.
//
// Which header format a file uses is not recorded in the file; DetectTagFormat
// decides it as follows:
//   1. Text when the length field (0xA9, 3 bytes) and the fade field (0xAC,
//      5 bytes) each read as optional spaces, decimal digits, optional
//      spaces and then only NULs, and the date field (0x9E, 11 bytes) holds
//      only printable ASCII characters and NULs.
//   2. Binary otherwise.
//   The text fade field's last byte (0xB0) is the binary artist's first
//   character, so a binary tag with an artist is not taken for text even
//   when its fade is 0; a valid binary date has a month byte 1-12, never a
//   printable character. A binary tag without date and artist whose length
//   and fade bytes happen to look like digits (a length of 48-57 s, say)
//   would read as text: when the writer produces such a tag it sets the
//   first of the binary format's unused bytes (0xA2, inside the text date
//   field) to 0x01, which keeps it binary.
//
// How the record ID666TAG is filled:
//   - Texts: the header text, replaced by the xid6 string of the same field
//     when that one is longer (the header fields are short; xid6 holds the
//     full text). Publisher and soundtrack title come from xid6 only.
//     Texts are cut to 255 characters.
//   - szDate: the header date as text ("MM/DD/YYYY" for a binary tag;
//     the text as stored for a text tag); an xid6 date, formatted
//     "MM/DD/YYYY", replaces it when longer.
//   - uSong_ms: xid6 intro length (ticks / 64) when present, else the header
//     length in seconds × 1000. It is the play length before the fade; the
//     record has no loop count, so a song whose xid6 asks for loops keeps
//     them in its items and the player plays the intro length it is given. uFade_ms: xid6 fade when present, else the
//     header fade. uLoop_ms, uEnd_ms: xid6 loop and end lengths, else 0 (the
//     end length may be negative: it is stored as a signed value cast to
//     32 bits).
//   - bMute, bEmulator: xid6 item when present, else the header byte.
//   - bDisc, wYear: xid6 items. wTrack: the xid6 track value as stored
//     (track number × 256 + an optional ASCII suffix character).
//
// Writing back (BuildTaggedSpc) changes only what differs between the new
// record and the record the file gives today, so a field nobody edited keeps
// its exact bytes (including values the record cannot express exactly). A
// changed field is written into the header when it fits there without loss
// (and its xid6 item is then removed, so a stale longer value cannot take
// precedence); otherwise the header gets what fits and an xid6 item the full
// value. Fields that only xid6 holds are written as items, or removed when
// they become 0 or empty. The header format is kept; a file without a header
// tag gets a text tag, and its values that came from xid6 alone keep their
// items. Lengths beyond 383999999 ticks (about 100 minutes)
// are clamped to that maximum. A text tag's date holds 11 characters; a
// longer date is cut there (xid6 has no text date). A date that the tag cannot hold
// makes the save fail rather than be lost: for a binary tag one that is no
// valid M/D/YYYY or YYYY-M-D date, for a text tag one with characters other
// than printable ASCII (they would make the tag look binary).
// A corrupt xid6 area makes the save fail: it could not be rewritten
// without guessing. Bytes that follow the xid6 chunk, or other bytes after
// 0x10200 where there is no chunk, are kept after the new chunk.
#ifndef SPCCORE_ID666_H
#define SPCCORE_ID666_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessiva/Tessiva.h"

namespace spccore {

enum class TagFormat { None, Text, Binary };

constexpr uint32_t kXid6MaxTicks = 383999999;  // documented maximum of an xid6 length

struct Xid6Item {
  uint8_t id = 0;
  uint8_t type = 0;      // 0 value in header, 1 string, 4 integer, other: opaque data
  uint16_t value = 0;    // type 0: the value; otherwise the data length
  std::vector<uint8_t> data;  // type != 0: the data bytes (without padding)
};

// What a file's tag looks like beyond the record: its format and raw xid6 items.
struct Id666Layout {
  TagFormat format = TagFormat::None;
  bool hasXid6 = false;             // a well-formed xid6 chunk was found
  std::vector<Xid6Item> xid6;       // its items in file order
  size_t xid6End = 0;               // offset just past the chunk (0x10200 when none)
  bool trailingOther = false;       // bytes after 0x10200 that are no xid6 chunk
};

// Decides text or binary for the header tag at data[0..0x100) (see above).
TagFormat DetectTagFormat(const uint8_t* header);

// Reads the tag of a whole SPC file held in memory. Fails (with *error) for
// anything that is no complete SPC file, and for a corrupt xid6 area (a chunk
// that claims more bytes than the file holds, or items that overrun it): then
// `tag` still holds the header tag alone. Bytes after 0x10200 that do not
// start with "xid6" are not an extended tag and are ignored. When layout is
// not null it receives the format and the raw xid6 items.
bool ReadId666(const uint8_t* data, size_t size, ID666TAG& tag, std::string* error,
               Id666Layout* layout = nullptr);

// Builds the bytes of the file with `tag` written into it (rules above).
// `out` may not alias `data`. Fails without touching `out` for an invalid
// SPC file, a corrupt xid6 area, or a date a binary tag cannot hold.
bool BuildTaggedSpc(const uint8_t* data, size_t size, const ID666TAG& tag,
                    std::vector<uint8_t>& out, std::string* error);

// Reads the file (at most kSpcMaxFileSize bytes) and its tag.
bool LoadId666File(const std::string& path, ID666TAG& tag, std::string* error);

// Writes `tag` into the file at `path`: builds the new bytes, writes them to
// a temporary file in the same folder, flushes it and renames it over the
// song (MoveFileExA with MOVEFILE_REPLACE_EXISTING on Windows), so the song
// is either the old file or the new one, never a mixture. Fails, leaving the
// song as it was and no temporary file behind, when the song cannot be read,
// is read-only, is not a valid SPC or the tag cannot be written (see
// BuildTaggedSpc). A tag that changes nothing writes nothing and succeeds.
bool SaveId666File(const std::string& path, const ID666TAG& tag, std::string* error);

}  // namespace spccore

#endif  // SPCCORE_ID666_H
