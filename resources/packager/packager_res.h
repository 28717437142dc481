// Resource ids of the packager, used by its .rc files and its code.
#pragma once

// Progress window of a package run.
#define kProgressDialog 108
#define kProgressButton 1033   // "Abbrechen", later "Schließen"
#define kProgressList 1034
#define kProgressBar 1035

// Texts of the string table that the code names.
#define kTextCaption 1     // "%s Paketerstellung": caption of message boxes without owner title
#define kTextFailed 2      // "Fehler": mark of a failed step
#define kTextOk 3          // "Ok": mark of a step done
#define kTextClose 4       // "Schließen": the progress window's button after the run
