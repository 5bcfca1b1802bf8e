// The I/O log: the list's cap, the rows, and the log file's lines byte for byte, written against a
// virtual clock in UTC so that every time stamp is known.
#include "link/app_state.h"
#include "link/device.h"
#include "platform/clock.h"
#include "shell/log_file.h"
#include "shell/log_model.h"
#include "shell/log_view.h"
#include "shell/settings.h"
#include "tests/support/recording_shell.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// Each byte is shown as two capital hex digits and a space, so this is "02 0A FF ". The 0x0A shows
// that a leading zero is kept.
const u8 kFrame[] = {0x02, 0x0A, 0xFF};
// 2026-01-01 00:00:00 UTC and 01:02:03 the same day.
constexpr std::time_t kStart = 1767225600;
// 3,600,000 + 120,000 + 3,000 milliseconds.
constexpr std::int64_t kOneHourTwoMinThreeSecMs = 3723000;

const char* const kStartStamp = "01/01/2026 00:00:00";
const char* const kLaterStamp = "01/01/2026 01:02:03";

// A file that cannot be opened reads as empty, so a test that needs to know a file is absent asks
// QFile::exists. Many tests call this while the log is still open, so they pass only if each line
// has left the program's buffers by the time the call that wrote it returns.
QByteArray ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The settings file as the program stores it, read and written beside shell/settings.
struct Profile {
    // Must use the same format, scope, names and group as the program, or the tests would look at
    // a different file. QSettings objects on one file in one process see each other's changes at
    // once, so a temporary Profile() is enough to read or set a value.
    Profile()
        : settings(QSettings::IniFormat, QSettings::UserScope, "Local AppWizard-Generated Applications",
                   "Quillmark Configuration Tool") {
        settings.beginGroup("Quillmark");
    }
    QVariant value(const char* name) { return settings.value(name); }
    void setValue(const char* name, const QVariant& value) { settings.setValue(name, value); }
    void remove(const char* name) { settings.remove(name); }
    QSettings settings;
};

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init and cleanup around each test and also around each data row, so every row
    // starts at kStart with its own folder, log file and view.
    void init();
    void cleanup();

    void listHoldsAtMost5001Rows();
    void suppressedEntryAddsNoRowButCapsAndWritesFile();
    void rowColumnsAndOwnTimeStamp();
    void hiddenRawBytesInListAndFile();
    void fileLinesForEveryKind_data();
    void fileLinesForEveryKind();
    void deviceTextLineBreaksStayOnOneFileLine();
    void deviceInformationRowNamesItsDevice();
    void headerAndFooter();
    void pausedLogWritesNothing();
    void includeDatesOnlyTogglesItsSetting();
    void miscInfoDuringQuietScanReachesFileOnly();
    void unopenablePathKeepsLoggingOff();
    void startLoggingCancelledTurnsLoggingOff();
    void startLoggingAgainReplacesEarlierFile();
    void readSettingsCountsOnlyOneAsOn();
    void clearEmptiesListOnly();
    void listShowsNewestRowAfterBurst();
    void burstKeepsEveryEntry();

private:
    // The words "date" and "time" are passed on purpose: rows and file lines show the clock's
    // stamp, so neither word may turn up in them.
    void AddCommand(const CString& detail = "Read Tag") {
        m_view->AddEntry(LOG_COMMAND, "date", "time", "Controller", "Com1", "1", detail, "", kFrame, 3);
    }
    // Logging on to a file in the temporary folder, header written at kStartStamp.
    void StartLogging() {
        // Each answer serves one file dialog. With none queued, the dialog counts as cancelled.
        m_shell->fileDialogAnswers.push_back(m_logPath);
        m_logFile->OnStartLogging();
        // A failure here leaves only this helper, and the calling test goes on to its own checks.
        QVERIFY(m_logFile->m_bLogging);
    }
    // The time is fixed at 00:00:00, so a test that compares with this has to start logging before
    // it moves the clock.
    QByteArray Header() const {
        return QByteArray("Log Started at 00:00:00  01/01/2026\nFilename = ") + m_logPath.GetString() + "\n";
    }
    QString LogPath() const { return QString::fromLatin1(m_logPath.GetString()); }
    // Reads the view's own model, which has an entry as soon as it is added. The model behind the
    // list widget follows later, at the next refresh.
    QString Cell(int row, int column) const {
        return m_view->Model().data(m_view->Model().index(row, column)).toString();
    }

    QTemporaryDir m_configHome;
    std::unique_ptr<QTemporaryDir> m_files;
    VirtualClock m_clock{kStart};
    std::unique_ptr<RecordingShell> m_shell;
    CAppState m_app;
    std::unique_ptr<CLogFile> m_logFile;
    std::unique_ptr<CLogView> m_view;
    CString m_logPath;
};

