// Resource and command numbers shared by the program's code and Velmora.rc.
#pragma once

#define IDS_PRODUCT_NAME        1
#define IDI_VELMORA             100
#define IDI_SONG                101
#define IDB_SORT_ARROWS         122   // list header arrows: descending, ascending (13 x 13 each)
// Location bar: "Up One Level", hot and normal (16 x 16, 16 colours, magenta mask)
#define IDB_UP_ONE_LEVEL_HOT    134
// The normal picture is numbered one above its hot picture.
#define IDB_UP_ONE_LEVEL        135
#define IDR_MAINMENU            12
#define IDR_ACCELERATORS        13
#define IDD_PROGRESS            106

// ProgressDialog controls
#define IDC_PROGRESS_TEXT       1010
// The second text line and the bar take 27 and 28 while the first line is 1010; control numbers
// need only be unique within their own dialog.
#define IDC_PROGRESS_TEXT2      27
#define IDC_PROGRESS_BAR        28

// Playback commands (run by the toolbar object)
#define ID_ADD                  3
// ID_ADD to ID_REMOVE_ALL run 3..6, and ID_PLAY to ID_NEXT continue 7..11, with no gaps.
#define ID_REMOVE               4
#define ID_ADD_ALL              5
#define ID_REMOVE_ALL           6
#define ID_PLAY                 7
#define ID_PAUSE                8
#define ID_STOP                 9
#define ID_PREVIOUS             10
#define ID_NEXT                 11
// The five switch commands take 80..84 in a row.
#define ID_SWITCH_WAV           80
#define ID_SWITCH_VUDEVIZUD     81
#define ID_SWITCH_FILTER        82
#define ID_SWITCH_LAYOUT        83
#define ID_SWITCH_VISMODE       84

// Shares 101 with IDI_SONG; a command number and an icon's resource number are looked up
// separately, so they do not collide.
#define ID_SYS_ALWAYS_ON_TOP    101

// Control panel (dialog 129)
#define IDD_CONTROL_PANEL       129
#define IDC_PANEL_TEMPO         1066
#define IDC_PANEL_PITCH         1067
#define IDC_PANEL_MAIN_SS       1068
#define IDC_PANEL_ECHO_SS       1069
// Each _TEXT control is numbered four above the control it labels, from 1066 → 1070 to 1069 →
// 1073.
#define IDC_PANEL_TEMPO_TEXT    1070
#define IDC_PANEL_PITCH_TEXT    1071
#define IDC_PANEL_MAIN_SS_TEXT  1072
#define IDC_PANEL_ECHO_SS_TEXT  1073
// The four port controls take 1127..1130 in order.
#define IDC_PANEL_PORT0         1127
#define IDC_PANEL_PORT1         1128
#define IDC_PANEL_PORT2         1129
#define IDC_PANEL_PORT3         1130

// Visualization page (dialog 116)
#define IDD_VISUALIZATION       116
// Shares 1117 with IDC_FILTER_DATE, and IDC_VIS_MODE shares 1125 with IDC_FILTER_PUBLISHER; these
// belong to different dialogs, where control numbers may repeat.
#define IDC_VIS_ACTIVE          1117
#define IDC_VIS_LABELS          1106
#define IDC_VIS_MODE            1125
#define IDC_VIS_RANGE           1056
#define IDC_VIS_RATE            1057
// Each label is two above its control: 1056 → 1058 and 1057 → 1059.
#define IDC_VIS_RANGE_TEXT      1058
#define IDC_VIS_RATE_TEXT       1059
// Shares 1128 with IDC_PANEL_PORT1, which belongs to dialog 129 rather than dialog 116.
#define IDC_VIS_PRIORITY        1128
#define IDC_VIS_SCHEME          1107
#define IDC_VIS_ITEM            1108
#define IDC_VIS_COLOR1          1109
#define IDC_VIS_COLOR2          1110

// Menu commands
#define ID_FILE_NEW             57600
// The file commands use 57600, 57601, 57603 and 57604, leaving 57602 unused by this list.
#define ID_FILE_OPEN            57601
#define ID_FILE_SAVE            57603
#define ID_FILE_SAVE_AS         57604
#define ID_FILE_SAVE_HTML       40032
#define ID_FILE_PROPERTIES      32773
#define ID_FILE_IMPORT_TAGS     40026
#define ID_FILE_EXPORT_TAGS     40029
#define ID_APP_EXIT             32774
#define ID_EDIT_ITEM            40011
#define ID_EDIT_CUT             57635
#define ID_EDIT_COPY            57634
#define ID_EDIT_PASTE           57637
#define ID_EDIT_DELETE          40007
#define ID_EDIT_SELECT_ALL      57642
#define ID_EDIT_INVERT          40042
#define ID_EDIT_FIND            57636
#define ID_EDIT_GOTO            32777
#define ID_VIEW_TITLE_BAR       40013
#define ID_VIEW_MENU            40014
#define ID_VIEW_TOOLBAR         40002
#define ID_VIEW_LOCATION_BAR    40027
#define ID_VIEW_TEXT_LABELS     40003
#define ID_VIEW_PICTURES        40006
#define ID_VIEW_WRAP            40031
#define ID_VIEW_CUSTOMIZE       40010
#define ID_VIEW_STATUS_BAR      40001
#define ID_VIEW_EDIT_FILTER     40009
#define ID_VIEW_SHUFFLE         40025
#define ID_VIEW_RESIZE_COLUMNS  40028
#define ID_VIEW_REFRESH         32779
#define ID_OPTIONS_CONFIGURE    32781
#define ID_OPTIONS_SAVE_ON_EXIT 40016
#define ID_OPTIONS_SAVE_NOW     40017
#define ID_OPTIONS_RESTORE      40018
#define ID_WINDOWS_FILE_LIST    40019
#define ID_WINDOWS_PLAY_LIST    40020
#define ID_WINDOWS_CONTROL      40021
#define ID_WINDOWS_VISUALIZER   40022
#define ID_WINDOWS_TILE_HORZ    40023
#define ID_WINDOWS_TILE_VERT    40024
#define ID_HELP_CONTENTS        32782
#define ID_HELP_ABOUT           32783
#define ID_LOCATION_FOCUS       40030
// 40033 through 40041 inclusive form one block of nine numbers; a new command numbered in between
// would fall inside it.
#define ID_CHANNEL_TOGGLE_FIRST 40033
#define ID_CHANNEL_TOGGLE_LAST  40041

