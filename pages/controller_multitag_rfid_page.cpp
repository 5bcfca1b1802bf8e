/*
 * Builds a property page for RFID tags and turns its buttons into commands for the controller of
 * the current node. A handler first pulls the controls into members with TakeControls and then
 * sends through SendToCurrentNode, or hands a per-tag command to ForEachSelectedTag; where a
 * command has both forms, All() picks the branch. Commands are lambdas that receive the connection
 * and the controller address. The node is shared state: it holds the text of the last write, the
 * write results by entry, and the flag that paces repeated inventories.
 */
#include "pages/controller_multitag_rfid_page.h"
#include "shell/latin1.h"

#include "link/app_state.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "shell/image_lists.h"
#include "shell/page_controls.h"
#include "shell/quillmark_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Tag ids are eight bytes. The same length goes to the building, refreshing, emptying and walking
// of the list, and the id column is sized for it, so these have to change together.
constexpr int kIdLength = 8;
// Counted in characters, not bytes: as two hex digits with a space between bytes, 333 bytes take 3
// * 333 - 1 = 998 characters and still fit, while 334 would take 1001.
constexpr u32 kMaxDataTextChars = 1000;
// Upper bound of the fields that handlers cast to u16. With a wider bound the cast would drop high
// bits, so that 65536 would go out as 0.
constexpr u32 kMax16 = 0xFFFF;
// The same bound for fields cast to u8, where 256 would go out as 0.
constexpr u32 kMax8 = 0xFF;
// Both the ceiling and the starting value of the tag limit; it has to stay within 255 because the
// handlers send the limit as a u8.
constexpr u32 kMaxTagLimit = 100;

constexpr const char* kBlocksPrompt = "Please enter a number of blocks greater than 0";

// True only for an explicit Yes; whatever else the box returns counts as a refusal, and the lock
// handlers then leave without sending.
bool AskPermanent(const char* question) {
    return Shell().MessageBox(question, MB_YESNO) == IDYES;
}

} // namespace

CControllerMultitagRFIDPage::CControllerMultitagRFIDPage(QWidget* parent)
    : CPropertyPage("Multi-Tag", "controllerMultitagRfidPage", parent) {
    // The controls come first: DeclareFields disables m_pReadWithId, which is unset until
    // BuildControls has made it.
    BuildControls();
    m_dataText.Attach(*this);
    DeclareFields();
}

