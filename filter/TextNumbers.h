// Numbers in the texts the lists show and the playlist file holds: decimal
// integers and time texts ("m:ss" and longer). Portable (no windows.h): the
// list entries, the playlist file and the filter all read numbers here.
#pragma once
#include <cstddef>
#include <cstdint>

// Buffer size that holds every text FormatSeconds writes.
constexpr size_t kTimeTextSize = 32;

// Seconds as "d:hh:mm:ss", "h:mm:ss", "m:ss" or "s"; "0" for zero and for
// negative values. buffer holds at least kTimeTextSize characters.
void FormatSeconds(int32_t seconds, char* buffer);

// The inverse: colon-separated fields read from the right as seconds,
// minutes, hours and days. Sums beyond the 32-bit range are held at its ends.
int32_t ParseTimeText(const char* text);

// A decimal integer: leading blanks, one sign, digits up to the first other
// character; 0 without digits. Beyond the 64-bit range the value is held at
// INT64_MAX (or its negation), however many digits follow.
int64_t ParseDecimal(const char* text);