void LogViewTest::initTestCase() {
    QVERIFY(m_configHome.isValid());
    // Has to come before the first QSettings is made, in init, because Qt works out the user's
    // settings folder once and keeps it. It also keeps the tests away from the settings of whoever
    // runs them.
    qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
    qputenv("TZ", "UTC");
    // Makes the C library take up the new TZ; localtime_r need not look at it again by itself.
    tzset();
}

void LogViewTest::init() {
    Profile().remove("");
    // Assigned in place, so the address given to SetClock stays good and any time a former test
    // added is gone.
    m_clock = VirtualClock(kStart);
    SetClock(&m_clock);
    m_shell = std::make_unique<RecordingShell>();
    // Also assigned in place: the log file and the view are built on this object, and the tests
    // steer them by setting its flags.
    m_app = CAppState{};
    m_files = std::make_unique<QTemporaryDir>();
    m_logPath = CString(m_files->filePath("LOG.TXT").toLatin1().toStdString());
    m_logFile = std::make_unique<CLogFile>(m_app);
    m_view = std::make_unique<CLogView>(m_app, *m_logFile);
    g_pCurrentDevice = nullptr;
}

void LogViewTest::cleanup() {
    // Taken down against the order of init: the view was built on the log file and goes before it.
    // The clock goes last, when nothing is left that could ask for the time.
    m_view.reset();
    m_logFile.reset();
    m_shell.reset();
    g_pCurrentDevice = nullptr;
    SetClock(nullptr);
}

void LogViewTest::listHoldsAtMost5001Rows() {
    for (int i = 0; i < 5000; ++i)
        AddCommand();
    QCOMPARE(m_view->Model().rowCount(), 5000);
    AddCommand();
    QCOMPARE(m_view->Model().rowCount(), 5001);
    // This entry finds 5001 rows, so the list is emptied and the entry becomes its only row. The
    // cap does not drop just the oldest one.
    AddCommand("newest");
    QCOMPARE(m_view->Model().rowCount(), 1);
    QCOMPARE(Cell(0, CLogModel::ColDetail), QString("newest"));

    // Information rows obey the same cap.
    for (int i = 0; i < 5000; ++i)
        m_view->AddMiscInfo(0, "info");
    // The row left from above and 5000 more.
    QCOMPARE(m_view->Model().rowCount(), 5001);
    m_view->AddMiscInfo(0, "last");
    QCOMPARE(m_view->Model().rowCount(), 1);
    // The list follows within its refresh period.
    QTRY_COMPARE(m_view->List()->model()->rowCount(), 1);
}

void LogViewTest::suppressedEntryAddsNoRowButCapsAndWritesFile() {
    StartLogging();
    m_app.m_bLoggingPaused = 1; // keep the 5001 rows out of the file
    for (int i = 0; i < 5001; ++i)
        AddCommand();
    m_app.m_bLoggingPaused = 0;

    // The list is full at this point, so this one entry tests both effects: the cap still applies
    // although no row is to be added.
    m_app.m_bSuppressLogRow = 1;
    m_view->AddEntry(LOG_RESPONSE, "", "", "Controller", "Com1", "1", "String Received", "*secret", kFrame,
                     3);
    m_app.m_bSuppressLogRow = 0;

    // An ordinary entry would leave 1 row here. This one empties the full list and then adds
    // nothing.
    QCOMPARE(m_view->Model().rowCount(), 0);
    QCOMPARE(ReadWhole(LogPath()),
             Header() +
                 "01/01/2026 00:00:00 \t Raw Response \t Controller@Com1 \t 1 \t [02 0A FF ]\n"
                 "01/01/2026 00:00:00 \t Response \t Controller@Com1 \t 1 \t String Received \t *secret\n");
}

