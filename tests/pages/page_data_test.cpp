// The data exchange that every page and dialog declares as data: each field kind to and from its
// control, the range and length checks with their standard prompts, the order of the fields, and
// the field that failed keeping the focus.
#include "shell/page_base.h"
#include "shell/page_controls.h"
#include "tests/pages/page_test_support.h"
#include "tests/support/recording_shell.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

using namespace page_test;

namespace {

// A page with one field of every kind, declared as a real page declares them.
class ExchangePage : public CPropertyPage {
public:
    // Every control gets an object name here, and the field declarations below refer to it by that
    // name, so a rename must be made in both places and in the tests that look the control up.
    ExchangePage() : CPropertyPage("Exchange", "exchangePage") {
        auto* grid = new QGridLayout(this);
        grid->addWidget(MakeEdit(this, "count"), 0, 0);
        grid->addWidget(MakeEdit(this, "delay"), 1, 0);
        grid->addWidget(MakeEdit(this, "offset"), 2, 0);
        grid->addWidget(MakeEdit(this, "name"), 3, 0);
        grid->addWidget(MakeTextEdit(this, "data"), 4, 0);
        grid->addWidget(MakeCheck(this, "repeat", "Repeat"), 5, 0);
        grid->addWidget(MakeRadio(this, "hex", "Hex"), 6, 0);
        grid->addWidget(MakeRadio(this, "ascii", "ASCII"), 6, 1);
        grid->addWidget(MakeCombo(this, "size", {"1 Byte", "2 Bytes", "4 Bytes"}), 7, 0);
        grid->addWidget(MakeEdit(this, "timeout"), 8, 0);

        // With no Range, the whole 32-bit unsigned range is accepted. The last argument is the
        // initial value, which the member holds as soon as the field is declared, before any
        // UpdateData.
        Fields().UInt(m_nCount, "count", 7);
        // Both bounds are inclusive: 0 and 255 are taken and 256 is refused. A range also replaces
        // the general integer prompt with one that names the bounds.
        Fields().UInt(m_nDelay, "delay", 1).Range(0, 255);
        Fields().Int(m_nOffset, "offset", -3);
        Fields().Text(m_strName, "name", "00").MaxChars(2);
        // The limit of a multi-line edit is tested when the page reads its controls: nine typed
        // characters stay in the control and are refused with a prompt, whereas the one-line field
        // above stops at its maxLength.
        Fields().Text(m_strData, "data", "").MaxChars(8);
        Fields().Check(m_bRepeat, "repeat", FALSE);
        // The member holds the position in this list, so 0 is hex, 1 is ascii and -1 is no button
        // checked.
        Fields().Radio(m_nNotation, {"hex", "ascii"}, 1);
        Fields().Combo(m_nSize, "size", 2);
        // Declared last on purpose of order: the in-order test needs a field that can still be
        // refused after delay and offset have been taken.
        Fields().UInt(m_nTimeout, "timeout", 1000).Range(1, 65535);
    }

    // These initializers run before the constructor body, so the initial values given in the field
    // declarations replace them.
    u32 m_nCount = 0;
    u32 m_nDelay = 0;
    int m_nOffset = 0;
    CString m_strName;
    CString m_strData;
    BOOL m_bRepeat = FALSE;
    int m_nNotation = 0;
    int m_nSize = 0;
    u32 m_nTimeout = 0;
};

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so typed text, stored
// values and recorded prompts never carry over from one case to the next.
class PageDataTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<ExchangePage> m_page;

private slots:
    void init() {
        // The shell is made before the page and released after it, so that it exists for the
        // page's whole life and can record any prompt.
        m_shell = std::make_unique<RecordingShell>();
        m_page = std::make_unique<ExchangePage>();
        m_page->show();
        m_page->activateWindow();
        // QApplication::focusWidget() gives null while the application has no active window, so
        // the focus checks need the page to be active first.
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    }
    void cleanup() {
        m_page.reset();
        m_shell.reset();
    }

