#include "shell/macro_tool.h"

#include "link/shell_services.h"
#include "platform/process.h"
#include "shell/settings.h"

bool StartMacroTool(const CString& path, const std::vector<CString>& arguments) {
    // The path is taken as it stands: no search, no shell, so no text of it is ever a command.
    std::vector<CString> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return StartDetachedProcess(path, argv);
}

bool FindMacroTool(CString& path) {
    if (IsRegularFile(path)) return true;
    CString chosen = "Cuesmith.EXE";
    if (!Shell().GetOpenFileName("Cuesmith.EXE|Cuesmith.EXE||", "Cuesmith.EXE", chosen)) return false;
    path = chosen;
    WriteProfileString("CuesmithPath", path);
    return true;
}