void LogViewTest::rowColumnsAndOwnTimeStamp() {
    m_clock.AdvanceMs(kOneHourTwoMinThreeSecMs);
    // The date and time given here differ from the clock, and the row must show the clock's.
    m_view->AddEntry(LOG_RESPONSE, "12/31/1999", "23:59:59", "Gateway", "10.0.0.5", "G3", "Get Inputs",
                     "41 42 ", kFrame, 3);
    m_view->AddEntry(LOG_COMMAND, "", "", "Controller", "Com1", "1", "Empty", "", nullptr, 0);
    m_view->AddEntry(0, "", "", "Controller", "Com1", "1", "Plain text", "ignored", kFrame, 3);
    m_view->AddMiscInfo(0, "Connected");

    QCOMPARE(m_view->Model().rowCount(), 4);
    // One string per column, in column order. The device cell joins two arguments with "@".
    const QStringList first{kLaterStamp, "Get Inputs", "Gateway@10.0.0.5", "G3", "41 42 ", "02 0A FF "};
    for (int column = 0; column < CLogModel::ColumnCount; ++column)
        QCOMPARE(Cell(0, column), first[column]);
    QCOMPARE(m_view->Model().Row(0).kind, u8(LOG_RESPONSE));
    // No bytes at all, given as a null pointer with length 0, make an empty cell.
    QCOMPARE(Cell(1, CLogModel::ColRawBytes), QString(""));
    // Kind 0 and information rows fill the time and the detail only.
    for (int row : {2, 3}) {
        QCOMPARE(m_view->Model().Row(row).kind, u8(0));
        QCOMPARE(Cell(row, CLogModel::ColTime), QString(kLaterStamp));
        for (int column = CLogModel::ColDevice; column < CLogModel::ColumnCount; ++column)
            QCOMPARE(Cell(row, column), QString(""));
    }
    QCOMPARE(Cell(2, CLogModel::ColDetail), QString("Plain text"));
    QCOMPARE(Cell(3, CLogModel::ColDetail), QString("Connected"));
    QCOMPARE(m_view->Model().headerData(CLogModel::ColRawBytes, Qt::Horizontal).toString(),
             QString("Raw Bytes"));
}

