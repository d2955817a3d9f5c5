/* AW1Plugin.h - the interface of Durovo Vudevizud visualization plugins.
 *
 * A plugin is a dynamic library in the "Plugins" folder beside the player.
 * It exports the nine AW1_ functions below under their plain names (no
 * underscore prefix, no "@n" suffix), each with the C calling convention
 * (__cdecl: the caller removes the arguments). Results are 32-bit integers,
 * nonzero meaning success unless said otherwise. Interface version 1.
 *
 * Threads. AW1_SafeToRender and AW1_Render are called on the host's render
 * thread only; every other function is called on the host's main thread
 * while no render call is in progress (the render thread is stopped, or
 * paused, around them), except AW1_GetName and AW1_GetVersion, which the
 * host may call at any time. AW1_Render may paint into the main window
 * (GetDC / ReleaseDC) and may send messages to it: the host keeps handling
 * sent messages while it waits for the render thread.
 *
 * Pointers. Every pointer argument is valid during the call only; copy what
 * you need to keep.
 *
 * Rectangle. AW1_SetParameters gives the list area in the main window's
 * client coordinates (left, top, right, bottom). Draw inside it only; it may
 * be empty.
 *
 * Sound format. The TESSIVACONFIG given to AW1_SetParameters says how the
 * PCM block of every TESSIVAVISPARAMS record is laid out: uBitsPerSample 8
 * (unsigned, 128 = silence), 16 (signed) or 32 (float, -1.0..1.0),
 * uChannels 1 or 2 interleaved. lpPCMBuffer holds uPCMBufferLength bytes;
 * never read past them. A new format is always announced by a new
 * AW1_SetParameters before the next AW1_Start.
 *
 * Records. uCount rises by one for every record the engine makes. While the
 * song is paused the host calls AW1_Render about every 10 ms with the same
 * record (same uCount); otherwise only when uCount changed. A record refused
 * by AW1_SafeToRender is offered again on the next pass.
 *
 * Order of calls: AW1_GetVersion (must return 0 or 1: the value is compared
 * unsigned), AW1_SetParameters, AW1_Start, { AW1_SafeToRender, AW1_Render }
 * ..., AW1_Stop; AW1_SetParameters again whenever the area, the format or the
 * flag change (between AW1_Stop and AW1_Start, or while paused).
 *
 *   AW1_GetVersion()                    interface version
 *   AW1_SetParameters(window, area, configuration, doubleBuffer)
 *                                       0: the host does not (re)start
 *                                       doubleBuffer 1: compose off-screen
 *                                       and copy once per frame; 0: draw
 *                                       straight into the window
 *   AW1_Start()                         0: failed to start
 *   AW1_SafeToRender()                  nonzero: AW1_Render may come now
 *   AW1_Render(record)                  0: failed (the host stops the plugin)
 *   AW1_Stop()                          0: failed to stop
 *   AW1_GetName(buffer, capacity)       result ignored; writes a display
 *                                       name (the host clears and
 *                                       terminates the buffer itself)
 *   AW1_Configure(owner)                0: failed; a modal dialog of its own
 *   AW1_About(owner)                    0: failed
 *
 * Include it from C or C++; it needs <windows.h> and Tessiva.h. A plugin
 * defines AW1_BUILDING before including it, so AW1_EXPORT exports.
 */
#ifndef AW1PLUGIN_H
#define AW1PLUGIN_H

#include <windows.h>
#include <stdint.h>

#include "tessiva/Tessiva.h"

#define AW1_INTERFACE_VERSION 1

#ifdef __cplusplus
#define AW1_EXTERN_C extern "C"
#else
#define AW1_EXTERN_C
#endif

#ifdef AW1_BUILDING
#define AW1_EXPORT AW1_EXTERN_C __declspec(dllexport)
#else
#define AW1_EXPORT AW1_EXTERN_C __declspec(dllimport)
#endif

#define AW1_CALL __cdecl

#ifdef __cplusplus
extern "C" {
#endif

/* The host's view of the exports. */
typedef int (AW1_CALL *AW1_GetVersionProc)(void);
typedef int (AW1_CALL *AW1_SetParametersProc)(HWND window, const RECT *area, const TESSIVACONFIG *configuration,
                                              int32_t doubleBuffer);
typedef int (AW1_CALL *AW1_StartProc)(void);
typedef int (AW1_CALL *AW1_SafeToRenderProc)(void);
typedef int (AW1_CALL *AW1_RenderProc)(const TESSIVAVISPARAMS *record);
typedef int (AW1_CALL *AW1_StopProc)(void);
typedef int (AW1_CALL *AW1_GetNameProc)(char *buffer, int32_t capacity);
typedef int (AW1_CALL *AW1_ConfigureProc)(HWND owner);
typedef int (AW1_CALL *AW1_AboutProc)(HWND owner);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef AW1_BUILDING
AW1_EXPORT int AW1_CALL AW1_GetVersion(void);
AW1_EXPORT int AW1_CALL AW1_SetParameters(HWND window, const RECT *area, const TESSIVACONFIG *configuration,
                                          int32_t doubleBuffer);
AW1_EXPORT int AW1_CALL AW1_Start(void);
AW1_EXPORT int AW1_CALL AW1_SafeToRender(void);
AW1_EXPORT int AW1_CALL AW1_Render(const TESSIVAVISPARAMS *record);
AW1_EXPORT int AW1_CALL AW1_Stop(void);
AW1_EXPORT int AW1_CALL AW1_GetName(char *buffer, int32_t capacity);
AW1_EXPORT int AW1_CALL AW1_Configure(HWND owner);
AW1_EXPORT int AW1_CALL AW1_About(HWND owner);
#endif

TESSIVA_STATIC_ASSERT(sizeof(RECT) == 16, "RECT layout");
TESSIVA_STATIC_ASSERT(sizeof(TESSIVACONFIG) == 40, "TESSIVACONFIG layout");
TESSIVA_STATIC_ASSERT(sizeof(TESSIVAVISPARAMS) == (sizeof(void *) == 4 ? 1252 : 1256), "TESSIVAVISPARAMS layout");
TESSIVA_STATIC_ASSERT(offsetof(TESSIVAVISPARAMS, uCount) == (sizeof(void *) == 4 ? 1240 : 1244),
                      "TESSIVAVISPARAMS layout");

#endif /* AW1PLUGIN_H */
