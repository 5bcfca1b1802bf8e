// The Edit Trigger dialog's lists mapped onto one trigger record and back, for every combination
// the dialog offers; and the Triggers page through its buttons against the simulated controller and
// gateway.
#include "pages/controller_trigger_page2.h"
#include "tests/pages/tool_page_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace page_test;

namespace {

// This and kControllerType hold the same number but fill different arguments of ConnectSim, so
// they are kept apart.
constexpr u8 kSerialController = 3;
constexpr u8 kControllerType = 3;
constexpr u8 kSetTrigger = 0x56; // also Disable Trigger and Disable All Triggers
constexpr u8 kGetTrigger = 0x57;

// What the user picks, list by list; -1 leaves a list as the dialog set it.
struct Picks {
    // The numbers are list entries. Type 0 is a real pick, Disabled, and differs from -1, which
    // does not touch the list.
    int type = -1, inputs = -1, inputLevels = -1, mode = -1, action = -1, outputs = -1, outputLevels = -1;
};

// The levels word of level entry `entry` over a mask: the entry's number spread over the mask's
// bits, lowest first (entry 2 of inputs A and C is C high, A low).
u16 Spread(int entry, unsigned mask) {
    u16 levels = 0;
    int bit = 0;
    for (unsigned line = 0; line < 16; ++line) {
        if (!(mask & (1u << line))) continue;
        if (entry & (1 << bit)) levels |= u16(1u << line);
        // Advances only for lines in the mask, which keeps the entry's bits packed however wide
        // the gaps between the lines are.
        ++bit;
    }
    return levels;
}

// The record those picks must give, from a dialog opened on an all-zero record. A list left alone
// keeps the entry the dialog selects itself: "A" for a mask list (none for the controller's
// input), the second entry of a levels list, macro 1.
TriggerRecord Expected(const Picks& p) {
    TriggerRecord r;
    // Disabled leaves every field at its default, whatever else was picked.
    if (p.type < 1) return r;
    r.m_nCondition = u8(p.type);
    r.m_nMode = u8(p.mode < 0 ? 0 : p.mode);
    r.m_nAction = u8(p.action < 0 ? 0 : p.action);
    const int levelEntry = p.inputLevels < 0 ? 1 : p.inputLevels;
    switch (p.type) {
    case 1:
        // The entry number is the mask itself: entry 5 is inputs A and C. Entry 0 is "None", which
        // has no line to give a level to, so the levels are 0.
        r.m_wInputMask = u16(p.inputs < 0 ? 1 : p.inputs);
        r.m_wInputLevels = r.m_wInputMask ? Spread(levelEntry, r.m_wInputMask) : 0;
        break;
    case 2:
        // The level here is one flag and is not spread over the mask: input entry 2 with level
        // entry 1 gives mask 2 and levels 1, where a hub input would give levels 2. The flag is
        // kept even when no input is chosen.
        r.m_wInputMask = u16(p.inputs < 0 ? 0 : p.inputs);
        r.m_wInputLevels = u16(levelEntry >= 1 ? 1 : 0);
        break;
    case 3:
    // These types have no input list, so the mask stays 0 and only the flag is set. Type 4 falls
    // to the default and has neither.
    case 5: r.m_wInputLevels = u16(levelEntry >= 1 ? 1 : 0); break;
    default: break;
    }
    // One field serves two purposes: a macro number when the action is 0, a mask of outputs
    // otherwise. The untouched list gives 1 in both cases, macro 1 or output A.
    r.m_wActionParam = u16(p.outputs < 0 ? 1 : p.outputs);
    // Running a macro sets no output levels. For the other actions they follow the mask: outputs 8
    // with the list left alone is Spread(1, 8) = 8.
    if (r.m_nAction != 0) {
        const int outputEntry = p.outputLevels < 0 ? 1 : p.outputLevels;
        r.m_wOutputLevels = r.m_wActionParam ? Spread(outputEntry, r.m_wActionParam) : 0;
    }
    return r;
}

// Compares the encoded bytes, so two records are the same when they would travel the same way.
bool SameRecord(const TriggerRecord& a, const TriggerRecord& b) {
    u8 x[kTriggerWireSize];
    u8 y[kTriggerWireSize];
    EncodeTrigger(a, x);
    EncodeTrigger(b, y);
    return std::equal(x, x + kTriggerWireSize, y);
}

// The encoded bytes in hex, used in the failure message to show which byte differs.
QString Describe(const TriggerRecord& r) {
    u8 wire[kTriggerWireSize];
    EncodeTrigger(r, wire);
    QStringList bytes;
    for (u8 b : wire)
        bytes << QString::asprintf("%02X", b);
    return bytes.join(' ');
}

QComboBox* List(QWidget* dialog, const char* name) {
    return Find<QComboBox>(dialog, name);
}

// The order matters. The type decides which lists are shown, the input mask decides the entries of
// the levels list, and the action decides those of the outputs list and through it the output
// levels. A list picked before the one it depends on could be refilled afterwards and lose its
// pick.
void Pick(CEditTriggerDlg& dialog, const Picks& p) {
    if (p.type >= 0) Choose(&dialog, "triggerType", p.type);
    if (p.inputs >= 0) Choose(&dialog, "triggerInputs", p.inputs);
    if (p.inputLevels >= 0) Choose(&dialog, "triggerInputLevels", p.inputLevels);
    if (p.mode >= 0) Choose(&dialog, "triggerMode", p.mode);
    if (p.action >= 0) Choose(&dialog, "triggerAction", p.action);
    if (p.outputs >= 0) Choose(&dialog, "triggerOutputs", p.outputs);
    if (p.outputLevels >= 0) Choose(&dialog, "triggerOutputLevels", p.outputLevels);
}

// The encoded record in the same array type as the simulator's trigger slots, so it can be stored
// there or compared directly.
std::array<u8, 15> Wire(const TriggerRecord& r) {
    std::array<u8, 15> wire{};
    EncodeTrigger(r, wire.data());
    return wire;
}

} // namespace