void LogViewTest::hiddenRawBytesInListAndFile() {
    StartLogging();
    AddCommand("before");
    m_app.m_bHideRawBytes = 1;
    const u8 key[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    m_view->AddEntry(LOG_COMMAND, "", "", "Controller", "Com1", "1", "Load Mifare Key", "", key, sizeof key);
    m_view->AddEntry(LOG_RESPONSE, "", "", "Controller", "Com1", "1", "Load Mifare Key", "", key, sizeof key);
    m_view->AddEntry(LOG_TIMEOUT, "", "", "Controller", "Com1", "1", "Timed out", "", key, sizeof key);

    // Added before the flag was set, so it keeps its bytes: the flag acts when an entry is added
    // and does not change the rows already there.
    QCOMPARE(Cell(0, CLogModel::ColRawBytes), QString("02 0A FF "));
    for (int row = 1; row < 4; ++row)
        QCOMPARE(Cell(row, CLogModel::ColRawBytes), QString("Security Information Not Displayed"));
    const QByteArray file = ReadWhole(LogPath());
    // The first key byte would be printed as "A0", so this catches key bytes in any line of the
    // file, whatever its layout.
    QVERIFY(!file.contains("A0"));
    // A timeout has no raw line in the file, although its row in the list has a raw bytes cell.
    // The notice therefore appears twice in the file and three times in the list.
    QCOMPARE(file, Header() +
                       "01/01/2026 00:00:00 \t Raw Command \t Controller@Com1 \t 1 \t [02 0A FF ]\n"
                       "01/01/2026 00:00:00 \t Command \t Controller@Com1 \t 1 \t before \t \n"
                       "01/01/2026 00:00:00 \t Raw Command \t Controller@Com1 \t 1 \t [Security Information "
                       "Not Displayed]\n"
                       "01/01/2026 00:00:00 \t Command \t Controller@Com1 \t 1 \t Load Mifare Key \t \n"
                       "01/01/2026 00:00:00 \t Raw Response \t Controller@Com1 \t 1 \t [Security Information "
                       "Not Displayed]\n"
                       "01/01/2026 00:00:00 \t Response \t Controller@Com1 \t 1 \t Load Mifare Key \t \n"
                       "01/01/2026 00:00:00 \t Timeout \t Controller@Com1 \t 1 \t Timed out \t \n");
}

void LogViewTest::fileLinesForEveryKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("lines");
    const QByteArray raw = "01/01/2026 01:02:03 \t Raw %1 \t Hub@Com4 \t 7 \t [02 0A FF ]\n";
    const QByteArray text = "01/01/2026 01:02:03 \t %1 \t Hub@Com4 \t 7 \t Detail text \t 30 31 \n";
    // A null rawWord stands for a kind that writes no raw line, so its entry gives one line where
    // the others give two.
    auto lines = [&](const char* rawWord, const char* kindWord) {
        QByteArray result = rawWord ? QString(raw).arg(rawWord).toLatin1() : QByteArray();
        return result + QString(text).arg(kindWord).toLatin1();
    };
    // For kind 0 the detail text also takes the place of the kind word, so it appears twice in the
    // line.
    QTest::newRow("text") << 0 << lines(nullptr, "Detail text");
    QTest::newRow("command") << 1 << lines("Command", "Command");
    QTest::newRow("response") << 2 << lines("Response", "Response");
    // Kinds 2 to 5 share the raw word "Response"; only the text line tells them apart.
    QTest::newRow("notification") << 3 << lines("Response", "Notification");
    // The word is padded with five spaces, and the comparison is exact, so they count.
    QTest::newRow("error") << 4 << lines("Response", "Error     ");
    QTest::newRow("detail") << 5 << lines("Response", "Detail");
    QTest::newRow("timeout") << 6 << lines(nullptr, "Timeout");
    // A kind with no word of its own still gets its text line, with nothing between the tabs.
    QTest::newRow("unknown") << 7 << lines(nullptr, "");
}

void LogViewTest::fileLinesForEveryKind() {
    QFETCH(int, kind);
    QFETCH(QByteArray, lines);
    StartLogging();
    // The clock moves after the header is written, so the entry's 01:02:03 shows that the stamp is
    // taken when an entry is added, not when the file is opened.
    m_clock.AdvanceMs(kOneHourTwoMinThreeSecMs);
    m_view->AddEntry(u8(kind), "", "", "Hub", "Com4", "7", "Detail text", "30 31 ", kFrame, 3);
    QCOMPARE(ReadWhole(LogPath()), Header() + lines);
}

void LogViewTest::deviceTextLineBreaksStayOnOneFileLine() {
    StartLogging();
    // Each CR or LF becomes one space, so "A\r\nB" has two spaces in the file and "x\ny" has one.
    // If the breaks were kept, received text could begin a line that reads like an entry of its
    // own.
    m_view->AddEntry(LOG_RESPONSE, "", "", "Hub", "Com4", "7", "String Received: A\r\nB", "x\ny", kFrame, 3);
    m_view->AddMiscInfo(0, "# Name\nforged line");
    QCOMPARE(ReadWhole(LogPath()),
             Header() + "01/01/2026 00:00:00 \t Raw Response \t Hub@Com4 \t 7 \t [02 0A FF ]\n"
                        "01/01/2026 00:00:00 \t Response \t Hub@Com4 \t 7 \t String Received: A  B \t x y\n"
                        "01/01/2026 00:00:00 \t Misc Info \t # Name forged line\n");
    // The list shows the text as received.
    QCOMPARE(Cell(0, CLogModel::ColDetail), QString("String Received: A\r\nB"));
}

