// The test harness itself: the Wine prefix gives a real registry, a display
// and a sound device, and the program's resources are linked in.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include "resource.h"

TEST(Harness, RegistryRoundTripUnderMachineRoot)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\VelmoraHarness", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    DWORD value = 0x12345678, read = 0, size = sizeof(read), type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Probe", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof(value)));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Probe", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size));
    EXPECT_EQ(value, read);
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\VelmoraHarness");
}

TEST(Harness, ResourcesAndWindowsAreAvailable)
{
    char text[100] = {};
    ASSERT_GT(LoadStringA(GetModuleHandleA(nullptr), IDS_PRODUCT_NAME, text, sizeof(text)), 0);
    EXPECT_STREQ("Velmora", text);
    EXPECT_NE(nullptr, LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU)));
    EXPECT_NE(nullptr, LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_ACCELERATORS)));
    HWND window = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    DestroyWindow(window);
}

TEST(Harness, WaveOutOpensAndPlays)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    HWAVEOUT device = nullptr;
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL));
    static short samples[4410 * 2];
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples);
    header.dwBufferLength = sizeof(samples);
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutPrepareHeader(device, &header, sizeof(header)));
    ASSERT_EQ(MMSYSERR_NOERROR, waveOutWrite(device, &header, sizeof(header)));
    for (int i = 0; i < 300 && !(header.dwFlags & WHDR_DONE); ++i) Sleep(10);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    waveOutReset(device);
    waveOutUnprepareHeader(device, &header, sizeof(header));
    waveOutClose(device);
}
