/*
 * Maps column names to filter fields and keeps each field's history in fixed 10 by 100 byte slots.
 * AddToHistory cuts a text to 99 bytes and skips a duplicate. Otherwise it fills the first empty
 * slot, or shifts every slot down by one, dropping slot 0, and stores the text in slot 9.
 * HistoryNewestFirst reads the slots back from 9 down to 0. EndTextSlots terminates each slot of a
 * block read from outside.
 */
#include "filter/FilterHistory.h"

#include <cstring>

#include "filter/FilterExpression.h"

const char* const kFilterFieldNames[kFilterFieldCount] = {"File",   "Title", "Game",    "Artist", "Publisher",
                                                          "Dumper", "Date",  "Comment", "Length", "Fade"};

int FilterFieldOfColumn(const char* column)
{
    if (!column) return -1;
    for (int k = 0; k < kFilterFieldCount; ++k) {
        const char* a = column;
        const char* b = kFilterFieldNames[k];
        while (*a && FoldByte(static_cast<unsigned char>(*a)) == FoldByte(static_cast<unsigned char>(*b))) ++a, ++b;
        if (!*a && !*b) return k;
    }
    return -1;
}

bool AddToHistory(HistorySlots& slots, const char* text)
{
    if (!text || !*text) return false;
    char cut[kHistoryTextSize];
    // strncpy may leave the text unterminated; the next line ends it at byte 99.
    std::strncpy(cut, text, sizeof(cut) - 1);
    cut[sizeof(cut) - 1] = '\0';
    for (const auto& slot : slots) {
        // The comparison is case-sensitive over at most 100 bytes.
        if (std::strncmp(slot, cut, kHistoryTextSize) == 0) return false;
    }
    for (auto& slot : slots) {
        // An empty slot between filled ones is filled before any later slot.
        if (!slot[0]) {
            std::memcpy(slot, cut, sizeof(cut));
            return true;
        }
    }
    // The slots are contiguous rows, so one memmove moves slots 1-9 to 0-8.
    std::memmove(slots[0], slots[1], sizeof(slots[0]) * (kHistorySlots - 1));
    std::memcpy(slots[kHistorySlots - 1], cut, sizeof(cut));
    return true;
}

std::vector<std::string> HistoryNewestFirst(const HistorySlots& slots)
{
    std::vector<std::string> texts;
    for (int i = kHistorySlots - 1; i >= 0; --i) {
        // strnlen stops at 100 bytes even when a slot lacks a terminator.
        if (slots[i][0]) texts.emplace_back(slots[i], strnlen(slots[i], kHistoryTextSize));
    }
    return texts;
}

void EndTextSlots(char* block, size_t slotSize, size_t count)
{
    if (slotSize == 0) return;
    // The last byte of slot i is i * slotSize + slotSize - 1, e.g. byte 299 for slot 2 of 100
    // bytes.
    for (size_t i = 0; i < count; ++i) block[i * slotSize + slotSize - 1] = '\0';
}