// An information row about one connection names it in the list and in its file line.
void LogViewTest::deviceInformationRowNamesItsDevice() {
    StartLogging();
    // The file line puts device and node before the text, while the list has the text in its
    // second column. A line from AddMiscInfo goes straight from "Misc Info" to the text.
    m_view->AddDeviceMiscInfo("Gateway", "127.0.0.1", "Node 32", "Receive failed with error code 0");
    QCOMPARE(m_view->Model().Row(0).kind, u8(0));
    const QStringList cells{
        "01/01/2026 00:00:00", "Receive failed with error code 0", "Gateway@127.0.0.1", "Node 32", "", ""};
    for (int column = 0; column < CLogModel::ColumnCount; ++column)
        QCOMPARE(Cell(0, column), cells[column]);
    QCOMPARE(ReadWhole(LogPath()), Header() +
                                       "01/01/2026 00:00:00 \t Misc Info \t Gateway@127.0.0.1 \t Node 32 "
                                       "\t Receive failed with error code 0\n");
}

void LogViewTest::headerAndFooter() {
    StartLogging();
    QCOMPARE(Profile().value("LoggingPath").toString(), LogPath());
    // Path and switch are stored when logging starts, so they do not depend on a proper stop.
    QCOMPARE(Profile().value("Logging").toInt(), 1);
    // The buffer is there but the length is 0: the raw line is still written, with empty brackets.
    m_view->AddEntry(LOG_COMMAND, "", "", "Controller", "Com1", "1", "Zero", "", kFrame, 0);
    m_clock.AdvanceMs(kOneHourTwoMinThreeSecMs);
    // Goes into the file as given, with no time stamp and with a newline added.
    m_logFile->WriteLogFileLine("Unable to connect!");
    m_logFile->OnStopLogging();

    QCOMPARE(ReadWhole(LogPath()), Header() +
                                       "01/01/2026 00:00:00 \t Raw Command \t Controller@Com1 \t 1 \t []\n"
                                       "01/01/2026 00:00:00 \t Command \t Controller@Com1 \t 1 \t Zero \t \n"
                                       "Unable to connect!\n"
                                       "Log Ended at 01:02:03  01/01/2026\n\n");
    QCOMPARE(m_shell->messageBoxes.size(), std::size_t(1));
    // The box shows the footer with one newline less than the file, where an extra one leaves a
    // blank line after each log.
    QCOMPARE(m_shell->messageBoxes[0], CString("Log Ended at 01:02:03  01/01/2026\n"));
    QVERIFY(!m_logFile->m_bLogging);
    QVERIFY(!m_logFile->m_pLogFile);
    QCOMPARE(Profile().value("Logging").toInt(), 0);

    // Stopped: later entries and a second Stop change nothing.
    AddCommand();
    m_logFile->OnStopLogging();
    QCOMPARE(m_shell->messageBoxes.size(), std::size_t(1));
    QVERIFY(ReadWhole(LogPath()).endsWith("Log Ended at 01:02:03  01/01/2026\n\n"));
}