// The object names given here are keys. DeclareFields lists its fields by them, and OnSetActive
// and the byte texts below look widgets up with findChild, so a renamed control has to be renamed
// in those places too.
void CControllerMultitagRFIDPage::BuildControls() {
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("tagList");
    m_pList->setRootIsDecorated(false);
    // Several rows can be marked at once, which is what ForEachSelectedTag works through.
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setIconSize(kListImageSize);
    m_pList->setHeaderLabels({"Tag ID", "Read", "Write"});
    // Wide enough for an id of eight hex pairs in the current font plus 32 pixels of room, but at
    // least 150 pixels.
    m_pList->setColumnWidth(
        0, std::max(150, m_pList->fontMetrics().horizontalAdvance("DD DD DD DD DD DD DD DD") + 32));
    m_pList->setColumnWidth(1, 110);
    m_pList->setColumnWidth(2, 110);
    m_pList->setMinimumHeight(90);

    auto* inventory = MakeGroup(this, "inventoryGroup", "Inventory");
    {
        auto* grid = new QGridLayout(inventory);
        auto* button = MakeButton(inventory, "inventory", "Inventory");
        grid->addWidget(button, 0, 0);
        auto* repeat = MakeCheck(inventory, "repeat", "Repeat");
        grid->addWidget(repeat, 0, 1);
        grid->addWidget(MakeLabel(inventory, "anticollisionLabel", "Anti-Collision Mode"), 1, 0);
        grid->addWidget(MakeCombo(inventory, "anticollisionMode", {"Single-Slot", "Multi-Slot"}), 1, 1, 1, 3);
        grid->addWidget(MakeLabel(inventory, "inventoryAfiLabel", "AFI"), 0, 2);
        grid->addWidget(MakeNumberEdit(inventory, "inventoryAfi", 3), 0, 3);
        grid->addWidget(MakeLabel(inventory, "tagLimitLabel", "Tag Limit"), 2, 0);
        grid->addWidget(MakeNumberEdit(inventory, "tagLimit", 4), 2, 1);
        connect(button, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnInventory);
        // The member follows the box at once, so the loop in OnInventory sees a change as soon as
        // the click has been pumped.
        connect(repeat, &QCheckBox::toggled, this, [this](bool on) { m_bRepeat = on ? TRUE : FALSE; });
    }

    auto* parameters = MakeGroup(this, "parametersGroup", "R/W Parameters");
    {
        auto* grid = new QGridLayout(parameters);
        grid->addWidget(MakeLabel(parameters, "startLabel", "Start"), 0, 0);
        grid->addWidget(MakeNumberEdit(parameters, "start"), 0, 1);
        grid->addWidget(MakeLabel(parameters, "lengthLabel", "Len"), 0, 2);
        auto* length = MakeNumberEdit(parameters, "length");
        grid->addWidget(length, 0, 3);
        grid->addWidget(MakeLabel(parameters, "timeoutLabel", "Timeout"), 0, 4);
        auto* timeout = MakeNumberEdit(parameters, "timeout");
        grid->addWidget(timeout, 0, 5);
        OnFocusOut(length, [this] { m_dataText.Show(); });
        // textEdited fires for typing but not for setText, so a timeout that the program itself
        // puts into the field does not come back through this handler.
        connect(timeout, &QLineEdit::textEdited, this,
                [this](const QString& text) { TakeSharedTimeout(text, m_nTimeout); });
    }

    auto* tags = MakeGroup(this, "tagsGroup", "Tags");
    {
        auto* row = new QHBoxLayout(tags);
        auto* selected = MakeRadio(tags, "tagsSelected", "Selected");
        auto* all = MakeRadio(tags, "tagsAll", "All");
        row->addWidget(selected);
        row->addWidget(all);
        // clicked, unlike toggled, does not fire when the program checks a button, so OnTagsChoice
        // runs for the user's own choice.
        connect(selected, &QRadioButton::clicked, this, [this] { OnTagsChoice(0); });
        connect(all, &QRadioButton::clicked, this, [this] { OnTagsChoice(1); });
    }

    auto* writeData = MakeGroup(this, "writeDataGroup", "Write Data");
    {
        auto* grid = new QGridLayout(writeData);
        auto* hex = MakeRadio(writeData, "hexNotation", "Hex (w/spaces)");
        auto* ascii = MakeRadio(writeData, "asciiNotation", "ASCII");
        auto* data = MakeTextEdit(writeData, "dataText");
        data->setMinimumHeight(40);
        data->setMaximumHeight(64);
        grid->addWidget(data, 0, 0, 1, 2);
        grid->addWidget(hex, 1, 0);
        grid->addWidget(ascii, 1, 1);
    }

    auto* continuous = MakeGroup(this, "continuousReadGroup", "Continuous Read");
    {
        auto* grid = new QGridLayout(continuous);
        auto* start = MakeButton(continuous, "crStart", "Start");
        auto* stop = MakeButton(continuous, "crStop", "Stop");
        grid->addWidget(start, 0, 0);
        grid->addWidget(MakeCheck(continuous, "crWithId", "+ID"), 0, 1);
        grid->addWidget(stop, 1, 0);
        grid->addWidget(MakeLabel(continuous, "duplicateDelayLabel", "Delay"), 1, 1);
        grid->addWidget(MakeNumberEdit(continuous, "duplicateDelay", 4), 1, 2);
        connect(start, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnContinuousStart);
        connect(stop, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnContinuousStop);
    }

    auto* readWrite = MakeGroup(this, "readWriteFillGroup", "Read/Write/Filll");
    {
        auto* grid = new QGridLayout(readWrite);
        auto* read = MakeButton(readWrite, "read", "Read");
        auto* withId = MakeCheck(readWrite, "readWithId", "+ID");
        // Kept in a member because DeclareFields and OnTagsChoice switch it on and off later.
        m_pReadWithId = withId;
        auto* write = MakeButton(readWrite, "write", "Write");
        auto* fill = MakeButton(readWrite, "fill", "Fill");
        grid->addWidget(read, 0, 0);
        grid->addWidget(withId, 0, 1);
        grid->addWidget(write, 1, 0);
        grid->addWidget(fill, 2, 0);
        grid->addWidget(MakeNumberEdit(readWrite, "fillByte", 3), 2, 1);
        connect(read, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnRead);
        connect(write, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnWrite);
        connect(fill, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnFill);
    }

    m_pCounter = MakeGroup(this, "counterGroup", "Increment/Decrement");
    {
        auto* grid = new QGridLayout(m_pCounter);
        grid->addWidget(MakeLabel(m_pCounter, "counterAddressLabel", "Address"), 0, 0);
        grid->addWidget(MakeNumberEdit(m_pCounter, "counterAddress"), 0, 1);
        grid->addWidget(MakeLabel(m_pCounter, "sizeLabel", "Size"), 1, 0);
        grid->addWidget(MakeCombo(m_pCounter, "size", {"1 Byte", "2 Bytes", "4 Bytes"}), 1, 1);
        grid->addWidget(MakeLabel(m_pCounter, "stepLabel", "Step"), 2, 0);
        grid->addWidget(MakeNumberEdit(m_pCounter, "step", 10), 2, 1);
        auto* inc = MakeButton(m_pCounter, "increment", "Inc");
        auto* dec = MakeButton(m_pCounter, "decrement", "Dec");
        grid->addWidget(inc, 0, 2);
        grid->addWidget(dec, 1, 2);
        connect(inc, &QPushButton::clicked, this, [this] { OnCounter(true); });
        connect(dec, &QPushButton::clicked, this, [this] { OnCounter(false); });
    }

    m_pBlocks = MakeGroup(this, "blockStatusGroup", "Memory Block Status");
    {
        auto* grid = new QGridLayout(m_pBlocks);
        auto* read = MakeButton(m_pBlocks, "blockRead", "Read");
        auto* lock = MakeButton(m_pBlocks, "blockLock", "Lock");
        grid->addWidget(read, 0, 0);
        grid->addWidget(MakeLabel(m_pBlocks, "startBlockLabel", "Start"), 0, 1);
        grid->addWidget(MakeNumberEdit(m_pBlocks, "startBlock", 4), 0, 2);
        grid->addWidget(lock, 1, 0);
        grid->addWidget(MakeLabel(m_pBlocks, "blockCountLabel", "Num"), 1, 1);
        grid->addWidget(MakeNumberEdit(m_pBlocks, "blockCount", 4), 1, 2);
        connect(read, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnBlockRead);
        connect(lock, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnBlockLock);
    }

    m_pFeatures = MakeGroup(this, "tagFeaturesGroup", "Tag Features");
    {
        auto* grid = new QGridLayout(m_pFeatures);
        grid->addWidget(MakeLabel(m_pFeatures, "easLabel", "EAS:"), 0, 0);
        // The row order matters. Set and Clear have no handler of their own and share OnEasSet,
        // told apart by index: row 0 passes true, row 1 passes false. Moving either row would
        // change what its button does.
        const struct {
            const char* name;
            const char* text;
            void (CControllerMultitagRFIDPage::*handler)();
        } eas[] = {{"easSet", "Set", nullptr},
                   {"easClear", "Clear", nullptr},
                   {"easAlarm", "Alarm", &CControllerMultitagRFIDPage::OnEasAlarm},
                   {"easLock", "Lock", &CControllerMultitagRFIDPage::OnEasLock}};
        for (int i = 0; i < 4; ++i) {
            auto* button = MakeButton(m_pFeatures, eas[i].name, eas[i].text);
            grid->addWidget(button, 0, i + 1);
            if (eas[i].handler)
                connect(button, &QPushButton::clicked, this, eas[i].handler);
            else
                connect(button, &QPushButton::clicked, this, [this, i] { OnEasSet(i == 0); });
        }
        grid->addWidget(MakeLabel(m_pFeatures, "newAfiLabel", "AFI:"), 1, 0);
        grid->addWidget(MakeNumberEdit(m_pFeatures, "newAfi", 3), 1, 1);
        auto* afiWrite = MakeButton(m_pFeatures, "afiWrite", "Write");
        auto* afiLock = MakeButton(m_pFeatures, "afiLock", "Lock");
        grid->addWidget(afiWrite, 1, 2);
        grid->addWidget(afiLock, 1, 3);
        grid->addWidget(MakeLabel(m_pFeatures, "newDsfidLabel", "DSFID:"), 2, 0);
        grid->addWidget(MakeNumberEdit(m_pFeatures, "newDsfid", 3), 2, 1);
        auto* dsfidWrite = MakeButton(m_pFeatures, "dsfidWrite", "Write");
        auto* dsfidLock = MakeButton(m_pFeatures, "dsfidLock", "Lock");
        grid->addWidget(dsfidWrite, 2, 2);
        grid->addWidget(dsfidLock, 2, 3);
        auto* info = MakeButton(m_pFeatures, "getInfo", "Get Info");
        grid->addWidget(info, 1, 4, 2, 1);
        connect(afiWrite, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnAfiWrite);
        connect(afiLock, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnAfiLock);
        connect(dsfidWrite, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnDsfidWrite);
        connect(dsfidLock, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnDsfidLock);
        connect(info, &QPushButton::clicked, this, &CControllerMultitagRFIDPage::OnGetInfo);
    }

    // The one-byte texts are taken as they change; a text that is no byte waits for a button.
    const struct {
        const char* name;
        u8 CControllerMultitagRFIDPage::*value;
    } byteTexts[] = {{"inventoryAfi", &CControllerMultitagRFIDPage::m_nInventoryAfi},
                     {"newAfi", &CControllerMultitagRFIDPage::m_nNewAfi},
                     {"newDsfid", &CControllerMultitagRFIDPage::m_nNewDsfid},
                     {"fillByte", &CControllerMultitagRFIDPage::m_nFill}};
    // Has to run after the groups above are built, because findChild only finds widgets that
    // already exist and connect needs a real sender.
    for (const auto& byteText : byteTexts) {
        auto* edit = findChild<QLineEdit*>(byteText.name);
        const auto value = byteText.value;
        connect(edit, &QLineEdit::textEdited, this, [this, value](const QString& text) {
            // Starts from the present value and is stored back only after a successful parse, so a
            // half-typed or invalid text leaves the last good byte in place.
            u8 byte = this->*value;
            if (ParseHexByte(FromLatin1(text), byte).Ok()) this->*value = byte;
        });
    }

    // The list and what fills it on top; the operations in a grid beneath.
    auto* top = new QHBoxLayout;
    // The stretch factor gives spare width to the list, while the inventory group keeps its own
    // size at the top.
    top->addWidget(m_pList, 1);
    top->addWidget(inventory, 0, Qt::AlignTop);
    auto* bottom = new QGridLayout;
    bottom->addWidget(parameters, 0, 0);
    bottom->addWidget(readWrite, 0, 1);
    bottom->addWidget(m_pCounter, 0, 2);
    bottom->addWidget(tags, 1, 0);
    bottom->addWidget(continuous, 1, 1);
    bottom->addWidget(m_pBlocks, 1, 2);
    bottom->addWidget(writeData, 2, 0);
    bottom->addWidget(m_pFeatures, 2, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

// Ties members to controls with their defaults and limits. The ranges are what make the later
// casts lossless: the timeout, start, length and counter address fit a u16, and the tag limit,
// delay and block numbers fit a u8. OnInitDialog replaces some of these defaults.
void CControllerMultitagRFIDPage::DeclareFields() {
    Fields().Text(m_strData, "dataText", "").MaxChars(kMaxDataTextChars);
    Fields().Radio(m_nNotation, {"hexNotation", "asciiNotation"}, kNotationHex);
    Fields().UInt(m_nTimeout, "timeout", 1000).Range(1, 65535);
    // Zero is allowed here, so OnRead and OnWrite test for it themselves and prompt.
    Fields().UInt(m_nLength, "length", 10).Range(0, kMax16);
    Fields().UInt(m_nStart, "start", 0).Range(0, kMax16);
    Fields().UInt(m_nTagLimit, "tagLimit", kMaxTagLimit).Range(0, kMaxTagLimit);
    Fields().Check(m_bRepeat, "repeat", FALSE);
    Fields().Check(m_bReadWithId, "readWithId", FALSE);
    Fields().Combo(m_nAnticollisionMode, "anticollisionMode", 0);
    // The position in the list is the value: 0 is Selected and 1 is All, the same numbers that
    // OnTagsChoice receives.
    Fields().Radio(m_nTags, {"tagsSelected", "tagsAll"}, 0);
    // The byte fields are held as text because they are hex; two characters cover 00 to FF.
    // TakeControls turns them into the u8 members that the commands use.
    Fields().Text(m_strInventoryAfi, "inventoryAfi", "00").MaxChars(2);
    Fields().Text(m_strNewAfi, "newAfi", "00").MaxChars(2);
    Fields().Text(m_strFillByte, "fillByte", "00").MaxChars(2);
    Fields().Check(m_bContinuousWithId, "crWithId", FALSE);
    Fields().UInt(m_nDuplicateDelay, "duplicateDelay", 0).Range(0, kMax8);
    Fields().UInt(m_nBlockCount, "blockCount", 1).Range(0, kMax8);
    Fields().UInt(m_nStartBlock, "startBlock", 0).Range(0, kMax8);
    Fields().Text(m_strNewDsfid, "newDsfid", "00").MaxChars(2);
    Fields().UInt(m_nCounterAddress, "counterAddress", 0).Range(0, kMax16);
    Fields().Combo(m_nSize, "size", 0);
    // No range is set, since the step travels to the controller as a full u32 and is not narrowed.
    Fields().UInt(m_nStep, "step", 1);
    // Matches the default of Selected; the box becomes usable when All is chosen, the one case in
    // which OnRead looks at it.
    m_pReadWithId->setEnabled(false);
}

// Sets the starting state in members first and pushes it to the controls with one
// UpdateData(FALSE) at the end; a member set after that call would not show.
void CControllerMultitagRFIDPage::OnInitDialog() {
    m_data.Clear();
    // The notation has to be set before Show, which renders the data text in it.
    m_nNotation = kNotationAscii;
    m_strData = m_data.Show(m_nNotation);
    if (CNode* node = CurrentNode()) tag_list::Build(*m_pList, *node, kIdLength);
    m_nTagLimit = kMaxTagLimit;
    // Index 1 of the combo is Multi-Slot, in place of the declared default 0, Single-Slot.
    m_nAnticollisionMode = 1;
    // Brings the parsed bytes in line with the "00" their text fields start with.
    m_nInventoryAfi = m_nNewAfi = m_nNewDsfid = m_nFill = 0;
    UpdateData(FALSE);
}

// Works out afresh which groups the current node can use, as the node or its configuration may
// differ from the last time the page was shown.
void CControllerMultitagRFIDPage::OnSetActive() {
    const CNode* node = CurrentNode();
    // Without a node the type is 0, which is not among the types accepted below, so the tag
    // features end up disabled.
    const u8 tagType = node ? node->m_config.m_nTagType : 0;
    const bool uhf = node && node->m_config.m_nControllerType == kControllerTypeUhf;
    const bool features = !uhf && (tagType == 1 || tagType == 2 || tagType == 3 || tagType == 6);
    m_pFeatures->setEnabled(features);
    // Visibility is touched only when the features are available; otherwise the DSFID controls are
    // greyed and stay shown or hidden as they were.
    for (const char* name : {"newDsfidLabel", "newDsfid", "dsfidWrite", "dsfidLock"}) {
        QWidget* control = findChild<QWidget*>(name);
        control->setEnabled(features);
        if (features) control->setVisible(App().m_bShowDsfid == 1);
    }
    // These need their own call besides that of the group: in Qt a child disabled explicitly stays
    // disabled when its parent is enabled, which keeps EAS off for types 2, 3 and 6.
    for (const char* name : {"easLabel", "easSet", "easClear", "easAlarm", "easLock"})
        findChild<QWidget*>(name)->setEnabled(features && tagType == 1);
    m_pBlocks->setEnabled(features);
    for (const char* name : {"inventoryAfiLabel", "inventoryAfi", "anticollisionLabel", "anticollisionMode"})
        findChild<QWidget*>(name)->setEnabled(features);
    // Remembered in a member so that OnTagsChoice can update the counter group without asking the
    // node again.
    m_bCounterByVersion = node && node->IsVersionAtLeast("2.2.D");
    UpdateCounterEnabling();
}

// Called from both places where one of the two conditions changes: OnSetActive for the version and
// OnTagsChoice for the tag choice.
void CControllerMultitagRFIDPage::UpdateCounterEnabling() {
    // The counter commands have no all-tags form: they wait for "Selected".
    m_pCounter->setEnabled(m_bCounterByVersion && !All());
}

// The shared timeout is taken over even before the window exists, so the member is current;
// controls and list are touched only once there is a window.
void CControllerMultitagRFIDPage::RefreshFromNode() {
    m_nTimeout = u32(g_nTagTimeoutMs);
    if (!IsWindowCreated()) return;
    UpdateData(FALSE);
    if (CNode* node = CurrentNode()) tag_list::Refresh(*m_pList, *node, kIdLength);
}

// Sets the member and the box together, so that they agree without an UpdateData. Choosing All
// ticks and unlocks +ID; choosing Selected clears and locks it.
void CControllerMultitagRFIDPage::OnTagsChoice(int tags) {
    m_nTags = tags;
    m_bReadWithId = tags == 1 ? TRUE : FALSE;
    auto* withId = static_cast<QCheckBox*>(m_pReadWithId);
    withId->setChecked(tags == 1);
    withId->setEnabled(tags == 1);
    UpdateCounterEnabling();
}

// Callers have to stop when this returns false. The byte texts are parsed in turn and the first
// failure ends the chain, so bytes after it keep their former values.
bool CControllerMultitagRFIDPage::TakeControls() {
    if (!UpdateData(TRUE)) return false;
    return ParseByteText(m_strInventoryAfi, m_nInventoryAfi) && ParseByteText(m_strNewAfi, m_nNewAfi) &&
           ParseByteText(m_strFillByte, m_nFill) && ParseByteText(m_strNewDsfid, m_nNewDsfid);
}

void CControllerMultitagRFIDPage::EmptyTable() {
    if (CNode* node = CurrentNode()) tag_list::Empty(*m_pList, *node, kIdLength);
}

// Hands the command to the shared list code together with this page's list and id length. The
// optional second callback receives an entry number, which OnWrite, OnFill and OnCounter use to
// note the write text for that entry.
CControllerMultitagRFIDPage::TagRun
CControllerMultitagRFIDPage::ForEachSelectedTag(const TagCommand& command,
                                                const std::function<void(u8 entry)>& before) {
    return tag_list::ForEachSelected(*this, *m_pList, kIdLength, command, before);
}

// The table is emptied before the command goes out; the other way round, rows added by a quick
// answer could be wiped.
bool CControllerMultitagRFIDPage::SendToAll(const AllCommand& command) {
    EmptyTable();
    return SendToCurrentNode(command);
}

// Sends one inventory and, while Repeat is ticked, another each time the controller reports the
// end of the previous one. The wait pumps messages instead of blocking, so the page stays usable
// and the user can edit fields, untick Repeat or leave in the meantime.
void CControllerMultitagRFIDPage::OnInventory() {
    if (!TakeControls()) return;
    CPageLoop loop(*this);
    CNode* node = CurrentNode();
    if (!node) return;
    // Reads the members when called, not when created, so values taken from the controls between
    // two turns apply to the next inventory. The other handlers work on copies in locals instead.
    auto send = [this](CDeviceConnection& c, u8 a) {
        return c.Inventory(a, m_nInventoryAfi, u8(m_nAnticollisionMode), u8(m_nTagLimit), m_nTimeout);
    };
    EmptyTable();
    // Cleared before sending: the flag marks the end of an inventory, and a value left over from
    // an earlier one would end the wait at once.
    node->m_bTagNotFound = 0;
    SendToCurrentNode(send);
    // The node is read afresh after every pump; Continues() says it is still the one of the loop.
    while (loop.Continues() && m_bRepeat == TRUE) {
        // TakeControls may refuse an invalid field, and that ends the repetition as well.
        // Continues() is asked after it, so the node is used only once the loop is confirmed.
        if (!TakeControls() || !loop.Continues()) return;
        // The controller ends each inventory with "Tag Not Found" or its statistics; offline it never does.
        while (CurrentNode()->m_bTagNotFound == 0 && m_bRepeat == TRUE) {
            // Pumping can run other handlers, so the fields and the loop state are both checked
            // again before the condition above dereferences the current node.
            if (!loop.PumpOne() || !TakeControls() || !loop.Continues()) return;
        }
        EmptyTable();
        // Has to be reset before the next send, or the inner wait would be skipped on the
        // following turn.
        CurrentNode()->m_bTagNotFound = 0;
        send(loop.Connection(), loop.Address());
        if (!loop.OfflinePause()) return;
    }
}

// Reads Len bytes from Start, either from the selected tags by id or from all tags in range with a
// single command.
void CControllerMultitagRFIDPage::OnRead() {
    if (!TakeControls()) return;
    if (m_nLength == 0) {
        Shell().MessageBox(kTagLengthPrompt);
        return;
    }
    // Copies taken once, so the tags of one run get the same parameters. The lambdas capture them
    // by reference and therefore must not outlive this call.
    const u16 start = u16(m_nStart), length = u16(m_nLength), timeout = u16(m_nTimeout);
    if (!All()) {
        ForEachSelectedTag([&](CDeviceConnection& c, u8 a, const u8* id) {
            return c.TagReadDataById(a, id, start, length, timeout);
        });
        return;
    }
    EmptyTable();
    CNode* node = CurrentNode();
    if (!node || !node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_READ)) return;
    const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
    // Sent only in the all-tags form; the by-id form has no such argument.
    const u8 withId = m_bReadWithId == TRUE ? 1 : 0;
    SendToCurrentNode([&](CDeviceConnection& c, u8 a) {
        return c.TagReadAll(a, afi, mode, limit, start, length, timeout, withId);
    });
}

// Writes the entered data to the selected or to all tags. The zero length, the tag range and the
// data are checked in that order, and nothing is recorded or sent until all three have passed.
void CControllerMultitagRFIDPage::OnWrite() {
    if (!TakeControls()) return;
    if (m_nLength == 0) {
        Shell().MessageBox(kTagLengthPrompt);
        return;
    }
    if (All()) EmptyTable();
    CNode* node = CurrentNode();
    if (!node || !node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_WRITE)) return;
    // An empty result means there is nothing usable to write, and the handler leaves without
    // sending. The vector lives in this local until the end, which the lambdas rely on when they
    // pass bytes.data().
    const std::optional<std::vector<u8>> taken = m_data.TakeForWrite(m_nLength);
    if (!taken) return;
    const std::vector<u8>& bytes = *taken;
    const CString text = WriteText(bytes.data(), m_nLength);
    node->m_strLastWriteData = text;
    const u16 start = u16(m_nStart), length = u16(m_nLength), timeout = u16(m_nTimeout);
    bool sent = true;
    if (All()) {
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        sent = SendToCurrentNode([&](CDeviceConnection& c, u8 a) {
            return c.TagWriteAll(a, afi, mode, limit, start, length, timeout, bytes.data());
        });
    } else {
        // Only a refused run counts as not sent and leads to the message below; other outcomes of
        // the run do not bring it up.
        sent = ForEachSelectedTag(
                   [&](CDeviceConnection& c, u8 a, const u8* id) {
                       return c.TagWriteDataById(a, id, start, length, timeout, bytes.data());
                   },
                   [&](u8 entry) {
                       // The current node is asked for again for each entry instead of reusing the
                       // pointer from above, and is tested because there may be none by then.
                       if (CNode* current = CurrentNode()) current->m_multitag.m_aWriteResult[entry] = text;
                   }) != TagRun::Refused;
    }
    if (!sent) Shell().MessageBox(DataTooLongText(length));
}

