#pragma once

#include "link/device.h"
#include "tests/support/recording_shell.h"

// Sets the flags that the replies of a software download, of the gateway's download mode and of a
// configuration segment set, from those replies as they are logged: a stand-in for reply handlers
// that this build does not have yet, so that the transfer tools can be driven end to end. Setting a
// flag the handler has already set changes nothing, so it may stay beside the real handlers.
void InstallDownloadReplyFlags(RecordingShell& shell, CDevice& device);
