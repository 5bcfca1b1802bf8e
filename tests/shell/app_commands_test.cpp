// The main menu's application commands on the running application: the menu in its order and its
// states at both user levels, the maintenance login and the password change through their dialogs,
// the counters, the tag-data notation, the gateway-only commands, the register defaults, the macro
// tool and the About box.
#include "link/device.h"
#include "shell/com_port_probe.h"
#include "shell/log_view.h"
#include "shell/main_frame.h"
#include "shell/prop_view.h"
#include "shell/property_sheet_base.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"
#include "shell/tools/about_dlg.h"
#include "shell/tools/change_password_dlg.h"
#include "shell/tools/maintenance_password_dlg.h"
#include "tests/shell/modal_box_closer.h"
#include "tests/shell/private_home.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <deque>
#include <optional>

namespace {

// initTestCase hands this to the application through the environment. Its lower-case form serves
// as a wrong password, which shows that case counts.
constexpr const char* kInitialPassword = "Sesame-42";

// The name is the action's object name, not its menu text. Callers use the result unchecked, so it
// has to exist.
QAction* Action(CQuillmarkApp& app, const char* name) {
    return app.MainFrame()->findChild<QAction*>(QString::fromLatin1(name));
}

// Chooses a menu item as the user does: the menu's states are brought up to date when it opens.
void Choose(CQuillmarkApp& app, const char* name) {
    // trigger() does nothing on a disabled action, so with stale states a command could be skipped
    // without a sign. The states are not refreshed again afterwards; tests that read them do that
    // themselves.
    app.MainFrame()->UpdateCommandStates();
    Action(app, name)->trigger();
}

// A missing file and an empty one both give an empty array, so a waiting comparison can simply try
// again until the text is there.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The connect dialog answered once with these choices, then cancelled; like the dialog, it finds
// the COM ports present.
ConnectDialogRunner ConnectOnce(std::optional<ConnectChoices> choices) {
    // The answer sits behind a shared pointer so that copies of the runner use up the same one; an
    // answer held by value would be given once per copy.
    auto remaining = std::make_shared<std::optional<ConnectChoices>>(std::move(choices));
    return [remaining](QWidget*) {
        ProbeComPortTable(App());
        std::optional<ConnectChoices> answer = *remaining;
        // This empties the optional, not the pointer: the next call finds no choices and returns
        // nothing, which stands for Cancel.
        remaining->reset();
        return answer;
    };
}

// The tests use kind 2 for a serial controller and kind 17 with a host for a gateway. Serial and
// network fields are filled in together, so one helper serves both.
ConnectChoices Offline(u8 kind, const char* host = "") {
    ConnectChoices choices;
    choices.m_nDeviceKind = kind;
    choices.m_nComPort = 1;
    choices.m_nBaudIndex = 4;
    choices.m_strHost = host;
    choices.m_nPort = 2101;
    choices.m_bOffline = 1;
    return choices;
}

// The replacements have to be in place before InitInstance, which is where the application starts
// up. Without choices the connect dialog counts as cancelled and the application runs with no
// device chosen.
bool Start(CQuillmarkApp& app, std::optional<ConnectChoices> choices = {}) {
    app.m_readLogicalDpi = [] { return LogicalDpi{96, 96}; };
    // This keeps the Sound command disabled whatever the machine has, which is why the login test
    // leaves that command out of its check.
    app.m_audioOutputPresent = [] { return false; };
    app.m_runConnectDialog = ConnectOnce(std::move(choices));
    char name[] = "quillmark";
    char* argv[] = {name, nullptr};
    return app.InitInstance(1, argv);
}

// Plays the user of the two password dialogs: each showing takes the next answer, the texts typed
// into the fields in order, or Cancel; it notes what the fields held when the dialog came up.
class PasswordUser : public QObject {
public:
    struct Answer {
        QStringList texts; // empty: Cancel
    };
    // When the answers run out a dialog is cancelled, so one that shows more often than expected
    // ends in a failed comparison and not in a hang.
    std::deque<Answer> answers;
    std::vector<QStringList> shownWith;
    QStringList titles;