// Writes one byte value over the whole range. The value travels as a single byte with the length,
// so no data buffer is needed for the command.
void CControllerMultitagRFIDPage::OnFill() {
    if (!TakeControls()) return;
    if (All()) EmptyTable();
    CNode* node = CurrentNode();
    if (!node || !node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_WRITE)) return;
    const CString text = FillText(m_nFill, m_nLength);
    node->m_strLastWriteData = text;
    // The count is capped at the size of the data buffer, so a Len beyond it does not leave a
    // count that points past the end. The result also fits a u16, as Len is at most 65535.
    m_data.m_nCount = u16(std::min(m_nLength, m_data.Size()));
    const u16 start = u16(m_nStart), length = u16(m_nLength), timeout = u16(m_nTimeout);
    const u8 fill = m_nFill;
    if (All()) {
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToCurrentNode([&](CDeviceConnection& c, u8 a) {
            return c.TagFillAll(a, afi, mode, limit, start, length, timeout, fill);
        });
        return;
    }
    ForEachSelectedTag([&](CDeviceConnection& c, u8 a,
                           const u8* id) { return c.TagFillDataById(a, id, start, length, timeout, fill); },
                       [&](u8 entry) {
                           if (CNode* current = CurrentNode())
                               current->m_multitag.m_aWriteResult[entry] = text;
                       });
}

