#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// The four service switches of the command line; each is 1 when found, else 0.
struct CommandLineSwitches {
    u8 crx = 0, loadKey = 0, slowDownload = 0, showDsfid = 0;
};

// A switch is on when one of its three spellings occurs anywhere in the text, case-sensitive, even
// inside a longer word or a file name; no dash or slash is needed.
CommandLineSwitches FindSwitches(const CString& commandLineText);

// The text after the program name: the arguments joined by blanks.
CString JoinCommandLine(int argc, char** argv);
