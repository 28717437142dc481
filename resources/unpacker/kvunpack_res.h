// Resource ids of kvunpack that both its .rc files and its code use.
#pragma once

// Texts
#define kTextCaption 1
#define kTextClose 2
#define kTextFileDialogTitle 3
#define kTextFileFilter 5
#define kTextOk 6
#define kTextFailed 7
#define kTextCategoryBase 20
#define kLineInstallsCategory 100
#define kLineCopiesFile 101
#define kLineMainAppRuns 102
#define kLineServerRuns 103
#define kLineBackupNote 105
#define kLineSeparator 109
#define kLineMovesStale 118
#define kLineMovedFolderFailed 119
#define kLineMovesFile 120
#define kLineImportsRegistry 107
#define kLineValuesImported 108
#define kLineRestoresShortcut 110
#define kLineEnablesAutostart 111
#define kLineEnablesAdjust 112
#define kLineShortcutNotAdjusted 115
#define kLineShortcutRemoved 116
#define kLineInstallDirFailed 117
#define kLineLogFailed 121

// Messages
#define kMsgBrokenPackage 1001
#define kMsgPlatform 1002
#define kMsgBadOption 1003
#define kMsgChecksum 1005
#define kMsgBadMember 1006
#define kMsgWriteGeneral 1008
#define kMsgWriteNoDir 1009
#define kMsgWriteNoDrive 1010
#define kMsgWriteDiskFull 1011
#define kMsgWriteDenied 1012
#define kMsgNotAutomatic 1013
#define kMsgRestoreFailed 1014
#define kMsgRestoreDone 1015
#define kMsgRestoreWithErrors 1016
#define kMsgSaveFailed 1017
#define kMsgSaved 1018
#define kMsgHelp 1019
#define kMsgMainAppRuns 1020
#define kMsgServerRuns 1021
#define kMsgCancelled 1023
#define kMsgRegistryDenied 1025
#define kMsgRights 1024
#define kMsgChooseArchive 1026
#define kMsgWizardMissing 1090

// Dialogs and controls
#define kProgressDialog 108
#define kOverwriteDialog 115
#define kConfirmDialog 116
#define kConfirmInstallDialog 117
#define kPreparingDialog 118
#define kProgressButton 1033
#define kProgressList 1034
#define kProgressBar 1035
#define kOverwriteIcon 1023
#define kOverwriteAlwaysButton 1027
#define kOverwritePath 1029
#define kOverwriteExistingDate 1041
#define kOverwriteMemberDate 1042
#define kConfirmText 1007
#define kConfirmNotes 1006
#define kConfirmReadme 1030
#define kConfirmTarget 1045
