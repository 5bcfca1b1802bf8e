// A burst of 100,000 I/O log entries with logging to the file on, shown in a visible log view that
// gets the event loop after every entry (as the program returns to it between service ticks): its
// time as a ratio to writing the same lines to a log file alone, and the longest time one entry kept
// the event loop waiting (emptying the full list included).
#include "link/app_state.h"
#include "link/shell_services.h"
#include "shell/log_file.h"
#include "shell/log_view.h"

#include "bench_ratio.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kEntries = 100000;

QApplication& GuiApplication() {
    static int argc = 1;
    static char name[] = "quillmark_bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
}

CString PathIn(const QTemporaryDir& dir, const char* name) {
    return CString(dir.filePath(name).toLocal8Bit().toStdString());
}

void BM_LogBurstWithFile(benchmark::State& state) {
    GuiApplication();
    QTemporaryDir dir;
    CAppState app;
    CLogFile logFile(app);
    logFile.m_bLogging = 1;
    logFile.m_strLogPath = PathIn(dir, "LOG.TXT");
    logFile.OpenLogFile();
    CLogFile referenceFile(app);
    referenceFile.m_bLogging = 1;
    referenceFile.m_strLogPath = PathIn(dir, "REFERENCE.TXT");
    referenceFile.OpenLogFile();
    if (!logFile.IsWriting() || !referenceFile.IsWriting()) {
        state.SkipWithError("cannot open the log files");
        return;
    }

    CLogView view(app, logFile, [] { return false; });
    view.resize(1000, 300);
    view.show();
    QApplication::processEvents();

    // A typical reply: Get Controller Inputs with its 12-byte frame.
    const u8 frame[] = {0xAA, 0x00, 0x0C, 0x01, 0x2F, 0x00, 0x00, 0x03, 0x41, 0x42, 0x43, 0x55};
    const CString rawLine = "01/01/2026 00:00:00 \t Raw Response \t Controller@Com1 \t 1 \t "
                            "[AA 00 0C 01 2F 00 00 03 41 42 43 55 ]";
    const CString textLine =
        "01/01/2026 00:00:00 \t Response \t Controller@Com1 \t 1 \t Get Controller Inputs "
        "\t 41 42 43 ";

    double longestStallMs = 0;
    RunRatio(
        state,
        [&] {
            for (int i = 0; i < kEntries; ++i) {
                auto start = std::chrono::steady_clock::now();
                view.AddEntry(LOG_RESPONSE, "", "", "Controller", "Com1", "1", "Get Controller Inputs",
                              "41 42 43 ", frame, sizeof frame);
                QApplication::processEvents();
                longestStallMs = std::max(longestStallMs, std::chrono::duration<double, std::milli>(
                                                              std::chrono::steady_clock::now() - start)
                                                              .count());
            }
        },
        [&] {
            for (int i = 0; i < kEntries; ++i) {
                referenceFile.WriteLogFileLine(rawLine);
                referenceFile.WriteLogFileLine(textLine);
            }
        });
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["rows_at_end"] = view.Model().rowCount();
}
BENCHMARK(BM_LogBurstWithFile)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
