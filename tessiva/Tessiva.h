/* Tessiva.h - the SPC engine library's interface.
 *
 * Every function uses the Windows standard calling convention (__stdcall) and
 * is exported under its plain name (no decoration). Functions returning BOOL
 * return nonzero for success.
 *
 * Record layouts. The records are plain C structures with natural alignment.
 *   TESSIVACONFIG      40 bytes on both targets (ten 32-bit fields).
 *   ID666TAG           2072 bytes on both targets.
 *   TESSIVAVISPARAMS   1252 bytes on 32-bit Windows; on 64-bit Windows the
 *                      pointer lpPCMBuffer widens to 8 bytes at offset 1232
 *                      and the fields after it move by 4 (1256 bytes).
 *
 * The records need nothing from <windows.h>, so portable code (the emulation
 * core, its tools and tests) includes this header as well.
 *
 * Units and rules:
 *   Output samples       8-bit unsigned (128 = silence), 16-bit signed, or
 *                        32-bit IEEE float in -1.0..1.0 (WAVE_FORMAT_IEEE_FLOAT
 *                        for waveOut and WAV files); interleaved L,R in stereo.
 *   Pre-amplification    4096 = 1/16: 65536 (the player's "Preamp" 16) is unity.
 *                        APR 1 lowers the level just enough whenever a sample
 *                        would clip; APR 2 also raises it back by 1/64 of the
 *                        gap after every uThreshold frames (of the core's
 *                        32 kHz output) without clipping.
 *   Main separation      0..65536, 32768 = as recorded, 0 = mono.
 *   Echo separation      -32768..32768, 32768 = as recorded, 0 = mono echo,
 *                        negative = echo sides swapped.
 *   Song speed / pitch   65536 / 32000 = normal.
 *   Surround             the right channel's phase is inverted.
 *   Analog simulation    a gentle low-pass near 10 kHz.
 *   Old ADPCM decoding   samples clamped to 16 bits instead of the hardware's
 *                        15-bit wrap.
 *   Buffer length        bounds how much sound is queued on the device; it
 *                        is not a wait: the device starts with the first
 *                        piece of sound (one visualization record's worth),
 *                        and Tessiva_SetPlayTime drops what is queued, so the
 *                        new position is heard at once.
 *   Heard                what has left the device, by its position counter,
 *                        widened to a 64-bit frame count of the engine's own
 *                        (waveOut's 32-bit count wraps). Dumping without
 *                        sound, what has been written to the file counts.
 *   Tessiva_GetPlayTime  song time heard so far, in ms (seeks included; a
 *                        faster song speed makes it run faster). With a
 *                        length and fade it reaches length + fade when the
 *                        last faded sample has been heard.
 *   Tessiva_IsActive     nonzero while a song is loaded and has not gone
 *                        quiet. It turns zero when the whole fade has been
 *                        heard; or when the song has sounded and then stayed
 *                        silent for 3 s; or when it has never sounded for
 *                        10 s. Silence: the core's output (before the
 *                        pre-amplification and the fade; muted voices are
 *                        silent) within +-16 of the 16-bit scale. Times are
 *                        heard time, counted from Tessiva_Play or the last
 *                        seek.
 *   WAV output           the file's header is brought up to date after every
 *                        block, so the file is complete however playing ends.
 *                        Offsets are 64-bit. A file holds one format and at
 *                        most 4 GB (the RIFF limit): when the format changes
 *                        or a file is full, the dump goes on in "NAME (2).wav",
 *                        "NAME (3).wav", ... beside "NAME.wav".
 *                        Tessiva_SetWAVOutputFileName tries the path at once,
 *                        also while stopped (without leaving a file behind),
 *                        and returns 0 when no file can be made there; the
 *                        path is kept, so the next Tessiva_Play tries again.
 *                        Tessiva_Play returns 0 when its dump cannot be made
 *                        but the song loaded: it plays on, without a dump and
 *                        with sound (Tessiva_IsPlaying turns nonzero as
 *                        usual). A dump that fails to write later stops; the
 *                        song plays on.
 *
 * The emulation core (SPC700, S-DSP, SPC files, ID666 tags) is linked into
 * this library; Tessiva_GetCoreInfo reports its version.
 */
#ifndef TESSIVA_H
#define TESSIVA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* fMiscOptions bits */
#define TESSIVA_OPT_ANALOG      1u  /* analog simulation: low-pass filter */
#define TESSIVA_OPT_OLDBRR      2u  /* old ADPCM sample decoding */
#define TESSIVA_OPT_SURROUND    4u
#define TESSIVA_OPT_REVERSE     8u  /* reverse stereo */

