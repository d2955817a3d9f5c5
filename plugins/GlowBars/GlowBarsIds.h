/*
 * Numbers of the GlowBars options dialog and its three controls, used by OptionsProc and
 * AW1_Configure.
 */
#pragma once
#define IDD_GLOWBARS          100
#define IDC_GLOWBARS_PALETTE  101
#define IDC_GLOWBARS_CAPS     102
#define IDC_GLOWBARS_SCOPE    103
