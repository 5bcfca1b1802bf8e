/*
 * Checks two message windows and the hosts that own them: a scrolling list of text lines and a
 * small please-wait box. The tests drive a host, or a dialog directly, and then inspect the real
 * widgets behind it. In both cases closing the window by hand only hides it, and the host keeps
 * the dialog until the host itself ends or, for the please-wait box, until Close. The hosts differ
 * on reopening: Show brings back the same list with its lines, while Open replaces the old box
 * with a new one.
 */
#include "shell/demo_window_dlg.h"
#include "shell/please_wait_dlg.h"

#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

namespace {

// Latin-1 turns each byte into exactly one character, and the explicit length means the text is
// not cut at a zero byte.
QString Q(const CString& text) {
    return QString::fromLatin1(text.GetString(), text.GetLength());
}

// A text whose every character tells its position, so a misplaced piece shows.
CString NumberedText(int length) {
    CString text;
    // The character combines the last digit of the position with its hundred: position 5 gives
    // '5', 105 gives '?' and 205 gives 'I'. The highest code is 'M', so the text stays printable.
    for (int i = 0; i < length; ++i)
        text += char('0' + i % 10 + (i / 100) % 3 * 10);
    return text;
}

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Tests the centre of the last row, so a row clipped at its edge still counts as visible. The list
// must hold at least one line.
bool LastLineVisible(const QListWidget* list) {
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    return list->viewport()->rect().contains(last.center());
}

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void appendCutsIntoPiecesOf100_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("pieces");
        // The remainder after the full pieces is added even when it is empty. An empty text
        // therefore makes one empty line, and an exact multiple of 100 ends with an extra one.
        QTest::addRow("empty") << 0 << QList<int>{0};
        QTest::addRow("1") << 1 << QList<int>{1};
        QTest::addRow("99") << 99 << QList<int>{99};
        QTest::addRow("100") << 100 << QList<int>{100, 0};
        QTest::addRow("101") << 101 << QList<int>{100, 1};
        QTest::addRow("200") << 200 << QList<int>{100, 100, 0};
        QTest::addRow("250") << 250 << QList<int>{100, 100, 50};
    }
    void appendCutsIntoPiecesOf100() {
        QFETCH(int, length);
        QFETCH(QList<int>, pieces);
        CDemoWindowDlg dlg;
        // A line already in the list shows that the pieces go after it and replace nothing.
        dlg.AppendText("before");
        const CString text = NumberedText(length);
        dlg.AppendText(text);
        QStringList expected{"before"};
        int at = 0;
        for (int size : pieces) {
            // For 250 characters this cuts at 0, 100 and 200, the last piece being 50 long; a size
            // of 0 yields the empty line.
            expected << Q(text.Mid(at, size));
            at += size;
        }
        QCOMPARE(Lines(dlg.List()), expected);
    }

    void appendKeepsBytesAsTheyAre() {
        CDemoWindowDlg dlg;
        // The 15 counts the single byte \xE9 as one character. Markup, a high byte and a percent
        // sign must all come through unchanged.
        dlg.AppendText(CString("<b>caf\xE9</b> 50%", 15));
        QCOMPARE(dlg.List()->item(0)->text(), QString::fromLatin1("<b>caf\xE9</b> 50%"));
    }

    void listEmptiesAt5001Lines_data() {
        QTest::addColumn<bool>("shown");
        QTest::addRow("hidden") << false;
        QTest::addRow("shown") << true;
    }
    void listEmptiesAt5001Lines() {
        QFETCH(bool, shown);
        CDemoWindowDlg dlg;
        if (shown) dlg.show();
        // Adds 5000 lines, the most the list can hold, as the limit constant is 5001.
        for (int i = 0; i < kDemoListMaxLines - 1; ++i)
            dlg.AppendText("");
        QCOMPARE(dlg.List()->count(), 5000);
        dlg.AppendText("the 5001st");
        // The line that reaches the limit is cleared along with the rest, so the list is empty and
        // does not start again with that line.
        QCOMPARE(dlg.List()->count(), 0);
        dlg.AppendText("again");
        QCOMPARE(Lines(dlg.List()), QStringList{"again"});

        // A text of several lines that crosses the limit empties the list too.
        for (int i = 0; i < kDemoListMaxLines - 3; ++i)
            dlg.AppendText("");
        // The line "again" plus 4998 empty ones.
        QCOMPARE(dlg.List()->count(), 4999);
        dlg.AppendText(NumberedText(250));
        QCOMPARE(dlg.List()->count(), 0);
    }

    void scrollsToTheLastLine() {
        CDemoWindowHost host;
        host.Show();
        // Until the window is exposed its layout and scroll range are not settled, and the checks
        // below would read meaningless geometry.
        QVERIFY(QTest::qWaitForWindowExposed(host.Dialog()));
        for (int i = 0; i < 200; ++i)
            host.AppendText(FormatText("line %d", i));
        // Proves that the lines overflow the view; otherwise the last one would be visible without
        // any scrolling.
        QVERIFY(host.Dialog()->List()->verticalScrollBar()->maximum() > 0);
        QVERIFY(LastLineVisible(host.Dialog()->List()));

        // Lines added while hidden are in view once it shows again.
        host.Dialog()->close();
        for (int i = 0; i < 200; ++i)
            host.AppendText(FormatText("hidden %d", i));
        host.Show();
        QVERIFY(QTest::qWaitForWindowExposed(host.Dialog()));
        QVERIFY(LastLineVisible(host.Dialog()->List()));
    }

    void closingOnlyHides_data() {
        // Holds a Qt key code, or 0 for the close box.
        QTest::addColumn<int>("how");
        QTest::addRow("close box") << 0;
        QTest::addRow("Escape") << int(Qt::Key_Escape);
        QTest::addRow("Enter") << int(Qt::Key_Return);
        QTest::addRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void closingOnlyHides() {
        QFETCH(int, how);
        CDemoWindowHost host;
        QVERIFY(!host.IsOpen());
        // No window exists yet, so this text is dropped and not kept for later; the final
        // comparison would show it if it were.
        host.AppendText("nowhere to go");
        host.Show();
        CDemoWindowDlg* dlg = host.Dialog();
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->isMaximized());
        QVERIFY(!dlg->parent());
        host.AppendText("first");

        if (how == 0)
            dlg->close();
        else
            QTest::keyClick(dlg->List(), Qt::Key(how));
        QVERIFY(!dlg->isVisible());
        // IsOpen tells whether the dialog exists, not whether it can be seen.
        QVERIFY(host.IsOpen());
        QCOMPARE(host.Dialog(), dlg);

        host.AppendText("while hidden");
        host.Show();
        QCOMPARE(host.Dialog(), dlg);
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->isMaximized());
        // The extra parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(Lines(dlg->List()), (QStringList{"first", "while hidden"}));
    }

    void destroyedWindowIsForgotten() {
        CDemoWindowHost host;
        host.Show();
        host.AppendText("old");
        // Destroys the dialog behind the host's back. The host must notice, drop text sent
        // meanwhile and build a fresh, empty window on the next Show.
        delete host.Dialog();
        QVERIFY(!host.IsOpen());
        host.AppendText("dropped");
        host.Show();
        QVERIFY(host.IsOpen());
        QCOMPARE(host.Dialog()->List()->count(), 0);
    }

    void demoWindowLooks() {
        CDemoWindowDlg dlg;
        QCOMPARE(dlg.objectName(), QStringLiteral("demoWindow"));
        QVERIFY(dlg.windowTitle().isEmpty());
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.isModal());
        QVERIFY(dlg.windowFlags() & Qt::WindowMinMaxButtonsHint);
        QListWidget* list = dlg.findChild<QListWidget*>(QStringLiteral("demoList"));
        QCOMPARE(list, dlg.List());
        QCOMPARE(list->selectionMode(), QAbstractItemView::MultiSelection);
        QCOMPARE(list->palette().color(QPalette::Base), QColor(0x00, 0x00, 0xC0));
        QCOMPARE(list->palette().color(QPalette::Text), QColor(0xFF, 0xFF, 0xFF));
        // This is the family asked for, which need not be installed. value(0) gives an empty
        // string when no family is set.
        QCOMPARE(list->font().families().value(0), QStringLiteral("Arial Narrow"));
        // pixelSize() is -1 for a font sized in points, so this also shows that the size was set
        // in pixels.
        QCOMPARE(list->font().pixelSize(), 20);
        QCOMPARE(list->font().weight(), QFont::Medium);
    }

    void pleaseWaitShowsItsMessage() {
        CPleaseWaitHost host;
        QVERIFY(!host.IsOpen());
        host.Open("Setting Controller Trigger... Please Wait...");
        CPleaseWaitDlg* dlg = host.Dialog();
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        QVERIFY(!dlg->isModal());
        QVERIFY(!dlg->parent());
        QCOMPARE(dlg->objectName(), QStringLiteral("pleaseWaitWindow"));
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Please Wait..."));
        QLabel* label = dlg->findChild<QLabel*>(QStringLiteral("pleaseWaitMessage"));
        QCOMPARE(label, dlg->MessageLabel());
        QCOMPARE(label->text(), QStringLiteral("Setting Controller Trigger... Please Wait..."));
        QCOMPARE(Q(dlg->m_strMessage), QStringLiteral("Setting Controller Trigger... Please Wait..."));
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Centres are whole pixels, so odd sizes may be off by one on each axis, two in sum.
        QVERIFY((dlg->frameGeometry().center() - centre).manhattanLength() <= 2);
    }

    void pleaseWaitStartsWithTheTemplateText() {
        CPleaseWaitDlg dlg;
        // The dialog shows itself on construction, with no call to show().
        QVERIFY(dlg.isVisible());
        // The member stays empty while the label already carries its default text, so the two
        // agree only once a message has been set.
        QVERIFY(dlg.m_strMessage.IsEmpty());
        QCOMPARE(dlg.MessageLabel()->text(), QStringLiteral("Configuring Controller... Please Wait..."));
    }

    void pleaseWaitMessageKeeps100Characters() {
        CPleaseWaitHost host;
        // 150 characters in all; the 50 after the run of 'a' must be cut from both the label and
        // the member.
        host.Open(CString('a', 100) + "bcdef" + CString('z', 45));
        QCOMPARE(host.Dialog()->MessageLabel()->text(), QString(100, 'a'));
        QCOMPARE(host.Dialog()->m_strMessage.GetLength(), 100);
        host.Open(CString('q', 100));
        QCOMPARE(host.Dialog()->MessageLabel()->text(), QString(100, 'q'));
        host.Open("<i>50% done</i>");
        // QLabel guesses the format by default and would render the tags as italics.
        QCOMPARE(host.Dialog()->MessageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(host.Dialog()->MessageLabel()->text(), QStringLiteral("<i>50% done</i>"));
    }

    void secondOpenClosesTheFirst() {
        CPleaseWaitHost host;
        host.Open("Loading Controller Macro... Please Wait...");
        QPointer<CPleaseWaitDlg> first = host.Dialog();
        host.Open("Deleting All Controller Macros... Please Wait...");
        // A QPointer turns null when its object is destroyed, so the first box is really gone and
        // not just hidden.
        QVERIFY(first.isNull());
        QVERIFY(host.IsOpen());
        QCOMPARE(host.Dialog()->MessageLabel()->text(),
                 QStringLiteral("Deleting All Controller Macros... Please Wait..."));
        int pleaseWaitWindows = 0;
        // Goes over hidden windows too, so a box left behind by anything earlier would raise the
        // count.
        for (QWidget* w : qApp->topLevelWidgets())
            if (qobject_cast<CPleaseWaitDlg*>(w)) ++pleaseWaitWindows;
        QCOMPARE(pleaseWaitWindows, 1);
    }

    void closeDestroysAndClears() {
        CPleaseWaitHost host;
        // Close without a box, here and again after a real close, must do nothing.
        host.Close();
        QVERIFY(!host.IsOpen());

        host.Open("Configuring Controller... Please Wait...");
        QPointer<CPleaseWaitDlg> dlg = host.Dialog();
        host.Close();
        QVERIFY(dlg.isNull());
        QVERIFY(!host.IsOpen());
        QVERIFY(!host.Dialog());
        host.Close();
        QVERIFY(!host.IsOpen());

        // The close box only hides it; the command's end still destroys it.
        host.Open("Controller Resetting... Please Wait...");
        dlg = host.Dialog();
        dlg->close();
        QVERIFY(!dlg.isNull());
        QVERIFY(!dlg->isVisible());
        QVERIFY(host.IsOpen());
        host.Close();
        QVERIFY(dlg.isNull());
    }

    void hostEndDestroysTheWindows() {
        // Declared outside the block so that they outlive the hosts and can report what became of
        // the dialogs.
        QPointer<CPleaseWaitDlg> wait;
        QPointer<CDemoWindowDlg> demo;
        {
            CPleaseWaitHost pleaseWait;
            CDemoWindowHost demoWindow;
            pleaseWait.Open("Loading Controller Configuration... Please Wait...");
            demoWindow.Show();
            wait = pleaseWait.Dialog();
            demo = demoWindow.Dialog();
        }
        QVERIFY(wait.isNull());
        QVERIFY(demo.isNull());
    }
};

// Supplies main() with the application object that widgets need, then runs the private slots; a
// slot with a _data partner runs once per row.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
