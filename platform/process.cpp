/*
 * Starts an external program with posix_spawn and leaves a detached thread to collect its exit
 * status. StartDetachedProcess copies the arguments into writable strings, lets SpawnSetup prepare
 * the signal state and the file actions, spawns, and hands the child's id to that thread.
 * IsRegularFile stands apart as a plain stat check.
 */
#include "platform/process.h"

#include "platform/trace.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// The spawn attributes and file actions, released however the start ends.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    // One flag per object, so that the destructor destroys just what was initialised when Make
    // stops halfway.
    bool attributesMade = false;
    bool actionsMade = false;

    bool Make() {
        attributesMade = posix_spawnattr_init(&attributes) == 0;
        actionsMade = posix_spawn_file_actions_init(&actions) == 0;
        if (!attributesMade || !actionsMade) return false;
        // The tool gets the default signal handling and an empty mask, not what this program set up.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (posix_spawnattr_setflags(&attributes, flags) != 0) return false;
        if (posix_spawnattr_setsigmask(&attributes, &none) != 0) return false;
        if (posix_spawnattr_setsigdefault(&attributes, &all) != 0) return false;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Every descriptor is opened close-on-exec already; this also covers those of libraries.
        if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) return false;
#endif
        return true;
    }
    ~SpawnSetup() {
        if (attributesMade) posix_spawnattr_destroy(&attributes);
        if (actionsMade) posix_spawn_file_actions_destroy(&actions);
    }
};

} // namespace

bool StartDetachedProcess(const CString& path, const std::vector<CString>& argv) {
    if (path.IsEmpty()) return false;
    // posix_spawn wants pointers to mutable char, so the arguments are copied here. The strings
    // must not change or move once pointers holds their addresses.
    std::vector<std::string> words;
    words.reserve(argv.size());
    for (const CString& argument : argv)
        words.push_back(argument.str());
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.Make()) return false;
    pid_t child = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int error =
        posix_spawn(&child, path.GetString(), &setup.actions, &setup.attributes, pointers.data(), environ);
    if (error != 0) {
        Trace("process: %s could not be started: %s\n", path.GetString(), std::strerror(error));
        return false;
    }
    // Without a wait the ended child would remain a zombie. The id is captured by value because
    // this function returns long before the thread ends.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool IsRegularFile(const CString& path) {
    struct stat info {};
    return !path.IsEmpty() && ::stat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode);
}