// Goes to the controller once and does not depend on the choice between Selected and All. The
// final argument is 1 here and 0 in OnContinuousStop, which otherwise uses the same command.
void CControllerMultitagRFIDPage::OnContinuousStart() {
    if (!TakeControls()) return;
    const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), delay = u8(m_nDuplicateDelay);
    const u8 withId = m_bContinuousWithId == TRUE ? 1 : 0;
    const u16 start = u16(m_nStart), length = u16(m_nLength);
    SendToCurrentNode([&](CDeviceConnection& c, u8 a) {
        return c.MultitagContinuousReadData(a, afi, mode, start, length, delay, withId, 1);
    });
}

void CControllerMultitagRFIDPage::OnContinuousStop() {
    if (!TakeControls()) return;
    SendToCurrentNode(
        [](CDeviceConnection& c, u8 a) { return c.MultitagContinuousReadData(a, 0, 0, 0, 0, 0, 1, 0); });
}

// Serves both Set and Clear; the flag decides the recorded text and the value sent, 1 or 0.
void CControllerMultitagRFIDPage::OnEasSet(bool set) {
    if (!TakeControls()) return;
    CNode* node = CurrentNode();
    if (!node) return;
    node->m_strLastWriteData = set ? "Tag Set EAS Bit" : "Tag Clear EAS Bit";
    const u16 timeout = u16(m_nTimeout);
    const u8 value = set ? 1 : 0;
    if (All()) {
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToAll([&](CDeviceConnection& c, u8 a) {
            return c.TagSetEasBitAll(a, afi, mode, limit, timeout, value);
        });
        return;
    }
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagSetEasBit(a, id, timeout, value); });
}

