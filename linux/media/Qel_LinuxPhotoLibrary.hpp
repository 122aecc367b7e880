#pragma once

#include <string>

namespace Qel
{

class PlatformBitmap;

// The photo library of this host is a folder of pictures: files are added as
// <game>-<n> with the first number not yet taken.

// A copy of the file with its own ending (lower case), written under a
// temporary name and renamed into place; failures are logged.
bool CopyToPhotoLibrary(const std::string& folder, const std::string& gameName,
                        const char* filePath);
// The bitmap as a PNG file; `error` tells why not on failure.
bool WriteToPhotoLibrary(const std::string& folder, const std::string& gameName,
                         PlatformBitmap* bitmap, std::string& error);

} // namespace Qel