void LogViewTest::pausedLogWritesNothing() {
    CLoggingActions actions(*m_logFile);
    QMenu menu;
    actions.AddTo(&menu);
    actions.m_pLoggingPaused->trigger();
    QVERIFY(m_app.m_bLoggingPaused);
    QVERIFY(actions.m_pLoggingPaused->isChecked());
    // The paused state is stored under the key LoggingTagDataOnly, so that is the name to look for
    // in the settings.
    QCOMPARE(Profile().value("LoggingTagDataOnly").toInt(), 1);

    StartLogging(); // the header is a line like any other
    AddCommand();
    m_view->AddMiscInfo(0, "info");
    m_logFile->OnStopLogging();
    // Header and footer are held back too, so the file stays empty. The list still gets both rows,
    // and stopping still shows its box.
    QCOMPARE(ReadWhole(LogPath()), QByteArray());
    QCOMPARE(m_view->Model().rowCount(), 2);
    QCOMPARE(m_shell->messageBoxes.back(), CString("Log Ended at 00:00:00  01/01/2026\n"));

    actions.m_pLoggingPaused->trigger();
    QVERIFY(!m_app.m_bLoggingPaused);
    QVERIFY(!actions.m_pLoggingPaused->isChecked());
    QCOMPARE(Profile().value("LoggingTagDataOnly").toInt(), 0);

    StartLogging();
    m_app.m_bLoggingPaused = 1; // set elsewhere: the menu's check follows it when it shows
    // Emitted by hand, which brings the check up to date without opening the menu.
    emit menu.aboutToShow();
    QVERIFY(actions.m_pLoggingPaused->isChecked());
    AddCommand();
    m_app.m_bLoggingPaused = 0;
    m_view->AddMiscInfo(0, "resumed");
    // The entry made during the pause is gone for good; resuming does not write it afterwards. The
    // header comes first again, so starting on the same path began with an empty file.
    QCOMPARE(ReadWhole(LogPath()), Header() + "01/01/2026 00:00:00 \t Misc Info \t resumed\n");
}

void LogViewTest::includeDatesOnlyTogglesItsSetting() {
    CLoggingActions actions(*m_logFile);
    StartLogging();
    actions.m_pIncludeDates->trigger();
    QVERIFY(m_app.m_bLogDates);
    QVERIFY(actions.m_pIncludeDates->isChecked());
    QCOMPARE(Profile().value("LoggingIncludeDates").toInt(), 1);
    AddCommand();
    actions.m_pIncludeDates->trigger();
    QVERIFY(!m_app.m_bLogDates);
    QCOMPARE(Profile().value("LoggingIncludeDates").toInt(), 0);
    AddCommand();

    // Dates on or off, list and file carry them.
    QCOMPARE(Cell(0, CLogModel::ColTime), QString(kStartStamp));
    QCOMPARE(Cell(1, CLogModel::ColTime), QString(kStartStamp));
    const QByteArray lines = "01/01/2026 00:00:00 \t Raw Command \t Controller@Com1 \t 1 \t [02 0A FF ]\n"
                             "01/01/2026 00:00:00 \t Command \t Controller@Com1 \t 1 \t Read Tag \t \n";
    // The clock stands still, so the entry made with dates on and the one made with them off must
    // give the same two lines.
    QCOMPARE(ReadWhole(LogPath()), Header() + lines + lines);
}

void LogViewTest::miscInfoDuringQuietScanReachesFileOnly() {
    StartLogging();
    CDevice device;
    g_pCurrentDevice = &device;
    // While the current device is quiet, an information row goes to the file but not to the list.
    device.m_connection.m_bQuiet = 1;
    m_view->AddMiscInfo(0, "Connection failed to Com3");
    QCOMPARE(m_view->Model().rowCount(), 0);

    device.m_connection.m_bQuiet = 0;
    m_view->AddMiscInfo(0, "Connected");
    // With no current device nothing counts as quiet, so the next row reaches list and file.
    g_pCurrentDevice = nullptr;
    m_view->AddMiscInfo(0, "No device");
    QCOMPARE(m_view->Model().rowCount(), 2);
    QCOMPARE(Cell(0, CLogModel::ColDetail), QString("Connected"));
    QCOMPARE(ReadWhole(LogPath()), Header() +
                                       "01/01/2026 00:00:00 \t Misc Info \t Connection failed to Com3\n"
                                       "01/01/2026 00:00:00 \t Misc Info \t Connected\n"
                                       "01/01/2026 00:00:00 \t Misc Info \t No device\n");
}