// The fields are taken first, so the question about a permanent change is asked only when the
// input is usable, and neither the node nor the table is touched before a Yes.
void CControllerMultitagRFIDPage::OnEasLock() {
    if (!TakeControls()) return;
    if (!AskPermanent("Are you sure you want to LOCK EAS Bit(s)? This is a permanent operation and cannot be "
                      "undone. "))
        return;
    CNode* node = CurrentNode();
    if (!node) return;
    node->m_strLastWriteData = "Tag Lock EAS Bit";
    const u16 timeout = u16(m_nTimeout);
    if (All()) {
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToAll(
            [&](CDeviceConnection& c, u8 a) { return c.TagLockEasBitAll(a, afi, mode, limit, timeout); });
        return;
    }
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagLockEasBit(a, id, timeout); });
}

// Records no write text on the node, unlike the set, clear and lock handlers.
void CControllerMultitagRFIDPage::OnEasAlarm() {
    if (!TakeControls()) return;
    const u16 timeout = u16(m_nTimeout);
    if (All()) {
        EmptyTable();
        CNode* node = CurrentNode();
        if (!node || !node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_READ)) return;
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToCurrentNode(
            [&](CDeviceConnection& c, u8 a) { return c.TagEasAlarmAll(a, afi, mode, limit, timeout); });
        return;
    }
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagEasAlarm(a, id, timeout); });
}