Q_DECLARE_METATYPE(Picks)

class TriggerPageTest : public QObject {
    Q_OBJECT

private:
    // Used by the tests that run the dialog alone. Tests that build a PageBench drop this shell
    // first, and leave m_dialog unused.
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<CEditTriggerDlg> m_dialog;
    std::unique_ptr<PageBench> m_bench;

    // The dialog opened on a record, shown as the page shows it.
    CEditTriggerDlg& Open(const TriggerRecord& record) {
        // The record has to be in place before OnInitDialog, which sets the lists from it. The
        // same dialog object is opened repeatedly within a test. It is shown with show() and not
        // run modally, so the test can click in it directly, and the visibility checks need it on
        // screen.
        m_dialog->m_record = record;
        m_dialog->OnInitDialog();
        m_dialog->show();
        return *m_dialog;
    }

    // The page on the simulated controller; null when its line could not be opened.
    CControllerTriggerPage2* ShowOnSim() {
        m_shell.reset(); // the bench brings its own shell
        m_bench = std::make_unique<PageBench>();
        if (!m_bench->ConnectSim(kSerialController, kControllerType)) return nullptr;
        return &m_bench->Show<CControllerTriggerPage2>(PageId::ControllerTrigger2);
    }

private slots:
    void init() {
        m_shell = std::make_unique<RecordingShell>();
        m_dialog = std::make_unique<CEditTriggerDlg>();
    }
    // The dialog goes first, while the shell it was used with still exists.
    void cleanup() {
        m_dialog.reset();
        m_bench.reset();
        m_shell.reset();
    }