// Playlist filter, Find and Go To dialogs
#define IDD_FIND                102
#define IDD_GOTO                103
#define IDD_FILTER              123
#define IDC_FIND_TEXT           18
#define IDC_FIND_COLUMN         19
#define IDC_FIND_WHOLE_WORD     20
#define IDC_FIND_MATCH_CASE     21
#define IDC_FIND_UP             22
#define IDC_FIND_DOWN           23
#define IDC_GOTO_NUMBER         24
// The spin control is numbered one above the edit box it goes with.
#define IDC_GOTO_SPIN           25
// Reuses 20 and 21 from the Find dialog's whole-word and match-case boxes, here inside dialog 123.
#define IDC_FILTER_WHOLE_WORD   20
#define IDC_FILTER_MATCH_CASE   21
#define IDC_FILTER_REMOVE       1003
#define IDC_FILTER_AND          1022
#define IDC_FILTER_OR           1023
#define IDC_FILTER_FILE         1112
#define IDC_FILTER_TITLE        1113
#define IDC_FILTER_GAME         1114
#define IDC_FILTER_ARTIST       1115
#define IDC_FILTER_DUMPER       1116
#define IDC_FILTER_DATE         1117
#define IDC_FILTER_COMMENT      1118
#define IDC_FILTER_LENGTH       1119
#define IDC_FILTER_FADE         1120
#define IDC_FILTER_APPLY        1121
#define IDC_FILTER_PUBLISHER    1125
// Playlist Properties dialog and the warning dialog (playlist editing)
#define IDD_PLAYLIST_PROPERTIES         107
// The spin controls are each one above their edit boxes: 33 → 34 and 35 → 36.
#define IDC_PROPERTIES_INDEFINITE       30
#define IDC_PROPERTIES_UNIVERSAL        31
#define IDC_PROPERTIES_INDIVIDUAL       32
#define IDC_PROPERTIES_LENGTH           33
#define IDC_PROPERTIES_LENGTH_SPIN      34
#define IDC_PROPERTIES_FADE             35
#define IDC_PROPERTIES_FADE_SPIN        36
#define IDC_PROPERTIES_AUTO_REWIND      39
#define IDC_PROPERTIES_RANDOMIZE        41
#define IDC_PROPERTIES_DETECT           42
#define IDC_PROPERTIES_AUTO_ADVANCE     1123
#define IDC_PROPERTIES_USE_SKIN         43
#define IDC_PROPERTIES_BLEND            1004
#define IDC_PROPERTIES_LAYOUT           44
#define IDC_PROPERTIES_SKIN_FILE        45
#define IDC_PROPERTIES_BROWSE           46
#define IDC_PROPERTIES_BLEND_COLOR      1005
#define IDC_PROPERTIES_TEXT_COLOR       1008
#define IDC_PROPERTIES_LEVEL            1006
// The level's label is one above its control.
#define IDC_PROPERTIES_LEVEL_TEXT       1007
#define IDC_PROPERTIES_SET_DEFAULT      1098
#define IDC_PROPERTIES_RESET            1099
#define IDD_WARNING                     125
// Shares 1029 with IDC_CUSTOMIZE_DOWN; the warning dialog is 125 and the Customize Toolbar dialog
// 124.
#define IDC_WARNING_ICON                1029
#define IDC_WARNING_TEXT                1089
#define IDC_WARNING_DONT_SHOW           1001

// Toolbar: picture strips (33 pictures of 24 x 24 each, magenta mask) and
// the Customize Toolbar dialog
#define IDB_TOOLBAR_HOT                 104
// Here the hot strip is numbered one below the normal one, the reverse of the Up One Level pair.
#define IDB_TOOLBAR                     105
#define IDD_CUSTOMIZE_TOOLBAR           124
// The Customize Toolbar controls run 1024..1030 without gaps.
#define IDC_CUSTOMIZE_AVAILABLE         1024
#define IDC_CUSTOMIZE_CURRENT           1025
#define IDC_CUSTOMIZE_ADD               1026
#define IDC_CUSTOMIZE_REMOVE            1027
#define IDC_CUSTOMIZE_UP                1028
#define IDC_CUSTOMIZE_DOWN              1029
#define IDC_CUSTOMIZE_RESET             1030