void CControllerMultitagRFIDPage::OnAfiWrite() {
    if (!TakeControls()) return;
    CNode* node = CurrentNode();
    if (!node) return;
    node->m_strLastWriteData = "Tag Write AFI Byte";
    const u16 timeout = u16(m_nTimeout);
    // Two AFI values are in play: this one is written into the tags, while the inventory AFI below
    // is sent along in the all-tags form. Swapping them would still compile, as both are u8.
    const u8 newAfi = m_nNewAfi;
    if (All()) {
        EmptyTable();
        if (!node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_READ)) return;
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToCurrentNode([&](CDeviceConnection& c, u8 a) {
            return c.TagWriteAfiAll(a, afi, mode, limit, timeout, newAfi);
        });
        return;
    }
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagWriteAfi(a, id, timeout, newAfi); });
}

// Asks before changing anything, since a locked AFI byte cannot be unlocked; the recorded text and
// the emptied table follow only after a Yes.
void CControllerMultitagRFIDPage::OnAfiLock() {
    if (!TakeControls()) return;
    if (!AskPermanent(
            "Are you sure you want to LOCK AFI Byte(s)? This is a permanent operation and cannot be "
            "undone. "))
        return;
    CNode* node = CurrentNode();
    if (!node) return;
    node->m_strLastWriteData = "Tag Lock AFI Byte";
    const u16 timeout = u16(m_nTimeout);
    if (All()) {
        EmptyTable();
        if (!node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_READ)) return;
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToCurrentNode(
            [&](CDeviceConnection& c, u8 a) { return c.TagLockAfiAll(a, afi, mode, limit, timeout); });
        return;
    }
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagLockAfi(a, id, timeout); });
}

