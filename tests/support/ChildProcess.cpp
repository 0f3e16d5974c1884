// A program a test starts and owns: stopped (SIGTERM) and waited for when the test is done with it.
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tamvik::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& output)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::exited()
{
    if (pid_ > 0 && !exited_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
        exited_ = true;
    return exited_;
}

void ChildProcess::stop()
{
    if (pid_ <= 0 || exited_)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    exited_ = true;
}

} // namespace tamvik::test
