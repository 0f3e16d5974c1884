// The per-user data folder and the file operations of the settings store and the state files.
#pragma once

#include "UniqueFd.h"

#include <string>

namespace platform {

// The per-user data folder (XDG data home): $XDG_DATA_HOME when it is an absolute path, otherwise
// the home folder's ".local/share". Ends with '/'. Empty when no home folder is known.
std::string UserDataFolder();

// Creates the folder and every missing parent (new folders private to the user); true when it
// exists as a folder afterwards.
bool ForceDirectories(const std::string& path);

bool FileExists(const std::string& path);

// A file written under a temporary name in the folder of its path ("." + its name + "." and six
// random characters) and given its name only once it is complete on disk, so that no one ever finds
// a part of it under that name. The temporary file is removed unless it got the name: when the
// writer gives up, fails or throws, all that stays is what stood under the name before.
class FileUnderTemporaryName {
public:
    enum class Existing { Replace, Keep };

    // Makes the temporary file with the permissions mode less the process's umask.
    FileUnderTemporaryName(const std::string& path, unsigned mode);
    ~FileUnderTemporaryName();
    FileUnderTemporaryName(const FileUnderTemporaryName&) = delete;
    FileUnderTemporaryName& operator=(const FileUnderTemporaryName&) = delete;

    // False when the temporary file could not be made; nothing was made then.
    bool Made() const;
    // Sets the permissions as they are given, without the umask.
    bool SetPermissions(unsigned mode);
    bool Write(const std::string& bytes);
    // Brings the file to disk, closes it and gives it its name: over a file of that name (Replace)
    // or only where there is none (Keep). False when any step failed; the temporary file is gone
    // then, and whatever had the name keeps it.
    bool Complete(Existing existing);

private:
    std::string path;
    std::string folder;
    std::string temporary;
    UniqueFd fd;
};

// Outcome of ReplaceFileContents.
enum class ReplaceResult { Replaced, NotOpened, NotWritten };

// Writes the bytes under a temporary name (FileUnderTemporaryName) and gives the file its name over
// the old one, so the old file stays whole until the new one is complete on disk. An existing
// file's permissions are kept; a new file is readable and writable by the user only. On failure
// nothing is left behind but the old file. What an open for writing would refuse is refused
// (NotOpened) before anything is made: an existing file that this user may not write (read-only,
// another user's) or a folder in the file's place.
ReplaceResult ReplaceFileContents(const std::string& path, const std::string& bytes);

} // namespace platform
