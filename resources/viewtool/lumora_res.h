// Resource numbers of Lumora, shared by lumora.rc and the program.
#pragma once

#define IDI_LUMORA 128
#define IDB_ROW_IMAGES 129
#define IDD_VIEW 102

#define IDC_SHOW_WINDOW 1000
#define IDC_LIST 1001
#define IDC_REFRESH 1002
#define IDC_END_PROXY 1003
#define IDC_TABS 1005
#define IDC_SHOW_ALL 1006

#define IDS_NO 102
#define IDS_YES 103
#define IDS_COL_NAME 200
#define IDS_COL_HANDLE 201
#define IDS_COL_VISIBLE 202
#define IDS_COL_STATE 203
#define IDS_COL_COORDS 204
#define IDS_TAB_WINDOWS 210
#define IDS_TAB_OBJECTS 211

// Window message that asks the dialog to refill its list.
#define WM_LUMORA_REFRESH 1161
