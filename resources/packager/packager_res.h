// Resource ids of the packager, used by its .rc files and its code.
#pragma once

// Progress window of a package run.
#define kProgressDialog 108
#define kProgressButton 1033   // "Abbrechen", later "Schließen"
#define kProgressList 1034
#define kProgressBar 1035

// Texts of the string table that the code names.
#define kTextCaption 1   // "%s Paketerstellung": caption of message boxes without owner title
#define kTextFailed 2    // "Fehler": mark of a failed step
#define kTextOk 3        // "Ok": mark of a step done
#define kTextClose 4     // "Schließen": the progress window's button after the run

// Progress lines (a negative id in AddLine marks an error line).
#define kLineInit 100
#define kLineRemoveTemp 101
#define kLineMakePackage 102
#define kLineSavePackage 103
#define kLineDirectory 104
#define kLinePackFile 105
#define kLineCannotOpen 106
#define kLineDiskFull 107
#define kLineNotFound 108
#define kLineNoMemory 109
#define kLinePackFailed 110
#define kLineAlign 111
#define kLineAlignFailed 112
#define kLineRegistry 113
#define kLineRegistryMachineKey 114
#define kLineRegistryUserKey 115
#define kLinePackShortcut 116
#define kLinePackReadme 117
#define kLineSummary 118
#define kLineStaleList 119
#define kLineLogFailed 120
#define kLineOverLimits 130
#define kLineArchiveIncomplete 131
#define kLineNameTooLong 132
#define kLineDirTooLong 133
#define kLineDirLinked 134
#define kLineDirUnsearchable 135
#define kLineFileTooLarge 136
#define kLinePackageDamaged 137
#define kLineRegistryNameLeftOut 140
#define kLineRegistryDataLeftOut 141
#define kLineRegistryTypeLeftOut 142
#define kLineRegistryKeyLeftOut 143

// Texts of the run results: kTextRunResults - code (200 " ", 201..209).
#define kTextRunResults 200

// Messages.
#define kMsgPlatform 1000
#define kMsgBadOption 1001
#define kMsgSaveFailed 1005
#define kMsgInsertMedium 1006
#define kMsgPackageMade 1007
#define kMsgRunFailed 1008
#define kMsgPackageWithErrors 1009
#define kMsgEditRegistry 1010
#define kMsgEditArchive 1011
#define kMsgCloseTempDir 1012
#define kMsgSettingsInvalid 1013
#define kMsgEditDone 1014

// Packaging wizard: page templates, their title texts and messages.
#define kPageProject 103
#define kPageDestination 104
#define kPageCategories 105
#define kPageExclusions 106
#define kPageSpecial 107
#define kPageRestore 109
#define kTextTitleProject 10   // "%s Paketerstellung und Projektsicherung"
#define kTextTitleDestination 11
#define kTextTitleCategories 12
#define kTextTitleExclusions 13
#define kTextTitleSpecial 14
#define kTextTitleRestore 15        // "Wiederherstellungsoptionen für %s-Paket"
#define kTextNoProject 1002         // no project chosen on the project page
#define kTextEmptyMask 1003         // extra directory without file mask
#define kTextMissingShortcut 1004   // a shortcut that does not exist

// Page 103: project, package name and type.
#define kProjectList 1000
#define kProjectName 1001
#define kProjectIntro 1006
#define kProjectTypeBackup 1007   // radio buttons 1007 to 1010: PackageType 0 to 3
#define kProjectTypeInstallation 1008
#define kProjectTypeUpdate 1009
#define kProjectTypeTransfer 1010
#define kProjectTypeNote 1039
#define kProjectInfoCommand 1050   // a click on the icon: the product information
#define kProjectIcon 1051

// Page 104: destination folder, form and file name additions.
#define kDestFolder 1002
#define kDestBrowse 1003
#define kDestZip 1004
#define kDestExe 1005
#define kDestDateAdd 1029
#define kDestTimeAdd 1030
#define kDestPrjVerAdd 1047

// Page 105: categories and extra directories.
#define kCatGroup 1006
#define kCatProject 1007
#define kCatSysdir 1008
#define kCatInstall 1009
#define kCatDriver 1010
#define kCatDll 1011
#define kCatBitmap 1012
#define kCatMacro 1013
#define kCatTemplate 1014
#define kCatPlugin 1015
#define kCatWebfiles 1016
#define kCatExtDir1 1017
#define kCatExtDir1Path 1018
#define kCatExtDir2 1019
#define kCatExtMask1 1020
#define kCatExtDir1Browse 1021
#define kCatExtDir2Path 1022
#define kCatExtDir2Browse 1023
#define kCatExtMask2 1024

// Page 106: exclusions and excluded file types.
#define kExclMs 1022
#define kExclProt 1023
#define kExclAlarm 1024
#define kExclLog 1025
#define kExclMachine 1026
#define kExclStat 1027
#define kExclCharge 1028
#define kExclWorkstat 1029
#define kExclRestorePoints 1030
#define kExclTypeList 1034
#define kExclTypeAdd 1041
#define kExclTypeRemove 1042
#define kExclTypeEdit 1043

// Page 107: registry data, shortcuts, editing.
#define kSpecLink1Browse 1021
#define kSpecLink2Browse 1023
#define kSpecRegSave 1025
#define kSpecLink1 1027
#define kSpecLink2 1028
#define kSpecLink3Browse 1029
#define kSpecLink3 1030
#define kSpecAllowEdit 1046

// Page 109: restore options.
#define kRestReadmeBrowse 1003
#define kRestAsk 1007   // radio buttons 1007 to 1010: overwrite mode 0 to 3
#define kRestNever 1008
#define kRestOlder 1009
#define kRestAlways 1010
#define kRestAuto 1030
#define kRestRegistry 1031
#define kRestSaveExist 1037
#define kRestReadme 1044
#define kRestAllowEdit 1046