    void initialValuesReachTheControls() {
        ExchangePage& p = *m_page;
        // Read before the first UpdateData, which shows that declaring a field already stores its
        // initial value in the member.
        QCOMPARE(p.m_nCount, 7u);
        QCOMPARE(p.m_nTimeout, 1000u);
        // FALSE copies the members to the controls; TRUE reads the controls back into the members.
        QVERIFY(p.UpdateData(FALSE));
        QCOMPARE(TextOf(&p, "count"), QStringLiteral("7"));
        QCOMPARE(TextOf(&p, "offset"), QStringLiteral("-3"));
        QCOMPARE(TextOf(&p, "name"), QStringLiteral("00"));
        QVERIFY(!IsChecked(&p, "repeat"));
        QVERIFY(!IsChecked(&p, "hex") && IsChecked(&p, "ascii"));
        QCOMPARE(TextOf(&p, "size"), QStringLiteral("4 Bytes"));
        // A one-line edit takes no more than its field's limit.
        QCOMPARE(Find<QLineEdit>(&p, "name")->maxLength(), 2);
    }

    // The expected value is text so that signed, unsigned and string fields can share one column.
    // A refused row expects the field's initial value, since a refusal must not change the member.
    void typedValuesAreTakenOrRefused_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prompt"); // empty: taken
        QTest::addColumn<QString>("value");  // the field afterwards
        const QString positive = "Please enter a positive integer.";
        QTest::newRow("unsigned") << "count"
                                  << "4294967295"
                                  << ""
                                  << "4294967295";
        QTest::newRow("unsigned with blanks") << "count"
                                              << " 12 "
                                              << ""
                                              << "12";
        // This is 2 to the power 32, one more than a u32 can hold. Cut to 32 bits it would be
        // stored as 0, so the row expects a refusal and the initial 7.
        QTest::newRow("unsigned too wide") << "count"
                                           << "4294967296" << positive << "7";
        QTest::newRow("unsigned negative") << "count"
                                           << "-1" << positive << "7";
        QTest::newRow("unsigned empty") << "count"
                                        << "" << positive << "7";
        QTest::newRow("unsigned letters") << "count"
                                          << "1a" << positive << "7";
        QTest::newRow("range low end") << "delay"
                                       << "0"
                                       << ""
                                       << "0";
        QTest::newRow("range high end") << "delay"
                                        << "255"
                                        << ""
                                        << "255";
        QTest::newRow("range above") << "delay"
                                     << "256"
                                     << "Please enter an integer between 0 and 255."
                                     << "1";
        // Text that is no number at all gets the range prompt too, not the general one.
        QTest::newRow("range not a number") << "delay"
                                            << "x"
                                            << "Please enter an integer between 0 and 255."
                                            << "1";
        QTest::newRow("range from 1") << "timeout"
                                      << "0"
                                      << "Please enter an integer between 1 and 65535."
                                      << "1000";
        QTest::newRow("signed") << "offset"
                                << "-42"
                                << ""
                                << "-42";
        // One leading minus is accepted, as in the row above; a second one makes the text no
        // integer.
        QTest::newRow("signed letters") << "offset"
                                        << "--4"
                                        << "Please enter an integer."
                                        << "-3";
        QTest::newRow("multi-line text at its limit") << "data"
                                                      << "ABCDEFGH"
                                                      << ""
                                                      << "ABCDEFGH";
        QTest::newRow("multi-line text over its limit") << "data"
                                                        << "ABCDEFGHI"
                                                        << "Please enter no more than 8 characters."
                                                        << "";
    }

    // The user types into one field and the page reads its controls back.
    void typedValuesAreTakenOrRefused() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        QFETCH(QString, value);
        ExchangePage& p = *m_page;
        // Fills the controls with valid initial values, so that a refusal can come only from the
        // field typed into next.
        QVERIFY(p.UpdateData(FALSE));
        // The last argument keeps the focus in the field, so the check under test is the one made
        // by UpdateData and not the page's handling of a lost focus.
        Type(&p, control, typed, false);
        const bool taken = p.UpdateData(TRUE);
        QCOMPARE(taken, prompt.isEmpty());
        if (taken) {
            QVERIFY(m_shell->messageBoxes.empty());
            QVERIFY(p.Exchange().FailedControl().isEmpty());
        } else {
            QCOMPARE(int(m_shell->messageBoxes.size()), 1);
            QCOMPARE(QString::fromLatin1(m_shell->messageBoxes[0].GetString()), prompt);
            QCOMPARE(p.Exchange().FailedControl(), control);
            QCOMPARE(QApplication::focusWidget(), Find<QWidget>(&p, control)); // the page stays on it
        }
        // Only the controls used by the data rows are listed; a row for another control needs its
        // own line here.
        QString now;
        if (control == "count") now = QString::number(p.m_nCount);
        if (control == "delay") now = QString::number(p.m_nDelay);
        if (control == "timeout") now = QString::number(p.m_nTimeout);
        if (control == "offset") now = QString::number(p.m_nOffset);
        if (control == "data") now = QString::fromLatin1(p.m_strData.GetString());
        QCOMPARE(now, value);
    }

    void checkRadioAndListAreTaken() {
        ExchangePage& p = *m_page;
        QVERIFY(p.UpdateData(FALSE));
        Click(&p, "repeat");
        Click(&p, "hex");
        // The list starts at index 2, so this steps up twice with the arrow key.
        Choose(&p, "size", 0);
        QVERIFY(p.UpdateData(TRUE));
        QCOMPARE(p.m_bRepeat, TRUE);
        QCOMPARE(p.m_nNotation, 0);
        QCOMPARE(p.m_nSize, 0);

        // A value of none shows no button checked and is read back as none.
        p.m_nNotation = -1;
        p.m_nSize = 9; // beyond the list: nothing selected
        QVERIFY(p.UpdateData(FALSE));
        QVERIFY(!IsChecked(&p, "hex") && !IsChecked(&p, "ascii"));
        // The round trip is not exact for the list: 9 selected nothing, and nothing selected reads
        // back as -1.
        QVERIFY(p.UpdateData(TRUE));
        QCOMPARE(p.m_nNotation, -1);
        QCOMPARE(p.m_nSize, -1);
    }

    // The fields are taken in their declared order: those before the refused one are stored,
    // those after it keep their values, and only the first refusal is prompted.
    void fieldsAreTakenInOrderUpToTheFirstRefusal() {
        ExchangePage& p = *m_page;
        QVERIFY(p.UpdateData(FALSE));
        Type(&p, "count", "99", false);
        // 300 is above delay's limit of 255 and 0 is below timeout's minimum of 1, so two fields
        // are wrong at once, with a valid offset between them.
        Type(&p, "delay", "300", false);
        Type(&p, "offset", "5", false);
        Type(&p, "timeout", "0", false);
        QVERIFY(!p.UpdateData(TRUE));
        QCOMPARE(p.m_nCount, 99u);
        QCOMPARE(p.m_nDelay, 1u);
        // The control already shows 5, but reading stopped at delay, so the member keeps its
        // initial value.
        QCOMPARE(p.m_nOffset, -3);
        QCOMPARE(int(m_shell->messageBoxes.size()), 1);
        QCOMPARE(p.Exchange().FailedControl(), QStringLiteral("delay"));

        // With delay corrected, the second pass gets further: it stores the 5 still standing in
        // offset and stops at timeout.
        Type(&p, "delay", "30", false);
        QVERIFY(!p.UpdateData(TRUE));
        QCOMPARE(p.m_nOffset, 5);
        QCOMPARE(p.Exchange().FailedControl(), QStringLiteral("timeout"));
        // The first prompt is still in the list, so the new one is the last.
        QCOMPARE(QString::fromLatin1(m_shell->messageBoxes.back().GetString()),
                 QStringLiteral("Please enter an integer between 1 and 65535."));
    }

    // A focus change caused by the prompt must not prompt again from inside it.
    void promptsNeverStack() {
        ExchangePage& p = *m_page;
        QVERIFY(p.UpdateData(FALSE));
        Type(&p, "delay", "999", false);
        // Starts as true so that the check below also fails if the hook never runs.
        bool nestedResult = true;
        // Runs while the outer UpdateData is still inside its prompt and the control still holds
        // 999. The inner call must return false without adding a second message box.
        m_shell->onMessageBox = [&](const CString&) { nestedResult = p.UpdateData(TRUE); };
        QVERIFY(!p.UpdateData(TRUE));
        QVERIFY(!nestedResult);
        QCOMPARE(int(m_shell->messageBoxes.size()), 1);
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PageDataTest)
#include "page_data_test.moc"