// Works on selected tags only; All is turned down with a message before the node is touched.
void CControllerMultitagRFIDPage::OnDsfidWrite() {
    if (!TakeControls()) return;
    if (All()) {
        Shell().MessageBox(
            "Writing the DSFID byte of ALL tags is not supported. Please choose a sepcific tag.");
        return;
    }
    CNode* node = CurrentNode();
    if (!node) return;
    node->m_strLastWriteData = "Tag Write DSFID Byte";
    const u16 timeout = u16(m_nTimeout);
    const u8 dsfid = m_nNewDsfid;
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagWriteDsfid(a, id, timeout, dsfid); });
}

void CControllerMultitagRFIDPage::OnDsfidLock() {
    if (!TakeControls()) return;
    if (!AskPermanent(
            "Are you sure you want to LOCK the DSFID Byte? This is a permanent operation and cannot be "
            "undone. "))
        return;
    if (All()) {
        Shell().MessageBox(
            "Locking the DSFID byte of ALL tags is not supported. Please choose a sepcific tag.");
        return;
    }
    CNode* node = CurrentNode();
    if (!node) return;
    node->m_strLastWriteData = "Tag Lock DSFID Byte";
    const u16 timeout = u16(m_nTimeout);
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagLockDsfid(a, id, timeout); });
}

