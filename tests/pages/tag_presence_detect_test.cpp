// The Tag Presence Detect confirmation in the running application: the dialog the shell runs when a
// controller's configuration is sent with the option on, and its answer reaching the command.
#include "link/device.h"
#include "pages/tag_presence_detect_dlg.h"
#include "shell/quillmark_app.h"
#include "tests/pages/tool_page_support.h"
#include "tests/shell/modal_box_closer.h"
#include "tests/shell/private_home.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace page_test;

namespace {

constexpr u8 kSerialController = 3;
// The bit of the options byte that makes the send ask first. The test sends 0x41 with it and 0x01
// without it.
constexpr u8 kTagPresenceDetect = 0x40;

// Escape is a case of its own because it reaches the dialog as a key press, not through a button.
enum class Answer { Ok, Cancel, Escape };

} // namespace

// QTest carries the column in a QVariant, which needs this declaration, and the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Answer)

class TagPresenceDetectTest : public QObject {
    Q_OBJECT

private:
    PrivateHome m_home;

    // The started application's first slot as a controller on the simulated controller's line.
    static bool Connect(CQuillmarkApp& app) {
        CDevice& device = app.Devices()[0];
        device.SetKind(kSerialController);
        device.m_strPort = "Com1";
        if (!device.m_connection.OpenCom(1, 115200)) return false;
        // The flag is set by hand and no start-up exchange runs, so the Cancel and Escape rows can
        // require that the simulator has received no frame at all.
        device.m_connection.m_bConnected = 1;
        return true;
    }
    // A configuration with these option bits, as the configuration pages send it.
    static bool SendConfiguration(CQuillmarkApp& app, u8 options1) {
        // Everything except options1 is fixed, so two sends differ in that byte only.
        return app.Devices()[0].m_connection.SetControllerConfiguration(1, 0, 0, 0, 1, 0, 0, 1, 0, 0x44,
                                                                        options1, 0, 0, 3, 1, 2, 3, 4);
    }

    static bool StartQuietly(CQuillmarkApp& app) {
        // Both hooks have to be replaced before InitInstance, or start-up would use the real
        // screen's DPI and the real connect dialog.
        app.m_readLogicalDpi = [] { return LogicalDpi{96, 96}; };
        app.m_runConnectDialog = CancelConnectDialog;
        char name[] = "quillmark";
        char* argv[] = {name, nullptr};
        return app.InitInstance(1, argv);
    }

private slots:
    void initTestCase() { QVERIFY(m_home.Install()); }

    void theDialogsTexts() {
        CTagPresenceDetectDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Tag Presence Detect "));
        QCOMPARE(Find<QLabel>(&dialog, "tagPresenceDetectText1")->text(),
                 QStringLiteral("You have chosen to enable \"Tag Presence Detect\" for this controller. "));
        QVERIFY(Find<QLabel>(&dialog, "tagPresenceDetectText2")
                    ->text()
                    .startsWith("This option is only used for enabling specific triggers"));
        QCOMPARE(Find<QLabel>(&dialog, "tagPresenceDetectText3")->text(),
                 QStringLiteral(
                     "To  continue with the slelected options, click \"OK\", otherwise  click \"Cancel\" "));
        QVERIFY(Find<QPushButton>(&dialog, "ok")->isDefault());
    }

    void theAnswerReachesTheConfigurationCommand_data() {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("sent");
        QTest::newRow("OK") << Answer::Ok << true;
        QTest::newRow("Cancel") << Answer::Cancel << false;
        QTest::newRow("Escape") << Answer::Escape << false;
    }
    void theAnswerReachesTheConfigurationCommand() {
        QFETCH(Answer, answer);
        QFETCH(bool, sent);
        SimController sim;
        QVERIFY(sim.IsOpen());
        // The simulator's line is published before the application exists, so that port 1 leads to
        // it when Connect opens it.
        SetSerialPortsEnv({sim.SlavePath()});
        CQuillmarkApp app;
        QVERIFY(StartQuietly(app));
        QVERIFY(Connect(app));
        const auto before = sim.State().config;
        // The hand has to exist before the send: SendConfiguration does not return until the
        // dialog closes, and the hand's timer acts from inside the dialog's own loop.
        ModalHand<CTagPresenceDetectDlg> hand([answer](CTagPresenceDetectDlg& dialog) {
            if (answer == Answer::Ok) Click(&dialog, "ok");
            if (answer == Answer::Cancel) Click(&dialog, "cancel");
            if (answer == Answer::Escape) QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        const bool result = SendConfiguration(app, kTagPresenceDetect | 0x01);
        // Checked first, because a send that never asked could otherwise pass the OK row.
        QCOMPARE(hand.handled, 1);
        QCOMPARE(result, sent);
        if (sent) {
            QVERIFY(app.Devices()[0].m_aNodes[1].m_bResponding);
            QCOMPARE(sim.State().config[SimConfig::kOptions1], u8(kTagPresenceDetect | 0x01));
        } else {
            // A refusal has to stop the command before anything goes out, not merely leave the
            // controller's settings equal.
            QVERIFY(sim.ReceivedFrames().empty());
            QCOMPARE(sim.State().config, before);
        }

        // Without the option nothing is asked.
        QVERIFY(SendConfiguration(app, 0x01));
        // The hand is still polling here, so a second dialog would have raised the count to 2.
        QCOMPARE(hand.handled, 1);
        QCOMPARE(sim.State().config[SimConfig::kOptions1], u8(0x01));
        app.Devices()[0].m_connection.CloseCom();
    }
};

QTEST_MAIN(TagPresenceDetectTest)
#include "tag_presence_detect_test.moc"