    void everyChoiceMapsOntoTheRecordAndBack_data() {
        QTest::addColumn<Picks>("picks");
        auto add = [](const QString& name, Picks p) { QTest::newRow(qPrintable(name)) << p; };
        // Every type, mode and action with the parameters the dialog selects itself.
        for (int type = 1; type <= 5; ++type)
            for (int mode = 0; mode < 3; ++mode)
                for (int action = 0; action < 3; ++action) {
                    if ((type == 4 || type == 5) && mode > 0) continue; // the mode list is hidden
                    Picks p;
                    p.type = type;
                    // Leaves the hidden list alone, for which Expected takes mode 0.
                    p.mode = (type == 4 || type == 5) ? -1 : mode;
                    p.action = action;
                    add(QString("type %1 mode %2 action %3").arg(type).arg(mode).arg(action), p);
                }
        Picks disabled;
        disabled.type = 0;
        add("disabled", disabled);
        // Every hub input mask with every level entry it offers.
        for (int mask = 0; mask < 16; ++mask)
            for (int entry = 0; entry < (1 << __builtin_popcount(mask)); ++entry) {
                Picks p;
                p.type = 1;
                p.inputs = mask;
                p.inputLevels = entry;
                add(QString("hub inputs %1 levels %2").arg(mask).arg(entry), p);
            }
        // Input 0 is the entry without an input. It is tried with both levels because the flag
        // does not depend on the mask.
        for (int input = 0; input < 3; ++input)
            for (int level = 0; level < 2; ++level) {
                Picks p;
                p.type = 2;
                p.inputs = input;
                p.inputLevels = level;
                add(QString("controller input %1 level %2").arg(input).arg(level), p);
            }
        for (int type : {3, 5})
            for (int value = 0; value < 2; ++value) {
                Picks p;
                p.type = type;
                p.inputLevels = value;
                add(QString("type %1 value %2").arg(type).arg(value), p);
            }
        // Entry 0 is "[Select Macro]". It is accepted like the others and gives parameter 0.
        for (int macro = 0; macro <= 8; ++macro) {
            Picks p;
            p.type = 4;
            p.outputs = macro;
            add(QString("macro %1").arg(macro), p);
        }
        for (int action : {1, 2})
            for (int mask = 0; mask < (action == 1 ? 16 : 4); ++mask)
                for (int entry = 0; entry < (1 << __builtin_popcount(mask)); ++entry) {
                    Picks p;
                    p.type = 4;
                    p.action = action;
                    p.outputs = mask;
                    p.outputLevels = entry;
                    add(QString("action %1 outputs %2 levels %3").arg(action).arg(mask).arg(entry), p);
                }
    }
    void everyChoiceMapsOntoTheRecordAndBack() {
        QFETCH(Picks, picks);
        CEditTriggerDlg& dialog = Open(TriggerRecord{});
        // A dialog opened on an all-zero record already stands at Disabled, so picking entry 0
        // alone would change nothing. Going through type 1 first fills the other lists, and the
        // record has to come out all zero all the same.
        if (picks.type == 0) Choose(&dialog, "triggerType", 1); // away and back to Disabled
        Pick(dialog, picks);
        Click(&dialog, "ok");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const TriggerRecord want = Expected(picks);
        QVERIFY2(SameRecord(dialog.m_record, want),
                 qPrintable(Describe(dialog.m_record) + " instead of " + Describe(want)));
        // Whatever the lists can make has to count as offered, since that check is what tells such
        // records from ones with values outside the lists.
        QVERIFY(IsOfferedTrigger(dialog.m_record));
        QVERIFY(m_shell->messageBoxes.empty());

        // Opened on that record, the dialog shows the same choices, and OK gives the record again.
        const TriggerRecord made = dialog.m_record;
        Open(made);
        QCOMPARE(List(&dialog, "triggerType")->currentIndex(), int(made.m_nCondition));
        // A disabled trigger shows no other list, so there is nothing more to compare.
        if (made.m_nCondition != 0) {
            QCOMPARE(List(&dialog, "triggerMode")->currentIndex(), int(made.m_nMode));
            QCOMPARE(List(&dialog, "triggerAction")->currentIndex(), int(made.m_nAction));
            // Entry number and value agree for macros and for output masks alike, so one
            // comparison covers every action.
            QCOMPARE(List(&dialog, "triggerOutputs")->currentIndex(), int(made.m_wActionParam));
        }
        if (made.m_nCondition == 1 || made.m_nCondition == 2)
            QCOMPARE(List(&dialog, "triggerInputs")->currentIndex(), int(made.m_wInputMask));
        QComboBox* levels = List(&dialog, "triggerInputLevels");
        // Compared by the item's data, because the entry number is not the levels word when the
        // mask has gaps: over mask 5, entry 2 stands for levels 4. A hidden list is skipped.
        if (levels->isVisible()) QCOMPARE(levels->currentData().toUInt(), unsigned(made.m_wInputLevels));
        QComboBox* outputLevels = List(&dialog, "triggerOutputLevels");
        if (outputLevels->isVisible())
            QCOMPARE(outputLevels->currentData().toUInt(), unsigned(made.m_wOutputLevels));
        Click(&dialog, "ok");
        QVERIFY(SameRecord(dialog.m_record, made));
    }

