/*
 * Joins the program's arguments into one text and searches such a text for the service switches.
 * Neither function calls the other; the caller passes the text on.
 */
#include "shell/command_line.h"

namespace {

// Find gives a position, so 0 is a match at the very start and only a negative result means
// absent.
u8 HasAnySpelling(const CString& text, const char* a, const char* b, const char* c) {
    return text.Find(a) >= 0 || text.Find(b) >= 0 || text.Find(c) >= 0 ? 1 : 0;
}

} // namespace

CommandLineSwitches FindSwitches(const CString& commandLineText) {
    const CString& text = commandLineText;
    CommandLineSwitches switches;
    switches.crx = HasAnySpelling(text, "crx", "CRX", "Crx");
    switches.loadKey = HasAnySpelling(text, "loadkey", "LOADKEY", "Loadkey");
    switches.slowDownload = HasAnySpelling(text, "slowdownload", "SLOWDOWNLOAD", "Slowdownload");
    switches.showDsfid = HasAnySpelling(text, "showdsfid", "SHOWDSFID", "ShowDSFID");
    return switches;
}

CString JoinCommandLine(int argc, char** argv) {
    CString text;
    if (!argv) return text;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        // The blank goes in only after earlier text, so "crx" and "loadkey" give "crx loadkey".
        if (!text.IsEmpty()) text += ' ';
        text += argv[i];
    }
    return text;
}