    PasswordUser() {
        // While a modal dialog is up the test itself is held inside Choose; the timer still fires
        // in the dialog's event loop and can act as the user from there.
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
        m_poll.start();
    }

private:
    void Poll() {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A dialog that was already answered is passed over until it has gone or is released
        // below, so one showing does not use up two answers.
        if (!dialog || !dialog->isVisible() || dialog == m_answered) return;
        // Message boxes and other dialogs are left alone; the tests have a ModalBoxCloser for the
        // boxes.
        if (!qobject_cast<CMaintenancePasswordDlg*>(dialog) && !qobject_cast<CChangePasswordDlg*>(dialog))
            return;
        m_answered = dialog;
        titles << dialog->windowTitle();
        // Answers are matched to fields by position. For the password change the order is old, new
        // and verify.
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        QStringList held;
        for (QLineEdit* field : fields)
            held << field->text();
        // Noted before anything is typed, so a test can check which text was kept from the showing
        // before.
        shownWith.push_back(held);
        const Answer answer = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) answers.pop_front();
        if (answer.texts.isEmpty()) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
            return;
        }
        for (int i = 0; i < fields.size() && i < answer.texts.size(); ++i) {
            // Text left from a refused attempt has to go first, or the new answer would be added
            // to it. An empty answer text leaves the field empty, since keyClicks then types
            // nothing.
            fields[i]->selectAll();
            QTest::keyClick(fields[i], Qt::Key_Delete);
            QTest::keyClicks(fields[i], answer.texts[i]);
        }
        // m_answered still names the dialog while the click is handled, so a timer tick in an
        // event loop nested in it does not answer the dialog twice.
        QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
        m_answered = nullptr; // the same object shows again after an error
        m_lastClosed = dialog;
    }

    QTimer m_poll;
    // A QPointer turns null when its dialog is destroyed, so a later dialog created at the same
    // address is not taken for the answered one.
    QPointer<QDialog> m_answered;
    QPointer<QDialog> m_lastClosed;
};

QStringList BoxTexts(const ModalBoxCloser& closer) {
    QStringList texts;
    for (const ModalBoxCloser::Seen& box : closer.seen)
        texts << box.text;
    return texts;
}

// Reads the sheet shown at the moment of the call, so lists taken before and after a command can
// be compared. Without a view or a sheet the list is empty.
QStringList PageClasses(CQuillmarkApp&) {
    QStringList classes;
    CPropertySheetBase* sheet = g_pPropView ? g_pPropView->Sheet() : nullptr;
    for (int i = 0; sheet && i < sheet->count(); ++i)
        classes << QString::fromLatin1(sheet->widget(i)->metaObject()->className());
    return classes;
}

} // namespace

// Each test declares its helpers before its application, so they are at work while Start runs and
// outlive the application at the end of the test.
class AppCommandsTest : public QObject {
    Q_OBJECT

    PrivateHome m_home;

private slots:
    void initTestCase() {
        QVERIFY(m_home.Install());
        qputenv("QUILLMARK_INITIAL_PASSWORD", kInitialPassword);
    }
    void init() {
        // The settings outlive a test: without this, a password stored by one would decide the
        // login of the next.
        PrivateHome::ClearSettings();
        // No serial port is offered unless a test names one after this.
        SetSerialPortsEnv({});
    }

