// Sections of the package description "Unpack.ini" beyond those of the settings file.
#pragma once

// Section codes of PackageJob::WriteDescriptionValue.
enum DescriptionSection : int {
    kSectionRestore = 0,             // "Restore": default restore locations
    kSectionOrigin = 1,              // "Origin": machine, paths, time, versions
    kSectionLinks = 2,               // "Links": shortcut placeholders and origins
    kSectionDeleteProjectFiles = 3,  // "DeleteProjectFiles": stale project file ranges
};