void LogViewTest::unopenablePathKeepsLoggingOff() {
    // The folder does not exist, so the file cannot be created in it.
    const CString missing = CString(m_files->filePath("no such folder/LOG.TXT").toLatin1().toStdString());
    m_shell->fileDialogAnswers.push_back(missing);
    m_logFile->OnStartLogging();

    QCOMPARE(m_shell->messageBoxes.size(), std::size_t(1));
    QCOMPARE(m_shell->messageBoxes[0], "Error: Could not open log file " + missing);
    QVERIFY(!m_logFile->m_bLogging);
    QVERIFY(!m_logFile->m_pLogFile);
    // The choice is remembered: the next start tries the file again.
    QCOMPARE(Profile().value("Logging").toInt(), 1);

    // With no open file, writing a line and stopping must both do nothing, and the row still goes
    // to the list. The box count stays at 1 because stopping shows its footer only when a log was
    // running.
    AddCommand();
    m_logFile->WriteLogFileLine("Unable to connect!");
    m_logFile->OnStopLogging();
    QCOMPARE(m_shell->messageBoxes.size(), std::size_t(1));
    QCOMPARE(m_view->Model().rowCount(), 1);

    // At start-up the same.
    Profile().setValue("LoggingPath", QString::fromLatin1(missing.GetString()));
    m_logFile->ReadSettings();
    // ReadSettings takes over the stored switch without trying the path. OpenLogFile then finds
    // that the file cannot be opened and turns logging off again.
    QVERIFY(m_logFile->m_bLogging);
    m_logFile->OpenLogFile();
    QVERIFY(!m_logFile->m_bLogging);
    QCOMPARE(m_shell->messageBoxes.size(), std::size_t(2));
}

void LogViewTest::startLoggingCancelledTurnsLoggingOff() {
    StartLogging();
    AddCommand("kept");
    m_logFile->OnStartLogging(); // no answer scripted: cancelled
    QVERIFY(!m_logFile->m_bLogging);
    // Cancelling ends logging for this run only. The stored switch and path stay, where
    // OnStopLogging would have set the switch to 0.
    QCOMPARE(Profile().value("Logging").toInt(), 1);
    QCOMPARE(Profile().value("LoggingPath").toString(), LogPath());
    AddCommand("dropped");
    QVERIFY(!ReadWhole(LogPath()).contains("dropped"));
    QVERIFY(ReadWhole(LogPath()).contains("kept"));
    // No footer box is shown either, unlike after OnStopLogging.
    QVERIFY(m_shell->messageBoxes.empty());
}

void LogViewTest::startLoggingAgainReplacesEarlierFile() {
    StartLogging();
    AddCommand("first file");
    const CString second = CString(m_files->filePath("SECOND.TXT").toLatin1().toStdString());
    m_shell->fileDialogAnswers.push_back(second);
    // The first log is still running here. No stop is needed in between: from now on entries go to
    // the second file only.
    m_logFile->OnStartLogging();
    AddCommand("second file");

    QVERIFY(!ReadWhole(LogPath()).contains("second file"));
    const QByteArray secondFile = ReadWhole(QString::fromLatin1(second.GetString()));
    QVERIFY(secondFile.startsWith(QByteArray("Log Started at 00:00:00  01/01/2026\nFilename = ") +
                                  second.GetString() + "\n"));
    QVERIFY(secondFile.contains("second file"));
    QCOMPARE(Profile().value("LoggingPath").toString(), QString::fromLatin1(second.GetString()));
}

void LogViewTest::readSettingsCountsOnlyOneAsOn() {
    m_logFile->ReadSettings();
    // Nothing has been stored yet, so these are the defaults: the default path, with logging off.
    QCOMPARE(m_logFile->m_strLogPath, DefaultLogPath());
    QVERIFY(!m_logFile->m_bLogging);

    // 2 is not zero but does not count as on; only 1 does.
    Profile().setValue("Logging", 2);
    Profile().setValue("LoggingTagDataOnly", 1);
    Profile().setValue("LoggingIncludeDates", 1);
    Profile().setValue("LoggingPath", LogPath());
    m_logFile->ReadSettings();
    QVERIFY(!m_logFile->m_bLogging);
    // QCOMPARE wants both sides of the same type, and the flags are u8.
    QCOMPARE(m_app.m_bLoggingPaused, u8(1));
    QCOMPARE(m_app.m_bLogDates, u8(1));
    QCOMPARE(m_logFile->m_strLogPath, m_logPath);
    m_logFile->OpenLogFile(); // logging off: nothing is opened
    QVERIFY(!m_logFile->m_pLogFile);
    // Checked on disk as well, since opening the file for writing would have created it even if
    // nothing had been written.
    QVERIFY(!QFile::exists(LogPath()));
}

