// GUID texts in the registry form with braces, as "SysUID" stores a project.
#pragma once
#include <windows.h>
#include <cstddef>

// Registry form with braces, 38 characters plus terminator.
constexpr size_t kGuidTextLength = 39;
// Reads a GUID in registry form; the GUID is all zeros when the text does not convert.
bool GuidFromText(const wchar_t* text, GUID* guid);
void GuidToText(const GUID& guid, wchar_t* buffer, size_t capacity);
bool IsNullGuid(const GUID& guid);
