/*
 * Drives the connect dialog and the COM port scan window through their own controls and checks
 * what they show, return and store. A test first sets up stored settings, the list of serial ports
 * and the application state, then builds a Dialog, which reads all three while it is constructed.
 * It then chooses entries and clicks as a user would, and reads the dialog's result members, the
 * settings and the recorded message boxes. Pseudo-terminals take the place of serial ports, which
 * lets a test see the bytes sent to them. Settings and application state are shared between tests
 * and are reset before each one.
 */
#include "link/app_state.h"
#include "platform/serial_port.h"
#include "shell/com_port_probe.h"
#include "shell/com_port_scan_dlg.h"
#include "shell/connect_dlg.h"
#include "shell/settings.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_shell.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Passes the length along, so the conversion does not depend on a terminating null; each byte
// becomes one character.
QString Latin1(const CString& text) {
    return QString::fromLatin1(text.GetString(), text.GetLength());
}

// The position is the device type number used in the settings keys and throughout these tests: 15
// is "Vexa N-GA-IND" and 17 is "Vexa N-GA-TCP". The order must therefore stay as it is.
const char* const kExpectedTypes[24] = {
    "Vexa R-21",     "Vexa R-22",       "Vexa R-40 -Q3", "Vexa R-40 -Q5", "Vexa R-43",     "Vexa R-45",
    "Vexa R-47 -Q6", "Vexa R-47 -Q7",   "Vexa R-49 -Q9", "Vexa S-40 -Q3", "Vexa S-40 -Q5", "Vexa S-47 -Q6",
    "Vexa S-47 -Q7", "Vexa N-GA-RS232", "Vexa N-GA-DNT", "Vexa N-GA-IND", "Vexa N-GA-PBS", "Vexa N-GA-TCP",
    "Vexa N-HA-IND", "Vexa N-HA-TCP",   "Vexa R-36",     "Vexa R-14",     "Vexa R-55-PB",  "Vexa R-55-PN",
};

// A connect dialog as the connect flow opens it, with handles on its controls.
struct Dialog {
    CConnectDlg dlg;

    // Fills the controls without showing the window. Settings, ports and the maintenance flag must
    // be set before this point. As the window is not on screen, tests ask isHidden(), which
    // reports a control's own state, and not isVisible(), which would be false for all of them.
    Dialog() { dlg.OnInitDialog(); }

    // qFatal ends the whole test program, so callers never get null and a renamed control is
    // reported by name.
    template <typename T> T* Find(const char* name) {
        T* widget = dlg.findChild<T*>(QString::fromLatin1(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QComboBox* Types() { return Find<QComboBox>("deviceType"); }
    QComboBox* Com() { return Find<QComboBox>("comPort"); }
    QComboBox* Baud() { return Find<QComboBox>("baud"); }
    QLineEdit* Port() { return Find<QLineEdit>("port"); }
    QLineEdit* IpPart(int n) {
        // The temporary byte array lives until the end of the full expression, long enough for
        // Find to use its characters. Parts are numbered from 1 to 4.
        return Find<QLineEdit>(QStringLiteral("ipPart%1").arg(n).toLatin1().constData());
    }
    QString Ip() {
        return QStringList{IpPart(1)->text(), IpPart(2)->text(), IpPart(3)->text(), IpPart(4)->text()}.join(
            '.');
    }
    // Needs four entries. setText is not held back by an input validator, so a text such as "1a"
    // can be put in to test the check made by Connect.
    void SetIp(const QStringList& parts) {
        for (int n = 1; n <= 4; ++n)
            IpPart(n)->setText(parts[n - 1]);
    }
    QString Label(const char* name) { return Find<QLabel>(name)->text(); }
    QStringList ComTexts() {
        QStringList texts;
        for (int i = 0; i < Com()->count(); ++i)
            texts << Com()->itemText(i);
        return texts;
    }
    // As the user picks a device type from the list.
    void ChooseType(int type) {
        // Changing the index in code does not emit activated(), which Qt keeps for a choice by the
        // user. It is emitted by hand so that the dialog reacts as it would to a real choice.
        Types()->setCurrentIndex(type);
        emit Types()->activated(type);
    }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
    bool Accepted() { return dlg.result() == QDialog::Accepted; }
};

} // namespace

class ConnectDlgTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_configHome;
    // Takes the place of the real message boxes and keeps their texts, so a refused entry does not
    // block the test.
    std::unique_ptr<RecordingShell> m_shell;
    // One object for the whole class, given fresh contents in init(). Its address stays the same,
    // and that address is what SetAppState receives.
    CAppState m_app;

    static QString ComEntry(int port, const CString& path) {
        // The path is filled in last, so a percent sign inside it cannot be taken for a place
        // marker.
        return QStringLiteral("Com %1 (%2)").arg(port).arg(Latin1(path));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_configHome.isValid());
        // Must come before the first QSettings in init(), since Qt takes the settings directory
        // from this variable.
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
    }