/* uMixingRoutine */
#define TESSIVA_MIX_INTEGER     1u
#define TESSIVA_MIX_FLOAT       3u

/* uInterpolation */
#define TESSIVA_INTER_NONE      0u
#define TESSIVA_INTER_LINEAR    1u
#define TESSIVA_INTER_CUBIC     2u
#define TESSIVA_INTER_GAUSS     3u

typedef struct TESSIVACONFIG {
    uint32_t uSampleRate;        /* 8000..96000 Hz */
    uint32_t uBitsPerSample;     /* 8 (unsigned), 16 (signed), 32 (float) */
    uint32_t uChannels;          /* 1 or 2 */
    uint32_t uMixingRoutine;     /* TESSIVA_MIX_* */
    uint32_t uInterpolation;     /* TESSIVA_INTER_* */
    uint32_t uBufferLength;      /* 100..10000 ms */
    uint32_t uVisualizationRate; /* 10..120 records per second */
    uint32_t uAPR;               /* 0 off, 1 reduce on clipping, 2 also raise back */
    uint32_t uThreshold;         /* APR threshold */
    uint32_t fMiscOptions;       /* TESSIVA_OPT_* */
} TESSIVACONFIG;

/* Mix[].bFlags */
#define TESSIVA_MIX_SILENT      8u

/* Mix[].bEnvMode, low 4 bits */
#define TESSIVA_ENV_LINEAR_DEC  0u
#define TESSIVA_ENV_EXP_DEC     1u
#define TESSIVA_ENV_LINEAR_INC  2u
#define TESSIVA_ENV_BENT_INC    6u
#define TESSIVA_ENV_DIRECT      7u
#define TESSIVA_ENV_RELEASE     8u
#define TESSIVA_ENV_SUSTAIN     9u
#define TESSIVA_ENV_ATTACK      10u
#define TESSIVA_ENV_DECAY       13u

/* One voice's mixing state, 128 bytes. Only the named fields are published;
 * the reserved bytes are the engine's own. */
typedef struct TESSIVAMIX {
    uint8_t  abReserved0[13];
    uint8_t  bFlags;             /* offset 13: TESSIVA_MIX_SILENT */
    uint8_t  bEnvMode;           /* offset 14: TESSIVA_ENV_* in the low 4 bits */
    uint8_t  bReserved15;
    uint32_t auReserved16[2];
    uint32_t uEnvLevel;          /* offset 24: envelope level, 0..2047 */
    uint32_t auReserved28[21];
    uint32_t uPitch;             /* offset 112: pitch, full scale 130078 */
    uint32_t auReserved116[3];
} TESSIVAMIX;

typedef struct TESSIVAVISPARAMS {
    uint8_t    DSP[128];         /* S-DSP register file in hardware order */
    TESSIVAMIX Mix[8];
    int32_t    nVMMaxL;
    int32_t    nVMMaxR;
    int32_t    nDecibelList[18]; /* 16.16: voice 0 L, voice 0 R, ..., main L, main R */
    void      *lpPCMBuffer;      /* latest output block, interleaved, output format */
    uint32_t   uPCMBufferLength; /* bytes */
    uint32_t   uCount;           /* records produced so far; 0 = none yet */
    uint32_t   uT64Cnt;
    uint32_t   uPreAmp;
} TESSIVAVISPARAMS;

typedef struct ID666TAG {
    char     szTitle[256];
    char     szGame[256];
    char     szArtist[256];
    char     szPublisher[256];
    char     szDumper[256];
    char     szDate[256];
    char     szComment[256];
    char     szOST[256];
    uint32_t uSong_ms;
    uint32_t uLoop_ms;
    uint32_t uEnd_ms;
    uint32_t uFade_ms;
    uint8_t  bDisc;
    uint16_t wTrack;
    uint16_t wYear;
    uint8_t  bMute;
    uint8_t  bEmulator;
} ID666TAG;

#ifdef __cplusplus
} /* extern "C" */
#define TESSIVA_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define TESSIVA_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

