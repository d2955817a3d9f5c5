// The playlist filter's fields, one per playlist column, and their
// histories: for each field ten slots of 100 bytes, slot 0 the oldest, empty
// slots empty texts. Portable (no windows.h).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The fields in their fixed order: field k filters the column of that name.
constexpr int kFilterFieldCount = 10;
extern const char* const kFilterFieldNames[kFilterFieldCount];
// The index of the field of a column name (any letter case), -1 for none.
int FilterFieldOfColumn(const char* column);

constexpr int kHistorySlots = 10;
constexpr size_t kHistoryTextSize = 100;

using HistorySlots = char[kHistorySlots][kHistoryTextSize];

// Remembers a text (cut to 99 characters): nothing when it is empty or
// equal (case-sensitive) to a slot; otherwise it goes into the first empty
// slot or, with none, the oldest is dropped (slots 1-9 move down to 0-8)
// and it goes into slot 9. True when it was stored.
bool AddToHistory(HistorySlots& slots, const char* text);

// The texts of the non-empty slots, newest (slot 9) first.
std::vector<std::string> HistoryNewestFirst(const HistorySlots& slots);

// Ends every slot of a block of count slots of slotSize bytes at its last
// byte, so a block read whole from outside never runs past its slot.
void EndTextSlots(char* block, size_t slotSize, size_t count);
