// The per-user data folder and the file operations of the settings store.
#pragma once

#include <string>

namespace platform {

// The per-user data folder (XDG data home): $XDG_DATA_HOME when it is an absolute path, otherwise
// the home folder's ".local/share". Ends with '/'. Empty when no home folder is known.
std::string UserDataFolder();

// Creates the folder and every missing parent (new folders private to the user); true when it
// exists as a folder afterwards.
bool ForceDirectories(const std::string& path);

bool FileExists(const std::string& path);

// Outcome of ReplaceFileContents.
enum class ReplaceResult { Replaced, NotOpened, NotWritten };

// Writes the bytes to a new file in the same folder and renames it over the path, so the old file
// stays whole until the new one is complete on disk. An existing file's permissions are kept; a new
// file is readable and writable by the user only. On failure nothing is left behind but the old file.
// What an open for writing would refuse is refused (NotOpened) before anything is made: an existing
// file that this user may not write (read-only, another user's) or a folder in the file's place.
ReplaceResult ReplaceFileContents(const std::string& path, const std::string& bytes);

} // namespace platform
