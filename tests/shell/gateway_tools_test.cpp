// The gateway and hub software update and the configuration image dialogs, driven through their
// widgets against the simulated gateway on loopback TCP, on the virtual clock.
#include "shell/tools/gateway_update_dlg.h"
#include "shell/tools/load_gateway_config_dlg.h"
#include "shell/tools/save_gateway_config_dlg.h"
#include "tests/shell/tool_rig.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// findChild needs both the type and the object name to match and gives null otherwise, so the
// names used here must stay in step with the object names the dialogs set.
template <typename T> T* Child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

void TypePath(QWidget& dialog, const QString& path) {
    QTest::keyClicks(Child<QLineEdit>(dialog, "filePath"), path);
}

// The press and release are handled before this returns. The whole transfer runs inside the click,
// which is why the tests check its result on the next line and set their afterEachMessage hook
// beforehand.
void Click(QWidget& dialog, const char* button) {
    QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
}

std::vector<CString> MiscInfo(const RecordingShell& shell) {
    return shell.Details(0);
}

CString Text(const QString& text) {
    return CString(text.toStdString());
}

} // namespace

class GatewayToolsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Gives an empty path when the write fails, so a test then fails at its later checks. The
    // folder is shared by all tests and rows of the class, and "image.BIN" is written again for
    // each row.
    QString Write(const char* name, const Bytes& bytes) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        return WriteFile(path.toStdString(), bytes) ? path : QString();
    }

