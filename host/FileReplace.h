#pragma once
// Files the host writes whole (an export, a saved sequence): written beside their place and renamed
// over it, so that a failed write leaves the old file, or none, as it was.
#include <string>

// False with `error` naming the file and the system's reason (a full disk, a missing folder).
bool ReplaceFileWith(const std::string& path, const std::string& text, std::string* error);