    // The whole main menu in its order.
    void menuInOrder() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app));
        QStringList menus;
        for (QAction* top : app.MainFrame()->menuBar()->actions()) {
            QStringList items;
            // Visibility is not looked at, so Show DSFID Options is listed here although the
            // normal level hides it. A submenu appears by its title only.
            for (QAction* item : top->menu()->actions())
                if (!item->isSeparator()) items << item->text();
            menus << top->text() + ": " + items.join(", ");
        }
        QCOMPARE(menus,
                 (QStringList{
                     "&File: Save Controller Configuration To File, Load Controller Configuration From "
                     "File, Save Gateway/Hub Configuration To File, Load Gateway/Hub Configuration From "
                     "File, E&xit",
                     "Connect: Connect New Device, Disconnect Device",
                     "&Options: Sound, Display Tag Data As, Logging, Tag Read Sound, R/W Error Sound, "
                     "Switch User Level, Show DSFID Options",
                     "&Tools: Refresh Node Status (Gateway/Hub), Run &Cuesmith..., Restore and Save RC632 "
                     "Register Default Values, Multiple Controller Update (Gateway/Hub)",
                     "&View: Clear Log Window, Reset Counters, Show Demo Window, Color Scheme",
                     "&Help: &About..."}));
        // Comparing with the standard keys and not with written-out ones lets the expectation
        // follow the platform's own bindings.
        QCOMPARE(Action(app, "actionConnectNewDevice")->shortcut(), QKeySequence(QKeySequence::New));
        QCOMPARE(Action(app, "actionLoadControllerConfiguration")->shortcut(),
                 QKeySequence(QKeySequence::Open));
        QCOMPARE(Action(app, "actionSaveControllerConfiguration")->shortcut(),
                 QKeySequence(QKeySequence::Save));
        QCOMPARE(Action(app, "actionExit")->shortcut(), QKeySequence(QKeySequence::Quit));
    }

    // The login with the installation's initial password (a wrong capitalisation first), the menu
    // at the maintenance level, the pages shown again, then Normal and a second login.
    void maintenanceLoginAndBack() {
        ModalBoxCloser closer;
        PasswordUser user;
        // Both answers are used by a single choice of the command: the refused password brings the
        // dialog back, and the second showing takes the second one.
        user.answers = {{{"sesame-42"}}, {{kInitialPassword}}};
        CQuillmarkApp app;
        QVERIFY(Start(app, Offline(2)));
        // Kept for the comparison after the return to Normal, which has to bring back the same
        // pages in the same order.
        const QStringList normalPages = PageClasses(app);
        QVERIFY(normalPages.contains("CSerialControllerPage"));
        const QStringList maintenanceOnly = {"actionNormal", "actionChangePassword",
                                             "actionRestoreRegisterDefaults",
                                             "actionMultipleControllerUpdate"};
        // Every other command is offered at both levels ("Sound" needs a sound device, which this
        // run has not).
        auto othersEnabled = [&] {
            // The result is the name of the first command found disabled, so a failed comparison
            // says which one it was; an empty string means that none was found.
            app.MainFrame()->UpdateCommandStates();
            for (QAction* action : app.MainFrame()->findChildren<QAction*>()) {
                const QString name = action->objectName();
                // Entries that only open a submenu and hidden commands are passed over, as are
                // actions without a command name. The two levels differ in just the names left out
                // here.
                if (!name.startsWith("action") || maintenanceOnly.contains(name) ||
                    name == "actionMaintenance" || name == "actionSound" || action->menu() ||
                    !action->isVisible())
                    continue;
                if (!action->isEnabled()) return name;
            }
            return QString();
        };
        QCOMPARE(othersEnabled(), QString());
        app.MainFrame()->UpdateCommandStates();
        QVERIFY(Action(app, "actionMaintenance")->isEnabled());
        for (const QString& name : maintenanceOnly)
            QVERIFY2(!Action(app, qPrintable(name))->isEnabled(), qPrintable(name));
        QVERIFY(!Action(app, "actionShowDsfidOptions")->isVisible());
        // Starting offline raises a box of its own, which would otherwise head the list compared
        // below.
        closer.seen.clear();

        Choose(app, "actionMaintenance");
        QCOMPARE(BoxTexts(closer), (QStringList{"Invalid Password", "Maintenance Login Successful"}));
        QCOMPARE(app.m_bMaintenance, u8(1));
        QCOMPARE(user.titles, (QStringList{"Maintenance Mode Password", "Maintenance Mode Password"}));
        QCOMPARE(user.shownWith[1], QStringList{"sesame-42"}); // shown again with the text typed before
        // The stored password is the protected form, never the text.
        const CString stored = GetProfileString("Password", "");
        // Find gives a negative index when the text does not occur. An empty string would pass
        // that search as well, hence the separate check that something is stored.
        QVERIFY(!stored.IsEmpty() && stored.Find(kInitialPassword) < 0);
        app.MainFrame()->UpdateCommandStates();
        QVERIFY(!Action(app, "actionMaintenance")->isEnabled());
        for (const QString& name : maintenanceOnly)
            QVERIFY2(Action(app, qPrintable(name))->isEnabled(), qPrintable(name));
        QCOMPARE(othersEnabled(), QString());
        QVERIFY(Action(app, "actionShowDsfidOptions")->isVisible());
        QVERIFY(PageClasses(app).contains("CSerialControllerPageEng"));

        Choose(app, "actionNormal");
        QCOMPARE(app.m_bMaintenance, u8(0));
        QVERIFY(!Action(app, "actionShowDsfidOptions")->isVisible());
        QCOMPARE(PageClasses(app), normalPages);

        // The first list is used up by now, so the second login needs its own answer; without one
        // the dialog would be cancelled.
        user.answers = {{{kInitialPassword}}};
        Choose(app, "actionMaintenance");
        QCOMPARE(app.m_bMaintenance, u8(1));
        // The menu is searched by text, not by object name, so a second copy of the item is
        // counted too. Adding it anew at each login would give 2 after this second one.
        const QList<QAction*> options = app.MainFrame()->findChild<QMenu*>("menuOptions")->actions();
        QCOMPARE(
            std::count_if(options.begin(), options.end(),
                          [](QAction* a) { return a->text() == "Show DSFID Options" && a->isVisible(); }),
            1);
    }

    void cancelledLoginChangesNothing() {
        ModalBoxCloser closer;
        PasswordUser user;
        // An empty answer presses Cancel.
        user.answers = {{}};
        CQuillmarkApp app;
        QVERIFY(Start(app, Offline(2)));
        const QStringList pages = PageClasses(app);
        Choose(app, "actionMaintenance");
        QCOMPARE(app.m_bMaintenance, u8(0));
        QCOMPARE(PageClasses(app), pages);
        // The one box is the offline notice from the start, which is not cleared here; the
        // cancelled login adds neither a refusal nor a success.
        QCOMPARE(BoxTexts(closer), QStringList{QString::fromLatin1(kOfflineModeText)});
    }

    // A wrong old password, then differing new ones, then a change that takes; the new password
    // logs in; an empty one brings the initial password back.
    void passwordChange() {
        ModalBoxCloser closer;
        PasswordUser user;
        CQuillmarkApp app;
        QVERIFY(Start(app));
        // Set directly to spare the login. Choose then refreshes the states, which enables the
        // command for changing the password.
        app.m_bMaintenance = 1;
        // One choice of the command goes through all three showings. Each refused answer has a
        // single fault: the first has matching new passwords but a wrong old one, the second the
        // right old one but differing new ones.
        user.answers = {{{"nope", "Gate-7", "Gate-7"}},
                        {{kInitialPassword, "Gate-7", "Gate-8"}},
                        {{kInitialPassword, "Gate-7", "Gate-7"}}};
        Choose(app, "actionChangePassword");
        QCOMPARE(BoxTexts(closer),
                 (QStringList{"Old password does not match - new password not set",
                              "New Password differs from Verify Password - new password not set",
                              "Password Change Successful"}));
        QCOMPARE(user.titles.first(), QStringLiteral("Change Maintenance Mode Password"));
        QCOMPARE(user.shownWith[1], (QStringList{"nope", "Gate-7", "Gate-7"}));

        closer.seen.clear();
        Choose(app, "actionNormal");
        // The initial password is tried first to show that it stopped working once another was
        // set.
        user.answers = {{{kInitialPassword}}, {{"Gate-7"}}};
        Choose(app, "actionMaintenance");
        QCOMPARE(BoxTexts(closer), (QStringList{"Invalid Password", "Maintenance Login Successful"}));

        closer.seen.clear();
        // The two empty texts clear the new and the verify field; being equal, they pass as a
        // valid change.
        user.answers = {{{"Gate-7", "", ""}}};
        Choose(app, "actionChangePassword");
        QCOMPARE(BoxTexts(closer), QStringList{"Password Change Successful"});
        // The default "x" would come back for a missing entry, so the empty result shows that an
        // empty password was stored.
        QCOMPARE(GetProfileString("Password", "x"), CString());
        Choose(app, "actionNormal");
        user.answers = {{{kInitialPassword}}};
        Choose(app, "actionMaintenance");
        QCOMPARE(app.m_bMaintenance, u8(1));
    }

    // Reset Counters zeroes subnet nodes 1..31 of every slot; a gateway's own record keeps its own.
    void resetCounters() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app, Offline(17, "10.1.2.3")));
        CDevice& gateway = app.Devices()[0];
        // Node 3 stands for the subnet nodes that are reset, the gateway's address for the record
        // that is not. Both start with the same values, so only the address can make the
        // difference.
        for (u8 address : {u8(3), kGatewayNodeAddress}) {
            CNode& node = gateway.m_aNodes[address];
            node.m_nReadCount = node.m_nWriteCount = node.m_nErrorCount = node.m_nNotificationCount = 7;
            node.m_strLastReadData = "01 02";
            node.m_strLastError = "Tag Not Found";
        }
        app.Devices()[5].m_aNodes[1].m_nReadCount = 9; // a free slot is visited too
        Choose(app, "actionResetCounters");
        const CNode& subnet = gateway.m_aNodes[3];
        // Counters are unsigned, so the sum tells whether one was missed: it is 28 before the
        // reset, and a single forgotten counter would leave 7.
        QCOMPARE(subnet.m_nReadCount + subnet.m_nWriteCount + subnet.m_nErrorCount +
                     subnet.m_nNotificationCount,
                 0u);
        QVERIFY(subnet.m_strLastReadData.IsEmpty() && subnet.m_strLastError.IsEmpty());
        QCOMPARE(app.Devices()[5].m_aNodes[1].m_nReadCount, 0u);
        const CNode& own = gateway.m_aNodes[kGatewayNodeAddress];
        QCOMPARE(own.m_nReadCount, 7u);
        QCOMPARE(own.m_strLastError, CString("Tag Not Found"));
    }

    // On a gateway the gateway commands act: the configuration dialogs open (and are closed with
    // their Cancel button); the controller configuration commands ask for their file.
    void commandsThatOpenDialogs() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app, Offline(17, "10.1.2.3")));
        // Drops the notice from the offline start, so that the final check covers only the
        // commands below.
        closer.seen.clear();
        QStringList opened;
        QTimer user;
        user.setInterval(5);
        connect(&user, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Message boxes are left to the closer, which records them; the check at the end then
            // shows that there were none.
            if (!modal || !modal->isVisible() || qobject_cast<QMessageBox*>(modal)) return;
            opened << modal->objectName() + " " + modal->windowTitle();
            if (auto* files = qobject_cast<QFileDialog*>(modal)) {
                // The filter is read before the dialog is rejected and tells which kind of file
                // the command asks for.
                opened.last() += " " + files->selectedNameFilter();
                files->reject();
            } else if (auto* cancel = modal->findChild<QPushButton*>("cancel")) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        user.start();
        // Opens no dialog and raises no box on this offline gateway, so it leaves no entry in the
        // list compared below.
        Choose(app, "actionRefreshNodeStatus");
        Choose(app, "actionSaveGatewayConfiguration");
        Choose(app, "actionLoadGatewayConfiguration");
        // The controller command needs a controller to act on, which this selection provides; the
        // gateway commands above ran without it.
        g_pPropView->Tree()->setCurrentItem(g_pPropView->Tree()->topLevelItem(0)->child(0)); // node 1
        Choose(app, "actionSaveControllerConfiguration");
        QCOMPARE(opened, (QStringList{"saveGatewayConfigDlg Save Gateway/Hub Configuration",
                                      "loadGatewayConfigDlg Load Gateway/Hub Configuration",
                                      "saveFileDialog Save As Controller Configuration (*.NCFG *.ncfg)"}));
        QVERIFY(closer.seen.empty());
    }

    // Follows each choice to the flag, the stored setting and the check marks, where 0 stands for
    // ASCII and 1 for hexadecimal. The default of -1 tells a setting that was not written from a
    // stored 0.
    void displayTagDataAs() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Choose(app, "actionDisplayAscii");
        QCOMPARE(app.m_bHexDisplay, u8(0));
        QCOMPARE(GetProfileInt("DataDisplayMode", -1), 0);
        // Choose refreshes the states before the trigger, so the check marks still show the old
        // choice until this call.
        app.MainFrame()->UpdateCommandStates();
        QVERIFY(Action(app, "actionDisplayAscii")->isChecked());
        QVERIFY(!Action(app, "actionDisplayHex")->isChecked());
        Choose(app, "actionDisplayHex");
        QCOMPARE(GetProfileInt("DataDisplayMode", -1), 1);
    }

    // The gateway-only commands on a controller send nothing and say why; the register defaults
    // need a suitable controller.
    void refusalsOnTheWrongDevice() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app, Offline(2)));
        closer.seen.clear();
        for (const char* name :
             {"actionRefreshNodeStatus", "actionSaveGatewayConfiguration", "actionLoadGatewayConfiguration"})
            Choose(app, name);
        // At the normal level the restore command is disabled and its trigger would do nothing, so
        // the refusal under test would not appear.
        app.m_bMaintenance = 1;
        // The current node is set by hand to a record that this controller does not fill, which
        // gives the command a selection it has to refuse.
        g_pCurrentNode = &app.Devices()[0].m_aNodes[kGatewayNodeAddress]; // an absent record
        Choose(app, "actionRestoreRegisterDefaults");
        const QString quadrel = "This feature is only for use with Quadrel devices (Gateways and Hubs)";
        QCOMPARE(BoxTexts(closer), (QStringList{quadrel, quadrel, quadrel,
                                                "You must first select an appropriate controller before "
                                                "restoring its RC632 registers to defaults."}));
    }

    // On a connected controller: the question, then restore, read back and save.
    void restoreRegisterDefaults() {
        SimController sim;
        QVERIFY(sim.IsOpen());
        SetSerialPortsEnv({CString(sim.SlavePath())});
        ModalBoxCloser closer;
        // The restore asks before it acts, and another answer than Yes would stop it there.
        closer.answer = QMessageBox::Yes;
        ConnectChoices choices;
        choices.m_nDeviceKind = 2;
        choices.m_nComPort = 1;
        choices.m_nBaudIndex = 4;
        CQuillmarkApp app;
        QVERIFY(Start(app, choices));
        // On failure the message lists the boxes raised so far, which tell why the connection did
        // not come about.
        QVERIFY2(app.Devices()[0].m_connection.m_bConnected == 1, qPrintable(BoxTexts(closer).join(" | ")));
        // Connecting has its own exchange with the controller; clearing it leaves just the frames
        // of the command.
        sim.ClearReceivedFrames();
        app.m_bMaintenance = 1;
        Choose(app, "actionRestoreRegisterDefaults");
        std::vector<u8> opcodes;
        // The fifth byte of a frame is its opcode. Collecting them in order checks the sequence
        // and also that nothing else was sent.
        for (const auto& frame : sim.ReceivedFrames())
            opcodes.push_back(frame[4]);
        QCOMPARE(opcodes, (std::vector<u8>{0xDD, 0x21, 0xDC}));
        // The simulator counts what it carried out, so these two show more than that the frames
        // arrived.
        QCOMPARE(sim.State().registerRestores, 1);
        QCOMPARE(sim.State().registerSaves, 1);
        // The question is the last box seen, so the command raised no error after it.
        QCOMPARE(
            closer.seen.back().text,
            QStringLiteral("Are you sure you want to restore the RC632 register values for this controller? "
                           "All custom register values will reset to defaults"));
    }

    // The stored path is started at once, as a program and not as a command: a name with blanks
    // and a semicolon runs that very file, with no arguments.
    void runMacroTool() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app));
        // Given to a shell, this name would be split at the semicolon and the second half would
        // create INJECTED.EXE.
        const QString tool = m_home.FilePath("Cue smith; touch INJECTED.EXE");
        {
            // The inner block closes the script before it is started; Linux refuses to run a file
            // that is still open for writing.
            QFile script(tool);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script writes the number of its arguments to a file named ran beside itself, so
            // "0" proves that it ran and that no part of the name was passed on as an argument.
            script.write("#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/ran\"\n");
        }
        // A newly written file is not executable, and without this permission the start would
        // fail.
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        app.m_strMacroToolPath = CString(tool.toStdString());
        Choose(app, "actionRunMacroTool");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_home.FilePath("ran")), 10000);
        // The shell creates the file before echo writes to it, so the file may exist and still be
        // empty; the comparison is repeated until the text is there.
        QTRY_COMPARE(Contents(m_home.FilePath("ran")), QByteArray("0\n"));
        QVERIFY(!QFile::exists(m_home.FilePath("INJECTED.EXE")));
        // The working directory is checked as well, because that is where touch would have put the
        // file.
        QVERIFY(!QFile::exists("INJECTED.EXE"));
        QVERIFY(closer.seen.empty());
    }

    // A missing tool: the file dialog asks for it; cancelling it starts nothing.
    void runMacroToolMissing() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app));
        // The directory does not exist either, so the stored path cannot be started and the
        // command has to ask.
        app.m_strMacroToolPath = CString(m_home.FilePath("absent/Cuesmith.EXE").toStdString());
        QString filter;
        QTimer answer;
        answer.setInterval(5);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // Taken before the dialog is rejected. If no dialog came up the filter would stay
            // empty and the comparison would fail.
            filter = dialog->selectedNameFilter();
            dialog->reject();
        });
        answer.start();
        Choose(app, "actionRunMacroTool");
        QCOMPARE(filter, QStringLiteral("Cuesmith.EXE (Cuesmith.EXE cuesmith.exe)"));
        // Cancelling leaves the path as it was, and getting the default back from the settings
        // shows that none was stored.
        QCOMPARE(app.m_strMacroToolPath, CString(m_home.FilePath("absent/Cuesmith.EXE").toStdString()));
        QCOMPARE(GetProfileString("CuesmithPath", "none"), CString("none"));
    }

    void aboutBoxAndClearLog() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(Start(app));
        QStringList seen;
        QTimer user;
        user.setInterval(5);
        connect(&user, &QTimer::timeout, this, [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (!about || !about->isVisible()) return;
            seen << about->windowTitle();
            // The labels are found by object name, so their place in the box does not matter; the
            // order here is the order of the expected list.
            for (const char* name : {"applicationName", "version", "buildDate"})
                seen << about->findChild<QLabel*>(name)->text();
            // The box is closed in the same tick that reads it, so its texts enter the list once.
            // Without the click Choose would not return.
            QTest::mouseClick(about->findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        user.start();
        Choose(app, "actionAbout");
        QCOMPARE(seen, (QStringList{"About Quillmark Configuarion Tool", "Quillmark Configuration Tool",
                                    "Version  4.5.0.0", "Jan 28 2016"}));

        // A row is added first and its presence checked, as clearing a log that was empty anyway
        // would prove nothing.
        g_pLogView->AddMiscInfo(0, "a row");
        QVERIFY(g_pLogView->Model().rowCount() > 0);
        Choose(app, "actionClearLogWindow");
        QCOMPARE(g_pLogView->Model().rowCount(), 0);
    }
};

// The test class has its Q_OBJECT in a source file, so the moc output is included after it; Qt
// Test finds the test functions through that output.
QTEST_MAIN(AppCommandsTest)
#include "app_commands_test.moc"