void LogViewTest::clearEmptiesListOnly() {
    StartLogging();
    AddCommand();
    m_view->Clear();
    QCOMPARE(m_view->Model().rowCount(), 0);
    QVERIFY(ReadWhole(LogPath()).contains("Read Tag"));
    // Rows can be added as usual after a clear.
    AddCommand();
    QCOMPARE(m_view->Model().rowCount(), 1);
}

void LogViewTest::listShowsNewestRowAfterBurst() {
    // Small enough that 201 rows cannot fit, so there is something to scroll.
    m_view->resize(600, 200);
    m_view->show();
    // The scroll range and rowAt depend on the real size of the list, which is settled only once
    // the window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    for (int i = 0; i < 200; ++i)
        AddCommand(FormatText("entry %d", i));
    m_view->AddEntry(LOG_TIMEOUT, "", "", "Controller", "Com1", "1", "last", "", nullptr, 0);
    QTableView* list = m_view->findChild<QTableView*>("logList");
    QVERIFY(list);
    // The burst is shown once the refresh period has passed: scrolled to the newest row.
    QTRY_VERIFY(list->updatesEnabled());
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    // 200 entries and the one after them make rows 0 to 200. The lowest visible pixel must belong
    // to row 200, so the newest row is really in view and not just below the edge.
    QCOMPARE(list->rowAt(list->viewport()->height() - 1), 200);
}

// A burst over more than two caps with the file on: the rows and the file get every entry as it
// comes; the list lays out the burst once per refresh and then shows exactly the model's rows.
void LogViewTest::burstKeepsEveryEntry() {
    StartLogging();
    m_view->resize(600, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // The model behind the list widget, as opposed to Model(), which takes every entry at once.
    // The test compares the two.
    QAbstractItemModel* shown = m_view->List()->model();
    int shownInsertions = 0;
    connect(shown, &QAbstractItemModel::rowsInserted, this, [&] { ++shownInsertions; });
    constexpr int kEntries = 12000;
    for (int i = 0; i < kEntries; ++i)
        AddCommand(FormatText("entry %d", i));
    // Rows go 1..5001; the entry that finds 5001 rows empties the list first.
    constexpr int kRowsLeft = (kEntries - 1) % 5001 + 1;
    // 11999 % 5001 is 1997, so 1998 rows are left. Entries 5001 and 10002 each found the list full
    // and emptied it, which makes 10002 the first row and 11999 the last.
    QCOMPARE(m_view->Model().rowCount(), kRowsLeft);
    QCOMPARE(m_view->Model().Row(kRowsLeft - 1).detail, CString("entry 11999"));
    // Counted before the QTRY_COMPARE below runs the event loop and lets the pending refresh
    // through.
    QVERIFY(shownInsertions <= 1); // the first entry of the burst, at most

    QTRY_COMPARE(shown->rowCount(), kRowsLeft);
    QCOMPARE(shown->index(kRowsLeft - 1, CLogModel::ColDetail).data().toString(),
             QStringLiteral("entry 11999"));
    QCOMPARE(shown->index(0, CLogModel::ColDetail).data().toString(), QStringLiteral("entry 10002"));

    const QList<QByteArray> lines = ReadWhole(LogPath()).split('\n');
    int entryLines = 0;
    // The raw line reads "\t Raw Command", which does not match because the tab must stand
    // directly before the word. Each entry is so counted once, though it has two lines.
    for (const QByteArray& line : lines)
        if (line.contains(" \t Command \t ")) ++entryLines;
    QCOMPARE(entryLines, kEntries);
    // The file ends in a newline, so split gives an empty last item and the last real line is the
    // one before it.
    QVERIFY(lines.at(lines.size() - 2).contains("entry 11999"));
}

QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
