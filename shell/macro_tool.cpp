#include "shell/macro_tool.h"

#include "link/shell_services.h"
#include "shell/settings.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool StartMacroTool(const CString& path, const std::vector<CString>& arguments) {
    std::vector<char*> argv;
    std::vector<std::string> words{path.str()};
    for (const CString& argument : arguments)
        words.push_back(argument.str());
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The path is taken as it stands: no search, no shell, so no text of it is ever a command.
    if (posix_spawn(&child, path.GetString(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

bool FindMacroTool(CString& path) {
    struct stat info {};
    if (::stat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    CString chosen = "Cuesmith.EXE";
    if (!Shell().GetOpenFileName("Cuesmith.EXE|Cuesmith.EXE||", "Cuesmith.EXE", chosen)) return false;
    path = chosen;
    WriteProfileString("CuesmithPath", path);
    return true;
}
