// Resource ids of kvunpack that both its .rc files and its code use.
#pragma once

// Texts
#define kTextCaption 1
#define kTextClose 2
#define kTextFileDialogTitle 3
#define kTextFileFilter 5
#define kTextOk 6
#define kTextFailed 7
#define kTextRestoreChoice 8
#define kTextRestoreAll 9
#define kTextTitleMode 10
#define kTextTitleReadme 11
#define kTextTitleDirectories 12
#define kTextTitleSubcategories 13
#define kTextTitleOptions 14
#define kTextTitleFiles 15
#define kTextRestoreCategories 16
#define kTextCategoryBase 20
#define kTextColumnBase 50
#define kTextTypeBase 60
#define kTextTypeUnknown 64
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
#define kLineQuietOverwrite 122
#define kLineQuietResult 123
#define kLineQuietUnsafeOnly 124
#define kLineRolledBack 160
#define kLineRollbackFailed 161
#define kLineCancelTooLate 162
#define kLineWrittenTwice 163
#define kLineShortcutPutBack 164
#define kLineNoSpace 165
#define kLineTempFull 166
#define kLineRegistryKeyRefused 130
#define kLineRegistryValueRefused 131
#define kLineShortcutNotLink 132
#define kLineShortcutFolderRefused 133
#define kLineStalePatternRefused 134
#define kTextStaleCount 135
// The line below a readme that is too long to be shown whole
#define kTextReadmeCut 170
// Lines of the package check (/verify)
#define kLineVerifyNoArchive 140
#define kLineVerifyDamaged 141
#define kLineVerifyUnsafeName 142
#define kLineVerifyDescription 143
#define kLineVerifyShortcut 144
#define kLineVerifyRegistry 145
#define kLineVerifyValues 146
#define kLineVerifyResult 147
#define kLineVerifyRegistryBad 148

// Messages
#define kMsgBrokenPackage 1001
#define kMsgPlatform 1002
#define kMsgBadOption 1003
#define kMsgDriveRoot 1004
#define kMsgChecksum 1005
#define kMsgBadMember 1006
#define kMsgFilesWritten 1007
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
#define kMsgSameDirs 1022
#define kMsgCancelled 1023
#define kMsgRegistryDenied 1025
#define kMsgRights 1024
#define kMsgChooseArchive 1026
#define kMsgBadMethod 1050
#define kMsgNoSpace 1060
#define kMsgSharedData 1061
#define kMsgTempFull 1062
#define kMsgVerifyGood 1040
#define kMsgVerifyBad 1041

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
#define kConfirmStale 1046

// The wizard's pages and the package information
#define kPageMode 103
#define kPageReadme 109
#define kPageDirectories 110
#define kPageSubcategories 111
#define kPageOptions 112
#define kPageFiles 113
#define kPackageInfoDialog 119

// Page 103
#define kModeIntro 1006
#define kModeName 1007
#define kModeIntroEnd 1042
#define kModeChoiceLabel 1044
#define kModeAll 1001
#define kModeCategories 1002
#define kModeFiles 1003
#define kModeSave 1010
#define kModeSavePath 1029
#define kModeSaveBrowse 1034
#define kModeInfo 1048

// Page 109 (and edit 1030 of the confirmations)
#define kReadmeEdit 1030

// Page 110: check box, label, edit and browse button of each directory
#define kDirInstallCheck 1007
#define kDirInstallLabel 1035
#define kDirInstallEdit 1002
#define kDirInstallBrowse 1003
#define kDirProjectCheck 1008
#define kDirProjectLabel 1036
#define kDirProjectEdit 1004
#define kDirProjectBrowse 1005
#define kDirSysCheck 1011
#define kDirSysLabel 1037
#define kDirSysEdit 1009
#define kDirSysBrowse 1010
#define kDirExt1Check 1014
#define kDirExt1Label 1038
#define kDirExt1Edit 1012
#define kDirExt1Browse 1013
#define kDirExt2Check 1017
#define kDirExt2Label 1039
#define kDirExt2Edit 1015
#define kDirExt2Browse 1016

// Page 111
#define kSubDriver 1010
#define kSubDll 1011
#define kSubBitmap 1012
#define kSubMacro 1013
#define kSubTemplate 1014
#define kSubPlugin 1015
#define kSubWebfiles 1016

// Page 112
#define kOptRestart 1040
#define kOptRegistry 1017
#define kOptAsk 1018
#define kOptNever 1019
#define kOptOlder 1020
#define kOptAlways 1021
#define kOptSaveExist 1022
#define kOptStaleNote 1023

// Page 113
#define kFilesIntro 1006
#define kFilesCategory 1008
#define kFilesCount 1020
#define kFilesSelected 1021
#define kFilesList 1034
#define kFilesTarget 1002
#define kFilesBrowse 1003
#define kFilesExtract 1011

// Dialog 119
#define kInfoVersionLabel 1006
#define kInfoEditionLabel 1007
#define kInfoProductLabel 1008
#define kInfoName 1047
#define kInfoType 1053
#define kInfoTime 1043
#define kInfoProjectVersion 1051
#define kInfoLastChange 1052
#define kInfoMachine 1044
#define kInfoWindows 1045
#define kInfoTimezone 1049
#define kInfoVersion 1046
#define kInfoEdition 1048
#define kInfoProduct 1050