    // The level list of inputs A and C, and the rows each trigger type shows.
    void listsAndRowsFollowTheChoices() {
        CEditTriggerDlg& dialog = Open(TriggerRecord{});
        Choose(&dialog, "triggerType", 1);
        Choose(&dialog, "triggerInputs", 5);
        QComboBox* levels = List(&dialog, "triggerInputLevels");
        // Two inputs in the mask, so four combinations.
        QCOMPARE(levels->count(), 4);
        const char* texts[] = {"LOW, LOW", "HIGH, LOW", "LOW, HIGH", "HIGH, HIGH"};
        const unsigned data[] = {0, 1, 4, 5};
        // The lowest input comes first in the text and changes fastest: entry 1 is A high with
        // data 1, entry 2 is C high with data 4.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(levels->itemText(i), QString::fromLatin1(texts[i]));
            QCOMPARE(levels->itemData(i).toUInt(), data[i]);
        }
        QCOMPARE(levels->currentIndex(), 1);
        // The inputs list is indexed by mask: 0 has no input, 3 is 1 + 2 and 15 is all four.
        QComboBox* inputs = List(&dialog, "triggerInputs");
        QCOMPARE(inputs->itemText(0), QStringLiteral("None"));
        QCOMPARE(inputs->itemText(3), QStringLiteral("A, B"));
        QCOMPARE(inputs->itemText(15), QStringLiteral("A, B, C, D"));

