// The per-user data folder and the file operations of the settings store and the state files.
#include "AppData.h"

#include "UniqueFd.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace platform {

namespace {

std::string withSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether an open of the path for writing would be refused. The rename that replaces the file asks
// only the folder's permission, so the file's own is asked here, by the same open (which neither
// truncates nor waits on a pipe) that a plain rewrite would make. A missing file is no refusal.
bool openForWritingRefused(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return !fd && errno != ENOENT;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Gives the file at from the name to, where no file has that name. A file system that cannot rename
// on that condition gets a plain rename, once no file of that name is found.
bool nameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

std::string UserDataFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return withSlash(dataHome);
    std::string home = homeFolder();
    if (home.empty())
        return {};
    return withSlash(home) + ".local/share/";
}

bool ForceDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
    return isFolder(path);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileUnderTemporaryName::FileUnderTemporaryName(const std::string& target, unsigned mode) : path(target)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string stem =
        withSlash(folder) + "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary = stem;
        for (int i = 0; i < 6; ++i)
            temporary += kLetters[pick(random)];
        fd.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                        static_cast<mode_t>(mode)));
        if (!fd && errno != EEXIST)
            break;
    }
    if (!fd)
        temporary.clear();
}

FileUnderTemporaryName::~FileUnderTemporaryName()
{
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

bool FileUnderTemporaryName::Made() const
{
    return static_cast<bool>(fd);
}

bool FileUnderTemporaryName::SetPermissions(unsigned mode)
{
    return fd && ::fchmod(fd.get(), static_cast<mode_t>(mode)) == 0;
}

bool FileUnderTemporaryName::Write(const std::string& bytes)
{
    return fd && writeAll(fd.get(), bytes);
}

bool FileUnderTemporaryName::Complete(Existing existing)
{
    if (!fd)
        return false;
    bool ok = ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    ok = ok && (existing == Existing::Replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                                              : nameWithoutReplacing(temporary, path));
    if (!ok)
        return false; // the destructor removes the temporary file
    temporary.clear();
    // Make the new name itself durable; the file is complete under it either way.
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
    return true;
}

ReplaceResult ReplaceFileContents(const std::string& path, const std::string& bytes)
{
    if (openForWritingRefused(path))
        return ReplaceResult::NotOpened;
    FileUnderTemporaryName file(path, 0600);
    if (!file.Made())
        return ReplaceResult::NotOpened;
    struct stat old {};
    bool ok = true;
    if (::stat(path.c_str(), &old) == 0)
        ok = file.SetPermissions(old.st_mode & 07777);
    ok = ok && file.Write(bytes) && file.Complete(FileUnderTemporaryName::Existing::Replace);
    return ok ? ReplaceResult::Replaced : ReplaceResult::NotWritten;
}

} // namespace platform
