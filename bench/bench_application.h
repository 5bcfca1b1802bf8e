#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <ctime>

// Processor time of the given clock (the process's, or the calling thread's), in seconds.
inline double CpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One application for the whole run (another benchmark's, when it made one first), on the offscreen
// platform, with settings of its own so that the user's logging settings are never read.
inline void EnsureApplication() {
    static QTemporaryDir configHome;
    static bool prepared = [] {
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        qputenv("HOME", configHome.path().toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    (void)prepared;
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "quillmark_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at the end of the process Qt's own globals are already gone.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}