TESSIVA_STATIC_ASSERT(sizeof(TESSIVACONFIG) == 40, "TESSIVACONFIG layout");
TESSIVA_STATIC_ASSERT(sizeof(TESSIVAMIX) == 128, "TESSIVAMIX layout");
TESSIVA_STATIC_ASSERT(offsetof(TESSIVAMIX, bFlags) == 13, "TESSIVAMIX layout");
TESSIVA_STATIC_ASSERT(offsetof(TESSIVAMIX, bEnvMode) == 14, "TESSIVAMIX layout");
TESSIVA_STATIC_ASSERT(offsetof(TESSIVAMIX, uEnvLevel) == 24, "TESSIVAMIX layout");
TESSIVA_STATIC_ASSERT(offsetof(TESSIVAMIX, uPitch) == 112, "TESSIVAMIX layout");
TESSIVA_STATIC_ASSERT(offsetof(TESSIVAVISPARAMS, lpPCMBuffer) == 1232, "TESSIVAVISPARAMS layout");
TESSIVA_STATIC_ASSERT(sizeof(TESSIVAVISPARAMS) == (sizeof(void *) == 4 ? 1252 : 1256),
                      "TESSIVAVISPARAMS layout");
TESSIVA_STATIC_ASSERT(offsetof(ID666TAG, uSong_ms) == 2048, "ID666TAG layout");
TESSIVA_STATIC_ASSERT(offsetof(ID666TAG, bDisc) == 2064, "ID666TAG layout");
TESSIVA_STATIC_ASSERT(offsetof(ID666TAG, wTrack) == 2066, "ID666TAG layout");
TESSIVA_STATIC_ASSERT(offsetof(ID666TAG, wYear) == 2068, "ID666TAG layout");
TESSIVA_STATIC_ASSERT(offsetof(ID666TAG, bMute) == 2070, "ID666TAG layout");
TESSIVA_STATIC_ASSERT(sizeof(ID666TAG) == 2072, "ID666TAG layout");

#ifdef _WIN32
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef TESSIVA_BUILDING
#define TESSIVA_API __declspec(dllexport)
#else
#define TESSIVA_API __declspec(dllimport)
#endif

TESSIVA_API BOOL WINAPI Tessiva_SetWindowHandle(HWND hWnd);
TESSIVA_API BOOL WINAPI Tessiva_GetConfiguration(TESSIVACONFIG *pConfig);
TESSIVA_API BOOL WINAPI Tessiva_SetConfiguration(const TESSIVACONFIG *pConfig);
TESSIVA_API BOOL WINAPI Tessiva_SetMixingThreadPriority(int nPriority);
TESSIVA_API BOOL WINAPI Tessiva_MuteChannels(UINT uMask);
TESSIVA_API BOOL WINAPI Tessiva_SetPreAmp(UINT uPreAmp);
TESSIVA_API UINT WINAPI Tessiva_GetCurrentPreamp(void);
TESSIVA_API BOOL WINAPI Tessiva_SetSongSpeed(UINT uSpeed);
TESSIVA_API BOOL WINAPI Tessiva_SetSongPitch(UINT uPitch);
TESSIVA_API BOOL WINAPI Tessiva_SetMainSS(UINT uSeparation);
TESSIVA_API BOOL WINAPI Tessiva_SetEchoSS(INT nSeparation);
TESSIVA_API BOOL WINAPI Tessiva_SetSongLength(UINT uSong_ms, UINT uFade_ms);
TESSIVA_API BOOL WINAPI Tessiva_SetWAVOutputFileName(LPCSTR lpszFileName, BOOL bWithSound);
TESSIVA_API BOOL WINAPI Tessiva_Play(LPCSTR lpszFileName);
TESSIVA_API BOOL WINAPI Tessiva_Stop(void);
TESSIVA_API BOOL WINAPI Tessiva_Pause(void);
TESSIVA_API BOOL WINAPI Tessiva_UnPause(void);
TESSIVA_API BOOL WINAPI Tessiva_IsPlaying(void);
TESSIVA_API BOOL WINAPI Tessiva_IsActive(void);
TESSIVA_API BOOL WINAPI Tessiva_HasFailed(void);
TESSIVA_API UINT WINAPI Tessiva_GetPlayTime(void);
TESSIVA_API BOOL WINAPI Tessiva_SetPlayTime(UINT uTime_ms, BOOL bFast);
TESSIVA_API BOOL WINAPI Tessiva_GetVisParams(TESSIVAVISPARAMS *pParams);
TESSIVA_API BOOL WINAPI Tessiva_LoadID666Tag(LPCSTR lpszFileName, ID666TAG *pTag);
TESSIVA_API BOOL WINAPI Tessiva_SaveID666Tag(LPCSTR lpszFileName, const ID666TAG *pTag);
TESSIVA_API BOOL WINAPI Tessiva_GetCoreInfo(UINT *puVersion, UINT *puMinVersion, UINT *puOptions);
TESSIVA_API BOOL WINAPI Tessiva_WritePort(UINT uPort, UINT uValue);

#ifdef __cplusplus
} /* extern "C" */
#endif
#endif /* _WIN32 */

#endif /* TESSIVA_H */
