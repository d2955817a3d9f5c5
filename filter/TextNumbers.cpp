/*
 * Converts between seconds and colon-separated time texts, and reads decimal integers with
 * saturation. FormatSeconds writes the shortest form, with the leading field unpadded.
 * ParseTimeText counts the colons, reads each field with ParseDecimal, weights the rightmost four
 * as seconds, minutes, hours and days, and holds the sum to the 32-bit range.
 */
#include "filter/TextNumbers.h"

#include <cstdio>
#include <cstring>

void FormatSeconds(int32_t s, char* buffer)
{
    // For example, 3725 gives 0 days, 1 hour, 2 minutes and 5 seconds, written "1:02:05". A
    // negative value leaves no field above zero and falls through to "0".
    int32_t days = s / 86400, hours = (s / 3600) % 24, minutes = (s / 60) % 60, secs = s % 60;
    if (days > 0)
        std::snprintf(buffer, kTimeTextSize, "%d:%02d:%02d:%02d", days, hours, minutes, secs);
    else if (hours > 0)
        std::snprintf(buffer, kTimeTextSize, "%d:%02d:%02d", hours, minutes, secs);
    else if (minutes > 0)
        std::snprintf(buffer, kTimeTextSize, "%d:%02d", minutes, secs);
    else if (secs > 0)
        std::snprintf(buffer, kTimeTextSize, "%d", secs);
    else
        std::snprintf(buffer, kTimeTextSize, "0");
}

int64_t ParseDecimal(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        // Once the next digit would pass INT64_MAX, the value stays there. A minus sign then gives
        // -INT64_MAX, not INT64_MIN.
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

int32_t ParseTimeText(const char* text)
{
    if (!text) return 0;
    int fields = 1;
    for (const char* p = text; *p; ++p) fields += *p == ':';
    static const int64_t kUnit[] = {1, 60, 3600, 86400};
    int64_t total = 0;
    const char* p = text;
    for (int remaining = fields; remaining >= 1; --remaining) {
        int64_t value = ParseDecimal(p);
        // Fields left of the rightmost four are read and skipped: in "1:2:3:4:5", the 1 is
        // ignored. "3:05" gives 3 * 60 + 5 = 185.
        if (remaining <= 4) {
            // every field is held well below the point where the sum could overflow
            if (value > INT64_C(1) << 40) value = INT64_C(1) << 40;
            if (value < -(INT64_C(1) << 40)) value = -(INT64_C(1) << 40);
            total += value * kUnit[remaining - 1];
        }
        const char* colon = std::strchr(p, ':');
        if (!colon) break;
        p = colon + 1;
    }
    if (total > INT32_MAX) return INT32_MAX;
    if (total < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(total);
}