        // An empty label means that the row's list has to be hidden too. The labels stand in the
        // same order as the names in lists below.
        struct Rows {
            int type;
            const char* labels[6]; // rows 2 to 7
        } rows[] = {
            {0, {"", "", "", "", "", ""}},
            {1, {"Input(s):", "Input Levels:", "Trigger Mode:", "Trigger Action:", "Macro #:", ""}},
            {2, {"Input(s):", "Input Levels:", "Trigger Mode:", "Trigger Action:", "Macro #:", ""}},
            {3, {"", "Presence:", "Trigger Mode:", "Trigger Action:", "Macro #:", ""}},
            {4, {"", "", "", "Trigger Action:", "Macro #:", ""}},
            {5, {"", "Device Reset:", "", "Trigger Action:", "Macro #:", ""}},
        };
        const char* lists[] = {"triggerInputs", "triggerInputLevels", "triggerMode",
                               "triggerAction", "triggerOutputs",     "triggerOutputLevels"};
        for (const Rows& row : rows) {
            // Each row starts again from an all-zero record, so no choice of the row before
            // carries over.
            Open(TriggerRecord{});
            // Type 0 is reached by way of type 1, which shows the rows first; they then have to
            // disappear again.
            Choose(&dialog, "triggerType", row.type == 0 ? 1 : row.type);
            if (row.type == 0) Choose(&dialog, "triggerType", 0);
            for (int i = 0; i < 6; ++i) {
                const QString label = Find<QLabel>(&dialog, QString("%1Label").arg(lists[i]))->text();
                QCOMPARE(label, QString::fromLatin1(row.labels[i]));
                QCOMPARE(List(&dialog, lists[i])->isVisible(), row.labels[i][0] != 0);
            }
        }
        // The outputs list is refilled with each action: sixteen masks, then four, then the
        // macros, whose entry n is macro n.
        Open(TriggerRecord{});
        Choose(&dialog, "triggerType", 4);
        Choose(&dialog, "triggerAction", 1);
        QCOMPARE(Find<QLabel>(&dialog, "triggerOutputsLabel")->text(), QStringLiteral("Output(s):"));
        QCOMPARE(Find<QLabel>(&dialog, "triggerOutputLevelsLabel")->text(), QStringLiteral("Output Levels:"));
        QCOMPARE(List(&dialog, "triggerOutputs")->count(), 16);
        Choose(&dialog, "triggerAction", 2);
        QCOMPARE(List(&dialog, "triggerOutputs")->count(), 4);
        Choose(&dialog, "triggerAction", 0);
        QCOMPARE(List(&dialog, "triggerOutputs")->itemText(0), QStringLiteral("[Select Macro]"));
        QCOMPARE(List(&dialog, "triggerOutputs")->itemText(8), QStringLiteral("Macro 8"));
    }

    // A record the controller holds with values outside the lists opens with those lists
    // unselected, and is never sent back as it is.
    void valuesOutsideTheListsAreShownUnselectedAndNotSent() {
        // Three fields fall outside their lists: modes end at 2, macros end at 8, and mask 1
        // offers only levels 0 and 1. The condition and the mask are valid and still have to be
        // selected.
        TriggerRecord odd;
        odd.m_nCondition = 1;
        odd.m_wInputMask = 1;
        odd.m_wInputLevels = 3; // a level for an input outside the mask
        odd.m_nMode = 7;
        odd.m_nAction = 0;
        odd.m_wActionParam = 12;
        QVERIFY(!IsOfferedTrigger(odd));
        CEditTriggerDlg& dialog = Open(odd);
        QCOMPARE(List(&dialog, "triggerMode")->currentIndex(), -1);
        QCOMPARE(List(&dialog, "triggerInputLevels")->currentIndex(), -1);
        QCOMPARE(List(&dialog, "triggerOutputs")->currentIndex(), -1);
        QCOMPARE(List(&dialog, "triggerInputs")->currentIndex(), 1);

        // The refused OK leaves the dialog open and the record as it was, so nothing half
        // converted can be taken from it.
        Click(&dialog, "ok");
        QVERIFY(dialog.isVisible());
        QCOMPARE(m_shell->messageBoxes.back(), CString("Please select a Trigger Mode."));
        QVERIFY(SameRecord(dialog.m_record, odd));
        // The mode is the only list that has to be picked. The outputs list is still unselected
        // when OK is accepted, and gives parameter 0 in place of the 12 that was read.
        Choose(&dialog, "triggerMode", 2);
        Click(&dialog, "ok");
        QVERIFY(!dialog.isVisible());
        QVERIFY(IsOfferedTrigger(dialog.m_record));
        QCOMPARE(dialog.m_record.m_nMode, u8(2));
        QCOMPARE(dialog.m_record.m_wActionParam, u16(0));

        // Continuous hides its mode list: a mode outside it is shown for the user to pick.
        TriggerRecord continuous;
        continuous.m_nCondition = 4;
        continuous.m_nMode = 9;
        Open(continuous);
        QVERIFY(!List(&dialog, "triggerMode")->isVisible());
        // The first OK is refused and brings the hidden list into view; without that the user
        // could not correct the mode. The type is unaffected and stays 4.
        Click(&dialog, "ok");
        QVERIFY(dialog.isVisible());
        QVERIFY(List(&dialog, "triggerMode")->isVisible());
        Choose(&dialog, "triggerMode", 1);
        Click(&dialog, "ok");
        QCOMPARE(dialog.m_record.m_nMode, u8(1));
        QCOMPARE(dialog.m_record.m_nCondition, u8(4));
    }

    void showingThePageReadsEveryTrigger() {
        TriggerRecord second;
        second.m_nCondition = 2;
        second.m_wInputMask = 1;
        second.m_wInputLevels = 1;
        second.m_nMode = 1;
        second.m_wActionParam = 3;
        m_shell.reset();
        m_bench = std::make_unique<PageBench>();
        QVERIFY(m_bench->ConnectSim(kSerialController, kControllerType));
        // Set before the page is shown, because showing it is what reads the triggers. The
        // simulator counts its slots from 0, while the page's fields and the node's m_aTrigger
        // count from 1, so slot 1 here is description 2.
        m_bench->sim->Update([&](SimControllerState& s) { s.triggers[1] = Wire(second); });
        CControllerTriggerPage2& page = m_bench->Show<CControllerTriggerPage2>(PageId::ControllerTrigger2);
        // On a direct line the page asks for one trigger at a time, so there is one frame for each
        // slot.
        QCOMPARE(int(m_bench->Frames(kGetTrigger).size()), kTriggerSlots);
        QCOMPARE(TextOf(&page, "triggerDescription2"),
                 QStringLiteral("(Once) On Controller Input A=HIGH, Run Macro 3"));
        QCOMPARE(TextOf(&page, "triggerDescription1"), QStringLiteral("Disabled"));

        // A click into a description changes nothing there.
        QLineEdit* description = Find<QLineEdit>(&page, "triggerDescription2");
        // In an ordinary line edit the first click would take the focus and the double click would
        // select a word.
        QTest::mouseClick(description, Qt::LeftButton, {}, QPoint(8, 6));
        QTest::mouseDClick(description, Qt::LeftButton, {}, QPoint(8, 6));
        QVERIFY(!description->hasFocus());
        QVERIFY(!description->hasSelectedText());
        QCOMPARE(description->text(), QStringLiteral("(Once) On Controller Input A=HIGH, Run Macro 3"));
    }

    void editSendsTheRecordTheListsMake() {
        CControllerTriggerPage2* shown = ShowOnSim();
        QVERIFY(shown);
        CControllerTriggerPage2& page = *shown;
        {
            ModalHand<CEditTriggerDlg> hand([](CEditTriggerDlg& dialog) {
                Choose(&dialog, "triggerType", 1);
                Choose(&dialog, "triggerInputs", 5);      // A, C
                Choose(&dialog, "triggerInputLevels", 2); // A low, C high
                Choose(&dialog, "triggerMode", 2);
                Choose(&dialog, "triggerAction", 2);
                Choose(&dialog, "triggerOutputs", 3);      // A, B
                Choose(&dialog, "triggerOutputLevels", 1); // A high, B low
                Click(&dialog, "ok");
            });
            // Returns only after the dialog has closed and the edit is finished, so the results
            // can be checked directly below.
            Click(&page, "editTrigger3");
            QCOMPARE(hand.handled, 1);
        }
        // In order: condition 1, input mask 5, input levels 4, mode 2, action 2, outputs 3, output
        // levels 1, then four zero bytes. The two-byte values go high byte first. Input entry 2
        // over mask 5 became 4, while output entry 1 over mask 3 stayed 1.
        const std::array<u8, 15> wire{1, 0x00, 0x05, 0x00, 0x04, 2, 2, 0x00, 0x03, 0x00, 0x01, 0, 0, 0, 0};
        QCOMPARE(m_bench->sim->State().triggers[2], wire);
        QCOMPARE(TextOf(&page, "triggerDescription3"),
                 QStringLiteral("(Edge) On Hub Inputs A=LOW, C=HIGH, Set Outputs A=HIGH, B=LOW"));
        QCOMPARE(m_bench->shell.pleaseWaitMessage, CString("Setting Controller Trigger... Please Wait..."));
        QVERIFY(!m_bench->shell.pleaseWaitOpen);

        // Cancel sends nothing and changes nothing.
        const std::size_t sets = m_bench->Frames(kSetTrigger).size();
        ModalHand<CEditTriggerDlg> cancel([](CEditTriggerDlg& dialog) {
            Choose(&dialog, "triggerType", 4);
            Click(&dialog, "cancel");
        });
        Click(&page, "editTrigger3");
        QCOMPARE(cancel.handled, 1);
        QCOMPARE(m_bench->Frames(kSetTrigger).size(), sets);
        // Still the condition of the first edit, not the 4 picked before Cancel.
        QCOMPARE(m_bench->Node().m_aTrigger[3].m_nCondition, u8(1));
    }

    void disableOneAndAll() {
        CControllerTriggerPage2* shown = ShowOnSim();
        QVERIFY(shown);
        CControllerTriggerPage2& page = *shown;
        TriggerRecord any;
        any.m_nCondition = 4;
        any.m_wActionParam = 2;
        // The page has already read its triggers by now, so the change is not visible until Get
        // All reads them again.
        m_bench->sim->Update([&](SimControllerState& s) {
            for (auto& trigger : s.triggers)
                trigger = Wire(any);
        });
        Click(&page, "getAllTriggers");
        QCOMPARE(TextOf(&page, "triggerDescription4"), QStringLiteral("Continuously, Run Macro 2"));

        Click(&page, "disableTrigger4");
        SimControllerState s = m_bench->sim->State();
        QCOMPARE(s.triggers[3], (std::array<u8, 15>{}));
        // The neighbouring slot is checked because button 4 belongs to slot index 3: a slip by one
        // would clear this one.
        QCOMPARE(s.triggers[4], Wire(any));
        QCOMPARE(TextOf(&page, "triggerDescription4"), QStringLiteral("Disabled"));
        QCOMPARE(m_bench->shell.pleaseWaitMessage, CString("Disabling Controller Trigger... Please Wait..."));

        Click(&page, "disableAllTriggers");
        // The state is a copy taken at one moment, so it has to be fetched again after each
        // command.
        s = m_bench->sim->State();
        for (const auto& trigger : s.triggers)
            QCOMPARE(trigger, (std::array<u8, 15>{}));
        for (u8 n = 1; n <= kTriggerSlots; ++n)
            QCOMPARE(TextOf(&page, QString("triggerDescription%1").arg(n)), QStringLiteral("Disabled"));
        // Disable All goes out under the same opcode as a single set, with 0 in byte 5.
        QCOMPARE(m_bench->Frames(kSetTrigger).back()[5], u8(0));
        QCOMPARE(m_bench->shell.pleaseWaitMessage,
                 CString("Disabling All Controller Triggers... Please Wait..."));
        QVERIFY(!m_bench->shell.pleaseWaitOpen);
    }

    // A trigger read with a mode outside the lists is described as the node describes it; edited
    // without picking a mode it is refused, and then sent once a mode is picked.
    void aControllersOddRecordIsNeverSentBack() {
        m_shell.reset();
        m_bench = std::make_unique<PageBench>();
        QVERIFY(m_bench->ConnectSim(kSerialController, kControllerType));
        TriggerRecord odd;
        odd.m_nCondition = 3;
        odd.m_wInputLevels = 1;
        odd.m_nMode = 7;
        odd.m_wActionParam = 1;
        m_bench->sim->Update([&](SimControllerState& s) { s.triggers[4] = Wire(odd); });
        CControllerTriggerPage2& page = m_bench->Show<CControllerTriggerPage2>(PageId::ControllerTrigger2);
        // The expected text comes from the node itself, since mode 7 is none of the modes the
        // lists name.
        QCOMPARE(TextOf(&page, "triggerDescription5"),
                 QString::fromLatin1(m_bench->Node().GetTriggerText(5).GetString()));
        const std::size_t sets = m_bench->Frames(kSetTrigger).size();
        // The findings are stored and checked after the click. A QVERIFY that failed inside the
        // hand would return from the lambda alone and leave the dialog open, with the click still
        // waiting for it.
        bool refused = false;
        bool unselected = false;
        ModalHand<CEditTriggerDlg> hand([&](CEditTriggerDlg& dialog) {
            unselected = List(&dialog, "triggerMode")->currentIndex() == -1;
            Click(&dialog, "ok");
            refused = dialog.isVisible();
            Choose(&dialog, "triggerMode", 0);
            Click(&dialog, "ok");
        });
        Click(&page, "editTrigger5");
        QVERIFY(unselected);
        QVERIFY(refused);
        // Exactly one more: the refused OK sent nothing.
        QCOMPARE(m_bench->Frames(kSetTrigger).size(), sets + 1);
        // Only the mode was picked, so the other fields have to arrive as they were read.
        odd.m_nMode = 0;
        QCOMPARE(m_bench->sim->State().triggers[4], Wire(odd));
    }

    // A button pressed while the page reads the triggers does nothing: each Get Trigger reply still
    // fills the record it was asked for.
    void aButtonPressedInsideAWaitDoesNothing() {
        m_shell.reset();
        m_bench = std::make_unique<PageBench>();
        QVERIFY(m_bench->ConnectSim(kSerialController, kControllerType));
        TriggerRecord third;
        third.m_nCondition = 4;
        third.m_wActionParam = 6;
        m_bench->sim->Update([&](SimControllerState& s) { s.triggers[2] = Wire(third); });
        bool pressed = false;
        // Set before Show, since the reads happen inside it. The press comes when three Get
        // Trigger frames have gone out, in the middle of the sequence.
        m_bench->onPump = [&] {
            if (pressed || m_bench->Frames(kGetTrigger).size() != 3) return;
            // Set before the call, so that pumping inside it could not press a second time.
            pressed = true;
            // The page is taken from the sheet because Show has not yet returned its reference.
            static_cast<CControllerTriggerPage2*>(m_bench->sheet->Page(PageId::ControllerTrigger2))
                ->DisableTrigger(5);
        };
        CControllerTriggerPage2& page = m_bench->Show<CControllerTriggerPage2>(PageId::ControllerTrigger2);
        // The hook refers to a local of this test and must not outlive it.
        m_bench->onPump = nullptr;
        QVERIFY(pressed);
        QVERIFY(m_bench->Frames(kSetTrigger).empty());
        // The third trigger is the one whose read was interrupted, so its record shows whether the
        // reply still landed in the right place.
        QVERIFY(SameRecord(m_bench->Node().m_aTrigger[3], third));
        QCOMPARE(TextOf(&page, "triggerDescription3"), QStringLiteral("Continuously, Run Macro 6"));
    }

    void offlineOpensNoPleaseWait() {
        m_shell.reset();
        m_bench = std::make_unique<PageBench>();
        m_bench->ConnectOffline(kSerialController, kControllerType);
        CControllerTriggerPage2& page = m_bench->Show<CControllerTriggerPage2>(PageId::ControllerTrigger2);
        // Written straight into the node, as there is no controller to read it from. Disabling
        // still has to clear it there.
        m_bench->Node().m_aTrigger[2].m_nCondition = 4;
        Click(&page, "disableTrigger2");
        Click(&page, "disableAllTriggers");
        QCOMPARE(m_bench->Node().m_aTrigger[2].m_nCondition, u8(0));
        // An empty message shows that neither click opened the wait window, even briefly.
        QCOMPARE(m_bench->shell.pleaseWaitMessage, CString());
    }

    // Behind a gateway one Get Triggers reads all eight; an edit travels as Set Trigger to the node.
    void aControllerBehindAGateway() {
        m_shell.reset();
        m_bench = std::make_unique<PageBench>();
        SimGateway gateway;
        QVERIFY(ConnectGateway(*m_bench, gateway, 17));
        // Connecting made the gateway's own node current, so the controller has to be selected
        // before the page is shown for it.
        Select(*m_bench, 2);
        CControllerTriggerPage2& page = m_bench->Show<CControllerTriggerPage2>(PageId::ControllerTrigger2);
        // The opcodes differ from those of a direct line: 0x39 reads all the triggers at once,
        // 0x3A would be a read of a single one, and 0x49 below sets one.
        QCOMPARE(GatewayFrames(gateway, 2, 0x39).size(), std::size_t(1));
        QVERIFY(GatewayFrames(gateway, 2, 0x3A).empty());
        ModalHand<CEditTriggerDlg> hand([](CEditTriggerDlg& dialog) {
            Choose(&dialog, "triggerType", 5);
            Choose(&dialog, "triggerAction", 1);
            Choose(&dialog, "triggerOutputs", 8); // D
            Click(&dialog, "ok");
        });
        Click(&page, "editTrigger6");
        QCOMPARE(hand.handled, 1);
        // The untouched lists supply the rest: the reset flag is 1 from the second entry, the mode
        // is 0, and the second output entry over mask 8 gives output levels 8.
        const std::array<u8, 15> wire{5, 0, 0, 0, 1, 0, 1, 0, 8, 0, 8, 0, 0, 0, 0};
        QCOMPARE(gateway.State().nodes[2].controller.state.triggers[5], wire);
        QCOMPARE(GatewayFrames(gateway, 2, 0x49).size(), std::size_t(1));
        // The gateway is a local and ends with this function, before cleanup() runs, so the bench
        // connected to it has to go first.
        m_bench.reset();
    }
};

QTEST_MAIN(TriggerPageTest)
#include "trigger_page_test.moc"