private slots:
    // Qt Test runs no test function after a failure here, so none has to cope with a missing
    // folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A gateway's image of 57,344 bytes in 448 acknowledged segments, numbered from 0, then the
    // final flash countdown and the message to cycle power.
    void gatewaySoftwareUpdate() {
        GatewayRig rig;
        QVERIFY(rig.Open(17));
        // 0xE000 bytes in 448 segments makes 128 bytes a segment.
        const Bytes image = RandomImage(0xE000, 11);
        CGatewayUpdateDlg dialog;
        dialog.show();
        std::vector<CString> statuses;
        // The passing statuses can only be seen from inside the transfer. One is kept when it
        // differs from the last, so the vector holds the sequence of changes and not one entry per
        // message.
        rig.afterEachMessage = [&] {
            if (statuses.empty() || statuses.back() != dialog.m_strStatus)
                statuses.push_back(dialog.m_strStatus);
        };
        TypePath(dialog, Write("gateway.BIN", image));
        Click(dialog, "startUpdate");
        const SimGatewayState state = rig.sim.State();
        QCOMPARE(state.softwareLength, u16(0xE000));
        QVERIFY(state.softwareImage == image);
        QVERIFY(state.softwareFinalized);
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Update complete. Please cycle power."});
        QVERIFY(std::find(statuses.begin(), statuses.end(), CString("Updating Gateway (0% complete)")) !=
                statuses.end());
        QVERIFY(std::find(statuses.begin(), statuses.end(), CString("Updating Gateway (100% complete)")) !=
                statuses.end());
        auto flash =
            std::find(statuses.begin(), statuses.end(), CString("Final flash: (10 seconds remaining)"));
        QVERIFY(flash != statuses.end());
        // The search starts at the 10 second entry, not at the beginning, so it also proves that
        // the countdown runs downwards.
        QVERIFY(std::find(flash, statuses.end(), CString("Final flash: (1 seconds remaining)")) !=
                statuses.end());
        // A finished update closes the dialog by itself; a refused or broken-off one leaves it
        // open, as the next two tests check.
        QVERIFY(!dialog.isVisible());
    }

    // Exactly the size of the device's image: a gateway's file is a hub's wrong length.
    void imageLengthsByKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // Kind 19 is the hub and takes 0x14000 bytes; kind 17 is the gateway and takes 0xE000.
        QTest::newRow("gateway image on a hub") << 19 << 0xE000 << false;
        QTest::newRow("hub image on a hub") << 19 << 0x14000 << true;
        // The sizes on either side of 0xE000 are both tried, since a check for only a smallest or
        // only a largest length would let one of them through.
        QTest::newRow("one byte short") << 17 << 0xDFFF << false;
        QTest::newRow("one byte long") << 17 << 0xE001 << false;
    }
    void imageLengthsByKind() {
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(bool, accepted);
        GatewayRig rig;
        // The simulator has to be a hub before Open is called with the hub's kind, so that both
        // ends agree from the first message. For kind 17 it stays as the rig made it.
        if (kind == 19) rig.sim.Update([](SimGatewayState& s) { s.kind = SimHubKind::Hub; });
        QVERIFY(rig.Open(u8(kind)));
        const QString path = Write("image.BIN", RandomImage(std::size_t(size), 12));
        CGatewayUpdateDlg dialog;
        dialog.show();
        TypePath(dialog, path);
        Click(dialog, "startUpdate");
        if (accepted) {
            // 0x14000 is 81920, which is more than 16 bits hold: 81920 - 65536 leaves 16384, or
            // 0x4000. The segment count below is not cut and shows the full size: 81920 / 128 =
            // 640.
            QCOMPARE(rig.sim.State().softwareLength, u16(0x4000)); // a hub's length goes out in 16 bits
            QCOMPARE(rig.sim.State().softwareSegments, 640);
            return;
        }
        // Only the refused rows get here. The size appears in decimal, so the gateway image tried
        // on a hub is reported as 57344.
        QCOMPARE(rig.shell.messageBoxes,
                 std::vector<CString>{FormatText("The file %s is an incorrect length (%d).",
                                                 path.toStdString().c_str(), size)});
        // The length is checked before anything is sent, so a wrong file cannot leave the device
        // with a download begun.
        QVERIFY(rig.sim.ReceivedFrames().empty());
        QVERIFY(dialog.isVisible());
        QVERIFY(Child<QPushButton>(dialog, "startUpdate")->isEnabled());
    }

    // A gateway that stops acknowledging segments does not hold the program: the update stops, the
    // dialog is idle again.
    void unacknowledgedSegment() {
        GatewayRig rig;
        QVERIFY(rig.Open(17));
        CGatewayUpdateDlg dialog;
        dialog.show();
        TypePath(dialog, Write("gateway2.BIN", RandomImage(0xE000, 13)));
        // Start Download, then five segments answered.
        rig.afterEachMessage = [&] {
            if (rig.sim.FrameCount() == 6) rig.sim.StaySilent(true);
        };
        Click(dialog, "startUpdate");
        // The sixth frame is the fifth segment. Segments count from 0, so 0 to 4 were answered and
        // the first one without an answer is number 5, the number in the message.
        QCOMPARE(rig.sim.State().softwareSegments, 5);
        QVERIFY(!rig.sim.State().softwareFinalized);
        QCOMPARE(rig.shell.messageBoxes.size(), std::size_t(1));
        QVERIFY(rig.shell.messageBoxes[0].Find("did not acknowledge segment 5") >= 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(Child<QPushButton>(dialog, "startUpdate")->isEnabled());
    }

    // A saved configuration loaded into a second gateway, which then holds the same memory.
    void configurationSavedAndLoadedIntoAnother() {
        const Bytes memory = RandomImage(Gcfg::kFileSize, 14);
        const QString path = m_dir.filePath("site.GCFG");
        {
            // The block destroys the first rig and its dialog before the second rig is made, so
            // that the file is all that passes between the two gateways.
            GatewayRig first;
            first.sim.Update([&](SimGatewayState& s) { s.configImage = memory; });
            QVERIFY(first.Open(17));
            CSaveGatewayConfigDlg save;
            save.show();
            std::vector<CString> statuses;
            first.afterEachMessage = [&] {
                if (statuses.empty() || statuses.back() != save.m_strStatus)
                    statuses.push_back(save.m_strStatus);
            };
            TypePath(save, path);
            Click(save, "saveConfig");
            QCOMPARE(first.shell.messageBoxes, std::vector<CString>{"The configuration has been saved."});
            // The outer parentheses keep the macro from splitting the braced list at its comma;
            // the list of one item above needs none.
            QCOMPARE(MiscInfo(first.shell),
                     (std::vector<CString>{"# Saving Gateway Configuration...", "# Configuration Saved"}));
            QVERIFY(std::find(statuses.begin(), statuses.end(), CString("Configuration 0% Saved")) !=
                    statuses.end());
            // The percentage is last seen at 99, because the finished save shows "Configuration
            // Saved" in place of 100%.
            QVERIFY(std::find(statuses.begin(), statuses.end(), CString("Configuration 99% Saved")) !=
                    statuses.end());
            QCOMPARE(save.m_strStatus, CString("Configuration Saved"));
            QVERIFY(!save.isVisible());
        }
        // The file is the gateway's memory byte for byte, with no header or checksum added.
        QVERIFY(ReadFile(path.toStdString()) == memory);

        GatewayRig second;
        QVERIFY(second.Open(17));
        second.Device().m_strName = "Changed"; // made afresh by the load
        CLoadGatewayConfigDlg load;
        load.show();
        TypePath(load, path);
        Click(load, "loadConfig");
        QVERIFY(second.sim.State().configImage == memory);
        QCOMPARE(load.m_strStatus, CString("New Configuration Loaded"));
        QCOMPARE(second.shell.messageBoxes.size(), std::size_t(1));
        // Find gives the position of the match, so 0 means that the message begins with this text;
        // more may follow it.
        QVERIFY(second.shell.messageBoxes[0].Find(
                    "The Gateway configuration has been loaded. Please cycle power") == 0);
        QCOMPARE(MiscInfo(second.shell),
                 (std::vector<CString>{"# Loading Gateway Configuration...",
                                       "The Gateway configuration has been loaded."}));
        QVERIFY(!load.isVisible());
    }

    void loadRefusesAFileOfTheWrongLength() {
        GatewayRig rig;
        QVERIFY(rig.Open(17));
        // One byte less than a whole image: kFileSize is 53248, hence the 53247 in the message.
        const QString path = Write("short.GCFG", RandomImage(Gcfg::kFileSize - 1, 15));
        CLoadGatewayConfigDlg load;
        load.show();
        TypePath(load, path);
        Click(load, "loadConfig");
        QCOMPARE(rig.shell.messageBoxes,
                 std::vector<CString>{
                     Text(QStringLiteral("The file %1 is an incorrect length (53247).").arg(path))});
        QVERIFY(rig.sim.ReceivedFrames().empty());
        QVERIFY(load.isVisible());
    }

    // A save cancelled part way writes no file and leaves an earlier one as it was; a block that
    // gets no answer is never written as if it had.
    void saveCancelledOrUnanswered_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("block unanswered") << false;
    }
    void saveCancelledOrUnanswered() {
        QFETCH(bool, cancel);
        // The three bytes stand for an earlier save. They are intact afterwards only if the dialog
        // leaves the file alone until every block has arrived. Each row has its own file name, so
        // neither sees the other's result.
        const QString path = Write(cancel ? "keep1.GCFG" : "keep2.GCFG", Bytes{1, 2, 3});
        GatewayRig rig;
        rig.sim.Update([](SimGatewayState& s) { s.configImage = RandomImage(Gcfg::kFileSize, 16); });
        QVERIFY(rig.Open(17));
        CSaveGatewayConfigDlg save;
        save.show();
        TypePath(save, path);
        bool pulled = false;
        rig.afterEachMessage = [&] {
            if (pulled || rig.sim.FrameCount() < 101) return;
            // Set before the click, so that a message handled while the cancel is under way does
            // not pull a second time.
            pulled = true;
            if (cancel)
                QTest::mouseClick(Child<QPushButton>(save, "cancel"), Qt::LeftButton);
            else
                rig.sim.StaySilent(true);
        };
        Click(save, "saveConfig");
        QVERIFY(ReadFile(path.toStdString()) == (Bytes{1, 2, 3}));
        QCOMPARE(rig.shell.messageBoxes.size(), std::size_t(1));
        if (cancel) {
            QCOMPARE(rig.shell.messageBoxes[0], CString("The configuration save has ben cancelled."));
            QCOMPARE(MiscInfo(rig.shell).back(), CString("# Configuration Save Cancelled"));
        } else {
            // The simulator falls silent once 101 frames have come in, and the box names the first
            // block left without an answer.
            QVERIFY(rig.shell.messageBoxes[0].Find("did not answer for configuration block 101") >= 0);
        }
        // The save dialog closes in both cases, unlike the update dialog, which stays open when a
        // segment is not acknowledged.
        QVERIFY(!save.isVisible());
    }

    // A cancelled load tells nothing in a box and never finalizes.
    void loadCancelled() {
        GatewayRig rig;
        QVERIFY(rig.Open(17));
        const Bytes before = rig.sim.State().configImage;
        const QString path = Write("cancel.GCFG", RandomImage(Gcfg::kFileSize, 17));
        CLoadGatewayConfigDlg load;
        load.show();
        TypePath(load, path);
        bool pulled = false;
        rig.afterEachMessage = [&] {
            if (pulled || rig.sim.FrameCount() < 50) return;
            pulled = true;
            // Cancels by closing the window, where the save test uses the cancel button.
            load.close();
        };
        Click(load, "loadConfig");
        QVERIFY(rig.shell.messageBoxes.empty());
        QCOMPARE(load.m_strStatus, CString("Configuration Load Cancelled"));
        QCOMPARE(MiscInfo(rig.shell).back(), CString("# Configuration Load Cancelled"));
        // Some 50 frames had gone out by then, yet the gateway's image is unchanged: the blocks
        // sent so far do not show in configImage.
        QVERIFY(rig.sim.State().configImage == before);
        QVERIFY(!load.isVisible());
    }
};

// The dialogs are widgets and need a QApplication, which this main makes.
QTEST_MAIN(GatewayToolsTest)
#include "gateway_tools_test.moc"
