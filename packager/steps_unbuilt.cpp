// Steps of the package run that are not built yet. Each one fails, so that no run can
// report a package as made before the real step exists. Remove a step here when it is built.
#include "packager/archive.h"
#include "packager/package_job.h"

// --- file collection and archive output ---
int g_compressionLevel = 2;
void* OpenArchive(const wchar_t*) { return nullptr; }
int CloseArchive(void*) { return -1; }
int AddFileToZip(void*, const wchar_t*, const wchar_t*, const wchar_t*, int) { return -1; }
int PackageJob::PackCategories(void*, int*, int*, int*) { return kRunNoArchive; }
bool PackageJob::WritePackageFile(wchar_t* packagePath) { packagePath[0] = 0; return false; }

// --- package description ---
bool PackageJob::CreateDescription() { return false; }
bool PackageJob::WriteDescriptionValue(const wchar_t*, const wchar_t*, int) { return false; }
bool PackageJob::WritePackageInfo() { return false; }
bool PackageJob::WriteDeleteList() { return false; }

// --- placeholders, shortcuts, readme ---
void PackageJob::MakePlaceholderPath(wchar_t* out, const wchar_t*, bool) { out[0] = 0; }
int PackageJob::StoreShortcuts(int*, int*) { return kRunFilesFailed; }
int PackageJob::StoreReadme(int*, int*) { return kRunFilesFailed; }

// --- registry backup ---
void PackageJob::CheckServerAutostart() { backup &= ~fQDXAutoStart; }
void PackageJob::BackupRegistry(int* warningCount) { ++*warningCount; }