// Reads only, so it leaves the last write text alone. SendToAll empties the table before the
// all-tags form goes out.
void CControllerMultitagRFIDPage::OnGetInfo() {
    if (!TakeControls()) return;
    const u16 timeout = u16(m_nTimeout);
    if (All()) {
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToAll([&](CDeviceConnection& c, u8 a) { return c.TagGetInfoAll(a, afi, mode, limit, timeout); });
        return;
    }
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) { return c.TagGetInfoById(a, id, timeout); });
}

void CControllerMultitagRFIDPage::OnBlockRead() {
    if (!TakeControls()) return;
    // The field accepts 0 to 255, so zero has to be caught here; it would ask for the status of no
    // blocks.
    if (m_nBlockCount == 0) {
        Shell().MessageBox(kBlocksPrompt);
        return;
    }
    const u8 startBlock = u8(m_nStartBlock), blocks = u8(m_nBlockCount);
    const u16 timeout = u16(m_nTimeout);
    if (All()) {
        const u8 afi = m_nInventoryAfi, mode = u8(m_nAnticollisionMode), limit = u8(m_nTagLimit);
        SendToAll([&](CDeviceConnection& c, u8 a) {
            return c.TagGetBlockStatusAll(a, afi, mode, limit, startBlock, blocks, timeout);
        });
        return;
    }
    ForEachSelectedTag([&](CDeviceConnection& c, u8 a, const u8* id) {
        return c.TagGetBlockStatusById(a, id, startBlock, blocks, timeout);
    });
}

void CControllerMultitagRFIDPage::OnBlockLock() {
    if (!TakeControls()) return;
    // Refused before the confirmation, so the user is not asked about a lock that would not be
    // carried out.
    if (All()) {
        Shell().MessageBox(
            "Locking memory blocks of \"All\" tags is not allowed. Try selecting an individual tag.");
        return;
    }
    if (!AskPermanent(
            "Are you sure you want to LOCK memory blocks? This is a permanent operation and cannot be "
            "undone. "))
        return;
    if (m_nBlockCount == 0) {
        Shell().MessageBox(kBlocksPrompt);
        return;
    }
    const u8 startBlock = u8(m_nStartBlock), blocks = u8(m_nBlockCount);
    const u16 timeout = u16(m_nTimeout);
    // Each selected tag gets the same block range: a start of 4 and a count of 3 go out unchanged
    // with the id of each tag.
    ForEachSelectedTag([&](CDeviceConnection& c, u8 a, const u8* id) {
        return c.TagLockBlocksById(a, id, startBlock, blocks, timeout);
    });
}

// One handler for Inc and Dec, changing a 1, 2 or 4 byte number in tag memory by the step.
void CControllerMultitagRFIDPage::OnCounter(bool increment) {
    // Repeats the rule of UpdateCounterEnabling, so a call under All sends nothing even if the
    // group were enabled.
    if (!TakeControls() || All()) return;
    CNode* node = CurrentNode();
    if (!node) return;
    // The combo index becomes a width as a power of two: 0, 1 and 2 give 1, 2 and 4 bytes,
    // matching the combo texts. An index outside that range, such as -1 for no selection, falls
    // back to 1 byte.
    const u8 byteCount = u8(1u << (m_nSize >= 0 && m_nSize <= 2 ? m_nSize : 0));
    // Checks the counter's own address and width, not Start and Len: address 10 with 4 Bytes is
    // tested as 4 bytes from 10.
    if (!node->CheckTagRange(m_nCounterAddress, byteCount, TAG_RANGE_WRITE)) return;
    const CString text = increment ? "Increment" : "Decrement";
    node->m_strLastWriteData = text;
    const u16 address = u16(m_nCounterAddress), timeout = u16(m_nTimeout);
    const u32 step = m_nStep;
    ForEachSelectedTag(
        [&](CDeviceConnection& c, u8 a, const u8* id) {
            // A decrement of 0 goes as an increment of 0, as the controller expects.
            if (increment || step == 0) return c.TagIncrementMemory(a, id, address, byteCount, step, timeout);
            return c.TagDecrementMemory(a, id, address, byteCount, step, timeout);
        },
        [&](u8 entry) {
            // Notes the operation, not a value, as the write result of this entry, again on
            // whichever node is current at that moment.
            if (CNode* current = CurrentNode()) current->m_multitag.m_aWriteResult[entry] = text;
        });
}
