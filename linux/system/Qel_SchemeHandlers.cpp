/*
 * Answers whether a URL scheme has a handler by running a query program and keeping its answer.
 * Has looks in fAnswers first and calls Query only for a new scheme. Query spawns the program with
 * its output on a pipe, reads to the end, then waits for it to exit, all against one deadline.
 * Every path after a successful spawn either reaps the child or kills its group. Has takes no
 * lock, so calls on one object must not overlap.
 */
#include "system/Qel_SchemeHandlers.hpp"

#include "Qel_LinuxLog.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace Qel
{

namespace
{

// More than any handler's name: the rest is not kept.
const std::size_t kOutputLimit = 64 * 1024;

} // namespace

bool SchemeHandlers::Has(const std::string& program, const std::string& scheme)
{
    // This result is not kept, so a program found later is still asked.
    if (program.empty())
    {
        return false;
    }
    auto known = fAnswers.find(scheme);
    if (known != fAnswers.end())
    {
        return known->second;
    }
    const bool has = Query(program, scheme, kWaitLimitMs);
    // Failures and timeouts are kept as false too, so a slow program costs the wait once per
    // scheme.
    fAnswers[scheme] = has;
    return has;
}

bool SchemeHandlers::Query(const std::string& program, const std::string& scheme, int waitLimitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitLimitMs);
    const auto msLeft = [&deadline]
    {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    };
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of spawned programs; the child writes
    // through the copy made on its standard output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: whatever the script starts goes with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::string type = "x-scheme-handler/" + scheme;
    char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>("query"),
                               const_cast<char*>("default"), const_cast<char*>(type.c_str()),
                               nullptr};
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or read would never report the end of the output.
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return false;
    }

    std::string output;
    bool late = false;
    for (;;)
    {
        const int left = msLeft();
        pollfd ready{pipeEnds[0], POLLIN, 0};
        // A negative timeout would make poll wait forever, so an expired deadline skips the call
        // and counts as late.
        const int polled = left > 0 ? poll(&ready, 1, left) : 0;
        if (polled == 0)
        {
            late = true;
            break;
        }
        if (polled < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            break;
        }
        char buffer[256];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
        if (n > 0)
        {
            // Output past the limit is read but dropped, so the program does not block on a full
            // pipe. The size is checked before appending, so the text can pass the limit by up to
            // 255 bytes.
            if (output.size() < kOutputLimit)
            {
                output.append(buffer, static_cast<std::size_t>(n));
            }
        }
        else if (n == 0 || errno != EINTR)
        {
            break;
        }
    }
    close(pipeEnds[0]);

    // The output ended; the program has what is left of the time to end too.
    int status = 0;
    bool ended = false;
    while (!late)
    {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
        {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
        {
            break;
        }
        if (msLeft() <= 0)
        {
            late = true;
            break;
        }
        // With no descriptors, poll is just a 2 ms sleep between checks.
        poll(nullptr, 0, 2);
    }
    if (!ended)
    {
        // Process group 0 at spawn made the child's id the group's id, so the negative id reaches
        // the whole group. The blocking wait then reaps the child, leaving no zombie.
        kill(-child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (late)
        {
            QEL_LINUX_LOG("WARNING: %s did not answer within %d ms whether a program opens "
                          "\"%s\" links; they are taken as having none",
                          program.c_str(), waitLimitMs, scheme.c_str());
        }
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        return false;
    }
    // Only the first line counts: "viewer.desktop\n" gives true, while empty output or
    // "\nviewer.desktop" gives false.
    output = output.substr(0, output.find('\n'));
    return output.find_first_not_of(" \t\r") != std::string::npos;
}

} // namespace Qel