    void init() {
        // The temporary object writes its cleared contents out when it is destroyed at the end of
        // the statement, before any dialog reads the settings.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Local AppWizard-Generated Applications",
                  "Quillmark Configuration Tool")
            .clear();
        m_app = CAppState();
        SetAppState(&m_app);
        m_shell = std::make_unique<RecordingShell>();
        // Starts every test without serial ports; a test that needs some sets its own list before
        // it builds a Dialog.
        SetSerialPortsEnv({});
    }

    void cleanup() {
        // Taken down in the reverse order of init().
        m_shell.reset();
        SetAppState(nullptr);
    }

    void deviceTypesInOrder() {
        Dialog d;
        QCOMPARE(d.Types()->count(), 24);
        for (int i = 0; i < 24; ++i)
            QCOMPARE(d.Types()->itemText(i), QString::fromLatin1(kExpectedTypes[i]));
        QCOMPARE(d.dlg.windowTitle(), QStringLiteral("Quillmark Configuration Tool"));
        QCOMPARE(d.Label("applicationName"), QStringLiteral("Quillmark Configuration Tool"));
        QCOMPARE(d.Label("version"), QStringLiteral("Version  4.5.0.0"));
        QStringList bauds;
        for (int i = 0; i < d.Baud()->count(); ++i)
            bauds << d.Baud()->itemText(i);
        // Later tests select by position in this list: index 3 is 57600 and index 5 is "Auto
        // Detect".
        QCOMPARE(bauds, (QStringList{"9600", "19200", "38400", "57600", "115200", "Auto Detect"}));
    }

    void firstStartProposesCom1At9600() {
        PtyPair pty;
        // The slave end of the pseudo-terminal is the first path in the list and so becomes Com 1.
        SetSerialPortsEnv({pty.SlavePath()});
        Dialog d;
        QCOMPARE(d.Types()->currentIndex(), 0);
        QCOMPARE(d.Com()->currentText(), ComEntry(1, pty.SlavePath()));
        QCOMPARE(d.Baud()->currentText(), QStringLiteral("9600"));
        QCOMPARE(d.Label("label1"), QStringLiteral("Com"));
        QCOMPARE(d.Label("label2"), QStringLiteral("Baud"));
        QVERIFY(!d.Com()->isHidden());
        QVERIFY(d.Find<QWidget>("ipAddress")->isHidden());
        QVERIFY(d.Port()->isHidden());
        QVERIFY(d.Find<QPushButton>("backdoor")->isHidden());
        QVERIFY(!d.Find<QCheckBox>("offlineMode")->isChecked());
    }

    void firstStartWithoutCom1SelectsNothing() {
        Dialog d;
        QCOMPARE(d.ComTexts(), QStringList{"Auto Detect"});
        // The proposed Com 1 is not in the list, so nothing is selected. "Auto Detect" is there
        // but is not taken as a substitute.
        QCOMPARE(d.Com()->currentIndex(), -1);
    }

    void comListShowsPresentPortsWithTheirPaths() {
        PtyPair first, second;
        // The path in the middle cannot be opened and gets no entry, but it keeps its number: the
        // third path is shown as Com 3, not Com 2.
        SetSerialPortsEnv({first.SlavePath(), "/dev/quillmark-no-such-port", second.SlavePath()});
        Dialog d;
        QCOMPARE(d.ComTexts(), (QStringList{"Auto Detect", ComEntry(1, first.SlavePath()),
                                            ComEntry(3, second.SlavePath())}));
    }

    void probeMarksOpenablePortsPresent() {
        PtyPair free, held;
        SetSerialPortsEnv({free.SlavePath(), "/dev/quillmark-no-such-port", held.SlavePath()});
        CSerialPort holder;
        // Keeps the port open during the probe, so the probe cannot open it and has to report it
        // as absent.
        QVERIFY(holder.Open(held.SlavePath(), 9600));
        // Every flag starts at 1, so a 0 afterwards shows that the probe cleared it and did not
        // just leave it alone.
        for (int port = 1; port <= kLastProbedComPort; ++port)
            m_app.m_bComPortPresent[port] = 1; // left from an earlier probe
        std::vector<CString> table = ProbeComPortTable(m_app);
        // The returned table has one entry for each configured path, openable or not; only the
        // flags tell them apart.
        QCOMPARE(int(table.size()), 3);
        QCOMPARE(m_app.m_bComPortPresent[1], u8(1));
        QCOMPARE(m_app.m_bComPortPresent[2], u8(0));
        QCOMPARE(m_app.m_bComPortPresent[3], u8(0)); // this program holds it
        for (int port = 4; port <= kLastProbedComPort; ++port)
            QCOMPARE(m_app.m_bComPortPresent[port], u8(0));
        // The probe closed what it opened: a connection can take the port at once.
        CSerialPort after;
        QVERIFY(after.Open(free.SlavePath(), 9600));
    }

    void portProposedByDeviceType_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("label1");
        QTest::addColumn<QString>("label2");
        QTest::addColumn<int>("port"); // 0: a COM type
        const int industrial[] = {6, 7, 11, 12, 15, 18};
        const int gateway[] = {17, 19};
        // Builds one row for each type. Type 6 expects "IP Address", "Port" and 50200, type 17 the
        // same labels with 2101, and type 2 expects "Com", "Baud" and 0.
        for (int type = 0; type < 24; ++type) {
            int port = 0;
            if (std::find(std::begin(industrial), std::end(industrial), type) != std::end(industrial))
                port = 50200;
            if (std::find(std::begin(gateway), std::end(gateway), type) != std::end(gateway)) port = 2101;
            QTest::addRow("%s", kExpectedTypes[type])
                << type << (port ? "IP Address" : "Com") << (port ? "Port" : "Baud") << port;
        }
    }

    void portProposedByDeviceType() {
        QFETCH(int, type);
        QFETCH(QString, label1);
        QFETCH(QString, label2);
        QFETCH(int, port);
        WriteProfileInt(FormatText("DeviceType%d_Port", type), 1234); // stored ports are never proposed
        Dialog d;
        // Starts from a different type so that the later choice is a real change; type 0 is
        // reached from type 1.
        d.ChooseType(type == 0 ? 1 : 0);
        // A leftover value that the next choice has to overwrite for a network type.
        d.Port()->setText("999");
        d.ChooseType(type);
        QCOMPARE(d.Label("label1"), label1);
        QCOMPARE(d.Label("label2"), label2);
        // The expected port also serves as the flag for the kind of type: 0 means that the COM
        // controls show and the address controls are hidden, any other value the reverse.
        QCOMPARE(d.Com()->isHidden(), port != 0);
        QCOMPARE(d.Baud()->isHidden(), port != 0);
        QCOMPARE(d.Find<QPushButton>("relistComPorts")->isHidden(), port != 0);
        QCOMPARE(d.Find<QWidget>("ipAddress")->isHidden(), port == 0);
        QCOMPARE(d.Port()->isHidden(), port == 0);
        if (port) {
            QCOMPARE(d.Port()->text(), QString::number(port));
            QCOMPARE(d.Ip(), QStringLiteral("192.168.253.110"));
        }
    }

    void choicesAreRememberedPerDeviceType() {
        PtyPair first, second;
        SetSerialPortsEnv({first.SlavePath(), second.SlavePath()});
        {
            // Each block destroys its dialog before the next one is built, like separate runs of
            // the program, so only the stored settings link them.
            Dialog d;
            d.ChooseType(15);
            d.SetIp({"10", "1", "2", "3"});
            d.Port()->setText("50300");
            d.Find<QCheckBox>("offlineMode")->setChecked(true);
            d.Click("connect");
            QVERIFY(d.Accepted());
            QCOMPARE(d.dlg.m_nDeviceKind, u8(15));
            QCOMPARE(d.dlg.m_strDeviceTypeName, CString("Vexa N-GA-IND"));
            QCOMPARE(d.dlg.m_strHost, CString("10.1.2.3"));
            QCOMPARE(d.dlg.m_nPort, u32(50300));
            QCOMPARE(d.dlg.m_bOffline, TRUE);
            QCOMPARE(d.dlg.m_bBackdoor, u8(0));
            // The port is stored, yet the next dialog proposes 50200 again. The address comes back
            // from the settings, the port does not.
            QCOMPARE(GetProfileInt("DeviceType15_Port", -1), 50300);
        }
        {
            Dialog d;
            QCOMPARE(d.Types()->currentIndex(), 15);
            QCOMPARE(d.Ip(), QStringLiteral("10.1.2.3"));
            QCOMPARE(d.Port()->text(), QStringLiteral("50200"));
            // Offline mode was checked when the last dialog connected, but it is not carried over.
            QVERIFY(!d.Find<QCheckBox>("offlineMode")->isChecked());
            d.ChooseType(18);
            // Addresses are kept per type: type 18 still shows the default after type 15 has
            // stored 10.1.2.3.
            QCOMPARE(d.Ip(), QStringLiteral("192.168.253.110"));
            d.ChooseType(2);
            d.Com()->setCurrentIndex(d.Com()->findText(ComEntry(2, second.SlavePath())));
            d.Baud()->setCurrentIndex(3);
            d.Click("connect");
            QVERIFY(d.Accepted());
            QCOMPARE(d.dlg.m_nDeviceKind, u8(2));
            QCOMPARE(d.dlg.m_nComPort, 2);
            QCOMPARE(d.dlg.m_nBaudIndex, 3);
        }
        {
            Dialog d;
            // The type of the last accepted Connect is proposed, here 2. The address of type 15 is
            // still there, as the next choice shows.
            QCOMPARE(d.Types()->currentIndex(), 2);
            QCOMPARE(d.Com()->currentText(), ComEntry(2, second.SlavePath()));
            QCOMPARE(d.Baud()->currentText(), QStringLiteral("57600"));
            d.ChooseType(15);
            QCOMPARE(d.Ip(), QStringLiteral("10.1.2.3"));
        }
    }

    void autoDetectIsStoredAsZero() {
        PtyPair pty;
        SetSerialPortsEnv({pty.SlavePath()});
        Dialog d;
        // Index 0 of the COM list is "Auto Detect" and is returned as port 0. The baud list has it
        // last, so there it is returned as index 5.
        d.Com()->setCurrentIndex(0);
        d.Baud()->setCurrentIndex(5);
        d.Click("connect");
        QVERIFY(d.Accepted());
        QCOMPARE(d.dlg.m_nComPort, 0);
        QCOMPARE(d.dlg.m_nBaudIndex, 5);
        Dialog again;
        // A stored 0 selects "Auto Detect", whereas a setting that was never stored proposes Com
        // 1.
        QCOMPARE(again.Com()->currentText(), QStringLiteral("Auto Detect"));
        QCOMPARE(again.Baud()->currentText(), QStringLiteral("Auto Detect"));
    }

    void portGoneSinceLastRunLeavesNoSelection() {
        PtyPair pty;
        SetSerialPortsEnv({pty.SlavePath()});
        // Com 2 is remembered, but the list now has only Com 1.
        WriteProfileInt("DeviceType0_ComSelect", 2);
        Dialog d;
        QCOMPARE(d.Com()->currentIndex(), -1);
        d.Click("connect");
        QVERIFY(d.Accepted());
        // Connect accepts an empty selection and returns 0, the same value as "Auto Detect". That
        // 0 also replaces the remembered 2 in the settings.
        QCOMPARE(d.dlg.m_nComPort, 0);
        QCOMPARE(GetProfileInt("DeviceType0_ComSelect", -1), 0);
    }

    void handEditedSettingsStayInRange() {
        // Each value lies past its range and falls back to the default: type 40 (the last is 23)
        // to type 0, baud index 9 (the last is 5) to 9600, and address part 300 to 168.
        WriteProfileInt("SelectedDeviceType", 40);
        WriteProfileInt("DeviceType0_BaudSelect", 9);
        WriteProfileString("DeviceType17_IPAddress_Part2", "300");
        Dialog d;
        QCOMPARE(d.Types()->currentIndex(), 0);
        QCOMPARE(d.Baud()->currentText(), QStringLiteral("9600"));
        d.ChooseType(17);
        QCOMPARE(d.Ip(), QStringLiteral("192.168.253.110"));
    }

    void invalidEntriesAreRefused_data() {
        QTest::addColumn<QString>("part3");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("prompt"); // its start
        // The prompt quotes the entry, so the expected text starts with a quotation mark: the
        // first row expects "256" is not a valid entry. Addition binds tighter than <<, so the
        // text is joined before it goes into the row.
        const QString ipPart = "\"";
        const QString portRange = "Please enter an integer between 0 and 65535.";
        QTest::addRow("part above 255") << "256"
                                        << "2101" << ipPart + "256\" is not a valid entry.";
        QTest::addRow("empty part") << ""
                                    << "2101" << ipPart + "\" is not a valid entry.";
        QTest::addRow("signed part") << "-1"
                                     << "2101" << ipPart + "-1\" is not a valid entry.";
        QTest::addRow("part with letters") << "1a"
                                           << "2101" << ipPart + "1a\" is not a valid entry.";
        // The standard prompts that every page shows.
        QTest::addRow("port 0") << "253"
                                << "0"
                                << "Please enter an integer between 1 and 65535.";
        QTest::addRow("port above 65535") << "253"
                                          << "65536" << portRange;
        QTest::addRow("port with letters") << "253"
                                           << "21x" << portRange;
        QTest::addRow("empty port") << "253"
                                    << "" << portRange;
    }

    void invalidEntriesAreRefused() {
        QFETCH(QString, part3);
        QFETCH(QString, port);
        QFETCH(QString, prompt);
        Dialog d;
        d.ChooseType(17);
        // Each row has one bad value only, in the third part or in the port, so the single message
        // box can be traced to it.
        d.SetIp({"192", "168", part3, "110"});
        d.Port()->setText(port);
        d.Click("connect");
        QVERIFY(!d.Accepted());
        QCOMPARE(int(m_shell->messageBoxes.size()), 1);
        const QString shown = Latin1(m_shell->messageBoxes[0]);
        QVERIFY2(shown.startsWith(prompt), qPrintable(shown));
        // The default of -1 comes back, so the refused Connect stored no device type.
        QCOMPARE(GetProfileInt("SelectedDeviceType", -1), -1); // nothing stored
    }

    void boundaryEntriesAreAccepted_data() {
        QTest::addColumn<QStringList>("ip");
        QTest::addColumn<QString>("port");
        // The two ends of the accepted ranges, next to the refused values 256, 0 and 65536 in the
        // table above.
        QTest::addRow("lowest") << QStringList{"0", "0", "0", "0"} << "1";
        QTest::addRow("highest") << QStringList{"255", "255", "255", "255"} << "65535";
    }

    void boundaryEntriesAreAccepted() {
        QFETCH(QStringList, ip);
        QFETCH(QString, port);
        Dialog d;
        d.ChooseType(6);
        d.SetIp(ip);
        d.Port()->setText(port);
        d.Click("connect");
        QVERIFY(d.Accepted());
        QVERIFY(m_shell->messageBoxes.empty());
        QCOMPARE(Latin1(d.dlg.m_strHost), ip.join('.'));
        QCOMPARE(d.dlg.m_nPort, port.toUInt());
    }

    void ipAddressEntry_data() {
        QTest::addColumn<int>("part");        // 1..4, the part the user double-clicks
        QTest::addColumn<QString>("typed");   // then types, each key going where the focus is
        QTest::addColumn<QString>("pasted");  // or pastes with Ctrl+V
        QTest::addColumn<QString>("address"); // the four parts afterwards
        QTest::addRow("typed with dots") << 1 << "127.0.0.1"
                                         << ""
                                         << "127.0.0.1";
        // The third digit of 192 already moves the focus to the next part. The dot that follows
        // finds that part empty of typed digits and must not skip it.
        QTest::addRow("dots after three digits") << 1 << "192.168.100.200"
                                                 << ""
                                                 << "192.168.100.200";
        // Split as 192, 168, 100 and 20: each part that reaches three digits passes the focus on.
        QTest::addRow("three digits move on") << 1 << "19216810020"
                                              << ""
                                              << "192.168.100.20";
        // There is no part after the fourth, so the last dot is dropped and the 5 joins the 4 to
        // make 45.
        QTest::addRow("a dot in the last part") << 1 << "1.2.3.4.5"
                                                << ""
                                                << "1.2.3.45";
        // The 9 would make 269, above 255, so it is refused and 26 remains. The other three parts
        // keep their defaults.
        QTest::addRow("a digit past 255") << 1 << "269"
                                          << ""
                                          << "26.168.253.110";
        QTest::addRow("typed from the third part") << 3 << "7.8"
                                                   << ""
                                                   << "192.168.7.8";
        QTest::addRow("whole address pasted") << 1 << ""
                                              << "10.20.30.40"
                                              << "10.20.30.40";
        QTest::addRow("pasted with blanks") << 1 << ""
                                            << " 172.16.0.9\n"
                                            << "172.16.0.9";
        QTest::addRow("pasted into the third part") << 3 << ""
                                                    << "7.8"
                                                    << "192.168.7.8";
        // Only three parts remain from the second on. Four values do not fit, so nothing is
        // pasted, not even the first three.
        QTest::addRow("more parts than remain") << 2 << ""
                                                << "1.2.3.4"
                                                << "192.168.253.110";
        // One value out of range refuses the whole paste; the valid 10 before it is not entered
        // either.
        QTest::addRow("pasted part above 255") << 1 << ""
                                               << "10.300.1.1"
                                               << "192.168.253.110";
    }

    // The address as a user enters it into the dialog on screen, and what Connect then takes.
    void ipAddressEntry() {
        QFETCH(int, part);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, address);
        Dialog d;
        d.ChooseType(17);
        d.dlg.show();
        // Keyboard focus needs an active window. Without this wait focusWidget() could be null
        // when the keys are sent.
        QVERIFY(QTest::qWaitForWindowActive(&d.dlg));
        // The double-click selects the whole part, so the first key or the paste replaces the old
        // number instead of adding to it.
        QTest::mouseDClick(d.IpPart(part), Qt::LeftButton);
        QCOMPARE(d.IpPart(part)->selectedText(), d.IpPart(part)->text());
        // The focus is looked up again for each key, because a dot or a third digit may just have
        // moved it to another part.
        for (QChar ch : typed)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        if (!pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(d.Ip(), address);
        d.Click("connect");
        QVERIFY(d.Accepted());
        QCOMPARE(Latin1(d.dlg.m_strHost), address);
    }

    // One width whatever the device type, at the first showing and after a change of type, with
    // room for the title beside the window buttons and for every COM entry's whole device path.
    void sizedForTitleAndLongestEntry() {
        PtyPair shortPath, longPath;
        QTemporaryDir dir;
        const QString link = dir.filePath("serial-by-id-usb-Quillmark_Converter_A50285BI-if00-port0");
        // The link gives a real, openable port a long path, so that the port passes the check for
        // presence and still makes the longest entry in the list.
        QVERIFY(QFile::link(Latin1(longPath.SlavePath()), link));
        SetSerialPortsEnv({shortPath.SlavePath(), CString(link.toStdString())});

        auto shownWidth = [](Dialog& d) {
            d.dlg.show();
            // Lets the layout settle before the width is read.
            QCoreApplication::processEvents();
            return d.dlg.width();
        };
        Dialog com;
        const int width = shownWidth(com);
        QFont bold = com.dlg.font();
        bold.setBold(true);
        const QFontMetrics title(bold);
        // Measures the title in bold and adds four times its line height as room for the window
        // buttons.
        QVERIFY2(width >= title.horizontalAdvance(com.dlg.windowTitle()) + 4 * title.height(),
                 qPrintable(QString::number(width)));

        QComboBox* list = com.Com();
        QCOMPARE(list->count(), 3);
        QStyleOptionComboBox option;
        option.initFrom(list);
        // The style reports the part of the box that shows text, without frame and arrow, so an
        // entry that fits in it is not cut off.
        const QRect field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        for (const QString& entry : com.ComTexts())
            QVERIFY2(list->fontMetrics().horizontalAdvance(entry) <= field.width(), qPrintable(entry));

        // Goes through both kinds of type, network (17 and 6) and COM (13 and 0), since each shows
        // different controls.
        for (int type : {17, 6, 13, 0}) {
            com.ChooseType(type);
            QCoreApplication::processEvents();
            QCOMPARE(com.dlg.width(), width);
        }
        // Stored so that the second dialog starts with a network type; its very first width must
        // already equal that of a COM type.
        WriteProfileInt("SelectedDeviceType", 17);
        Dialog tcp;
        QCOMPARE(shownWidth(tcp), width);
    }

    void comTypeNeedsNoPort() {
        Dialog d; // type 0: the hidden port edit holds 0
        // A port of 0 is refused for a network type, but here the edit is hidden and must not be
        // checked.
        d.Click("connect");
        QVERIFY(d.Accepted());
        QVERIFY(m_shell->messageBoxes.empty());
    }

    void relistKeepsAPortStillPresent() {
        PtyPair first, second;
        SetSerialPortsEnv({first.SlavePath(), second.SlavePath()});
        Dialog d;
        d.Com()->setCurrentIndex(d.Com()->findText(ComEntry(2, second.SlavePath())));
        d.Click("relistComPorts");
        QCOMPARE(d.Com()->currentText(), ComEntry(2, second.SlavePath()));

        // The selected port leaves the list. Relisting then clears the selection and does not move
        // it to Com 1.
        SetSerialPortsEnv({first.SlavePath()});
        d.Click("relistComPorts");
        QCOMPARE(d.ComTexts(), (QStringList{"Auto Detect", ComEntry(1, first.SlavePath())}));
        QCOMPARE(d.Com()->currentIndex(), -1);
    }

    void backdoorShownOnlyAtMaintenanceLevel() {
        // Set before the dialog is built, because the button's visibility is decided in
        // OnInitDialog.
        m_app.m_bMaintenance = 1;
        Dialog d;
        QVERIFY(!d.Find<QPushButton>("backdoor")->isHidden());
    }

    void backdoorWithAutoDetectOnlyAsks() {
        PtyPair pty;
        SetSerialPortsEnv({pty.SlavePath()});
        m_app.m_bMaintenance = 1;
        Dialog d;
        d.Com()->setCurrentIndex(0);
        d.Click("backdoor");
        // No port can be named while "Auto Detect" is selected, so the button asks for one, leaves
        // the dialog open and sends nothing.
        QCOMPARE(m_shell->messageBoxes, std::vector<CString>{"Please select a Com Port first."});
        QVERIFY(!d.Accepted());
        QVERIFY(pty.ReadAvailable(50).empty());
    }

    void backdoorOnComPortSendsTheWakeSequence() {
        PtyPair pty;
        SetSerialPortsEnv({pty.SlavePath()});
        m_app.m_bMaintenance = 1;
        Dialog d;
        d.Click("backdoor");
        std::vector<u8> sent = pty.ReadAvailable(1000);
        // The bytes may arrive in pieces, so reading goes on until the full length is there. An
        // empty read ends the loop, so a missing byte fails the comparison instead of hanging the
        // test.
        while (sent.size() < kServiceModeWakeSequence.size()) {
            std::vector<u8> more = pty.ReadAvailable(1000);
            if (more.empty()) break;
            sent.insert(sent.end(), more.begin(), more.end());
        }
        QCOMPARE(sent, std::vector<u8>(kServiceModeWakeSequence.begin(), kServiceModeWakeSequence.end()));
        QVERIFY(m_shell->messageBoxes.empty());
        QVERIFY(!d.Accepted()); // the user connects next
        // On a COM port this button only sends bytes; the choices are stored by the later Connect.
        QCOMPARE(GetProfileInt("SelectedDeviceType", -1), -1);
    }

    void backdoorOnNetworkTypeEndsTheDialog() {
        PtyPair pty;
        SetSerialPortsEnv({pty.SlavePath()});
        m_app.m_bMaintenance = 1;
        Dialog d; // Com 1 is selected for type 0 and stays so, hidden, for the network type
        d.ChooseType(6);
        d.SetIp({"10", "0", "0", "9"});
        d.Click("backdoor");
        QVERIFY(d.Accepted());
        // For a network type the button works like Connect with this flag set: the same values are
        // returned and stored, but the caller can tell the two apart.
        QCOMPARE(d.dlg.m_bBackdoor, u8(1));
        QCOMPARE(d.dlg.m_nDeviceKind, u8(6));
        QCOMPARE(d.dlg.m_strHost, CString("10.0.0.9"));
        QCOMPARE(d.dlg.m_nPort, u32(50200));
        QCOMPARE(GetProfileInt("SelectedDeviceType", -1), 6);
        // Com 1 is still selected in the hidden list, but no wake bytes may go to it.
        QVERIFY(pty.ReadAvailable(50).empty());
    }

    void backdoorRefusesAnInvalidAddress() {
        m_app.m_bMaintenance = 1;
        Dialog d;
        d.ChooseType(17);
        // 999 is above 255. The address is checked before the flag is set, so the flag stays 0 and
        // one message box appears.
        d.SetIp({"10", "0", "0", "999"});
        d.Click("backdoor");
        QVERIFY(!d.Accepted());
        QCOMPARE(d.dlg.m_bBackdoor, u8(0));
        QCOMPARE(int(m_shell->messageBoxes.size()), 1);
    }

    void wakeOnMissingPortDoesNothing() {
        // Called directly, without a dialog: a path that cannot be opened has to come back as a
        // result value.
        QCOMPARE(SendServiceModeWake("/dev/quillmark-no-such-port"), WakeResult::PortNotOpened);
        QCOMPARE(SendServiceModeWake(""), WakeResult::PortNotOpened);
    }

    void cancelEndsWithoutStoring() {
        Dialog d;
        // Moves away from the default type so that there is a choice that could have been stored.
        d.ChooseType(17);
        d.Click("cancel");
        QCOMPARE(d.dlg.result(), int(QDialog::Rejected));
        QCOMPARE(GetProfileInt("SelectedDeviceType", -1), -1);
    }

    void scanWindowShowsItsTextAndStopsWhenClosed() {
        CComPortScanDlg scan;
        QCOMPARE(scan.windowTitle(), QStringLiteral("Com Port Scan"));
        QCOMPARE(scan.m_bStop, u8(0));
        QVERIFY(scan.m_strText.IsEmpty());
        scan.show();
        scan.m_strText = "Scanning Com1 (9600 Baud)";
        // FALSE copies the member into the label; changing m_strText alone does not alter the
        // window.
        scan.UpdateData(FALSE);
        QCOMPARE(scan.findChild<QLabel*>("scanText")->text(), QStringLiteral("Scanning Com1 (9600 Baud)"));
        // The program's own way of closing the window, which leaves the stop flag alone. close(),
        // the user's way, sets it, and a running scan can tell the two apart by that flag. The
        // object can be shown again afterwards.
        scan.DestroyWindow();
        QVERIFY(!scan.isVisible());
        QCOMPARE(scan.m_bStop, u8(0)); // the end of a scan is no request to stop

        scan.show();
        QVERIFY(scan.close());
        QVERIFY(!scan.isVisible());
        QCOMPARE(scan.m_bStop, u8(1));
    }

    void scanWindowStopsOnEscape() {
        CComPortScanDlg scan;
        scan.show();
        // In a QDialog the Escape key takes a different path from the close button, so it is
        // checked separately that this also sets the stop flag.
        QTest::keyClick(&scan, Qt::Key_Escape);
        QVERIFY(!scan.isVisible());
        QCOMPARE(scan.m_bStop, u8(1));
    }
};

// Creates the application object and runs the slots. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(ConnectDlgTest)
#include "connect_dlg_test.moc"
