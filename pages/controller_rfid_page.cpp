/*
 * Builds the controls for working on a tag's ID and memory, and turns button presses into commands
 * for the current node. A command handler first calls UpdateData(TRUE), which copies the controls
 * into the member fields, and gives up if that fails. It then checks what its command needs and
 * hands a lambda to RepeatCommand or SendToCurrentNode, which supply the connection and the
 * address. The lambdas read members when they run, so a value edited during a repeat can reach a
 * later round; what must stay as pressed is copied to a local first.
 */
#include "pages/controller_rfid_page.h"

#include "link/device.h"
#include "link/shell_services.h"
#include "shell/page_controls.h"
#include "shell/quillmark_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Limits for DeclareFields: characters in the data text, then the largest 16-bit and 8-bit field
// values.
constexpr u32 kMaxDataTextChars = 1024;
constexpr u32 kMax16 = 0xFFFF;
constexpr u32 kMax8 = 0xFF;
// Commands to this address keep their last-write text out of the node.
constexpr u8 kAddressWithoutWriteText = 30;

// Ties the buttons of the EAS group to the cases in OnEas; the value travels through the click
// lambda as a plain int.
enum EasOperation { EAS_SET, EAS_CLEAR, EAS_LOCK, EAS_ALARM };

} // namespace

// The controls come first because DeclareFields ties members to them by name, such as "length" or
// "crStart"-style names given in BuildControls. A control renamed in one place must be renamed in
// the other.
CControllerRFIDPage::CControllerRFIDPage(QWidget* parent)
    : CPropertyPage("Read/Write", "controllerRfidPage", parent) {
    BuildControls();
    m_dataText.Attach(*this);
    DeclareFields();
}

// Creates the groups and wires their signals, then places the groups in the page grid. The
// pointers kept as members are the ones OnSetActive needs later to show or hide parts of the page;
// the other controls are reached by name.
void CControllerRFIDPage::BuildControls() {
    auto* writeData = MakeGroup(this, "writeDataGroup", "Write Data");
    {
        auto* grid = new QGridLayout(writeData);
        auto* hex = MakeRadio(writeData, "hexNotation", "Hex (with Spaces):");
        auto* ascii = MakeRadio(writeData, "asciiNotation", "ASCII:");
        auto* data = MakeTextEdit(writeData, "dataText");
        data->setMinimumHeight(48);
        data->setMaximumHeight(72);
        grid->addWidget(hex, 0, 0);
        grid->addWidget(ascii, 1, 0);
        grid->addWidget(data, 0, 1, 3, 1);
        grid->setColumnStretch(1, 1);
    }

    auto* readWrite = MakeGroup(this, "readWriteGroup", "Read/Write");
    {
        auto* grid = new QGridLayout(readWrite);
        auto* search = MakeButton(readWrite, "tagSearch", "Tag Search");
        auto* readId = MakeButton(readWrite, "readTagId", "Read Tag ID");
        grid->addWidget(search, 0, 0, 1, 2);
        grid->addWidget(readId, 0, 2, 1, 2);
        grid->addWidget(MakeLabel(readWrite, "startAddressLabel", "Start Address"), 1, 0);
        grid->addWidget(MakeNumberEdit(readWrite, "startAddress"), 1, 1);
        grid->addWidget(MakeLabel(readWrite, "lengthLabel", "Length (Bytes)"), 2, 0);
        auto* length = MakeNumberEdit(readWrite, "length");
        grid->addWidget(length, 2, 1);
        grid->addWidget(MakeLabel(readWrite, "timeoutLabel", "Timeout (ms)"), 3, 0);
        auto* timeout = MakeNumberEdit(readWrite, "timeout");
        grid->addWidget(timeout, 3, 1);
        auto* read = MakeButton(readWrite, "readTagData", "Read Tag Data");
        auto* write = MakeButton(readWrite, "writeTagData", "Write Tag Data");
        grid->addWidget(read, 1, 2, 1, 2);
        grid->addWidget(write, 2, 2, 1, 2);
        grid->addWidget(MakeLabel(readWrite, "fillByteLabel", "Fill Byte (Hex)"), 4, 0);
        grid->addWidget(MakeNumberEdit(readWrite, "fillByte"), 4, 1);
        auto* fill = MakeButton(readWrite, "fillTag", "Fill Tag");
        grid->addWidget(fill, 4, 2, 1, 2);
        auto* repeat = MakeCheck(readWrite, "repeat", "Repeat");
        grid->addWidget(repeat, 3, 2, 1, 2);
        connect(search, &QPushButton::clicked, this, &CControllerRFIDPage::OnTagSearch);
        connect(readId, &QPushButton::clicked, this, &CControllerRFIDPage::OnReadTagId);
        connect(read, &QPushButton::clicked, this, &CControllerRFIDPage::OnReadTagData);
        connect(write, &QPushButton::clicked, this, &CControllerRFIDPage::OnWriteTagData);
        connect(fill, &QPushButton::clicked, this, &CControllerRFIDPage::OnFillTag);
        // A running Repeat loop reads the box each time round; nothing else to take here.
        connect(repeat, &QCheckBox::toggled, this, [this](bool on) { m_bRepeat = on ? TRUE : FALSE; });
        // textEdited comes from typing and not from setText, so text put into the box by the
        // program does not come back through this handler as if the user had entered it.
        connect(timeout, &QLineEdit::textEdited, this,
                [this](const QString& text) { TakeSharedTimeout(text, m_nTimeout); });
        // The data text depends on the length, so it is rebuilt once the user leaves the length
        // box rather than at each digit typed.
        OnFocusOut(length, [this] { OnLengthKillFocus(); });
    }

    m_pCounterGroup = MakeGroup(this, "counterGroup", "Increment/Decrement Operations");
    {
        auto* grid = new QGridLayout(m_pCounterGroup);
        grid->addWidget(MakeLabel(m_pCounterGroup, "counterAddressLabel", "Address:"), 0, 0);
        grid->addWidget(MakeNumberEdit(m_pCounterGroup, "counterAddress"), 0, 1);
        grid->addWidget(MakeLabel(m_pCounterGroup, "sizeLabel", "Size:"), 1, 0);
        grid->addWidget(MakeCombo(m_pCounterGroup, "size", {"1 Byte", "2 Bytes", "4 Bytes"}), 1, 1);
        grid->addWidget(MakeLabel(m_pCounterGroup, "stepLabel", "Step:"), 2, 0);
        grid->addWidget(MakeNumberEdit(m_pCounterGroup, "step"), 2, 1);
        auto* inc = MakeButton(m_pCounterGroup, "increment", "Inc");
        auto* dec = MakeButton(m_pCounterGroup, "decrement", "Dec");
        grid->addWidget(inc, 0, 2);
        grid->addWidget(dec, 1, 2);
        connect(inc, &QPushButton::clicked, this, [this] { OnCounter(true); });
        connect(dec, &QPushButton::clicked, this, [this] { OnCounter(false); });
    }

    m_pLockGroup = MakeGroup(this, "memoryLockGroup", "Memory Lock Operations");
    {
        auto* grid = new QGridLayout(m_pLockGroup);
        grid->addWidget(MakeLabel(m_pLockGroup, "startBlockLabel", "Start Block:"), 0, 0);
        grid->addWidget(MakeNumberEdit(m_pLockGroup, "startBlock"), 0, 1);
        grid->addWidget(MakeLabel(m_pLockGroup, "blockCountLabel", "# of Blocks:"), 1, 0);
        grid->addWidget(MakeNumberEdit(m_pLockGroup, "blockCount"), 1, 1);
        grid->addWidget(MakeLabel(m_pLockGroup, "blockTimeoutLabel", "Timeout (ms):"), 2, 0);
        grid->addWidget(MakeNumberEdit(m_pLockGroup, "blockTimeout"), 2, 1);
        auto* lock = MakeButton(m_pLockGroup, "lockBlocks", "Lock Blocks");
        auto* status = MakeButton(m_pLockGroup, "getBlockStatus", "Get Block Status");
        grid->addWidget(lock, 0, 2);
        grid->addWidget(status, 1, 2);
        connect(lock, &QPushButton::clicked, this, &CControllerRFIDPage::OnLockBlocks);
        connect(status, &QPushButton::clicked, this, &CControllerRFIDPage::OnGetBlockStatus);
    }

    auto* continuous = MakeGroup(this, "continuousReadGroup", "Continuous Read");
    {
        auto* grid = new QGridLayout(continuous);
        grid->addWidget(MakeLabel(continuous, "crStartAddressLabel", "Start Address"), 0, 0);
        grid->addWidget(MakeNumberEdit(continuous, "crStartAddress"), 0, 1);
        grid->addWidget(MakeLabel(continuous, "crLengthLabel", "Length (Bytes)"), 1, 0);
        grid->addWidget(MakeNumberEdit(continuous, "crLength"), 1, 1);
        grid->addWidget(MakeLabel(continuous, "duplicateDelayLabel", "Duplicate Delay"), 2, 0);
        grid->addWidget(MakeNumberEdit(continuous, "duplicateDelay"), 2, 1);
        auto* start = MakeButton(continuous, "crStart", "Start");
        auto* stop = MakeButton(continuous, "crStop", "Stop");
        grid->addWidget(start, 0, 2);
        grid->addWidget(stop, 1, 2);
        auto* include = MakeCheck(continuous, "includeTagIds", "Include Tag IDs");
        m_pIncludeTagIds = include;
        grid->addWidget(include, 3, 0, 1, 3);
        connect(start, &QPushButton::clicked, this, &CControllerRFIDPage::OnContinuousStart);
        connect(stop, &QPushButton::clicked, this, &CControllerRFIDPage::OnContinuousStop);
    }

    m_pEasGroup = MakeGroup(this, "easGroup", "EAS Operations (Vexa T-5xx-R)");
    {
        auto* row = new QHBoxLayout(m_pEasGroup);
        // One row per button: control name, caption and the operation given to OnEas. A new
        // operation needs a row here, a value in EasOperation and a case in OnEas.
        const struct {
            const char* name;
            const char* text;
            int operation;
        } buttons[] = {{"easSet", "Set", EAS_SET},
                       {"easClear", "Clear", EAS_CLEAR},
                       {"easLock", "Lock", EAS_LOCK},
                       {"easAlarm", "Alarm", EAS_ALARM}};
        for (const auto& b : buttons) {
            auto* button = MakeButton(m_pEasGroup, b.name, b.text);
            row->addWidget(button);
            // Copied so that the lambda can hold it by value. The table is a local array and is
            // gone by the time a button is clicked, so a reference to b would dangle.
            const int operation = b.operation;
            connect(button, &QPushButton::clicked, this, [this, operation] { OnEas(operation); });
        }
    }

    auto* caption = MakeLabel(this, "caption", "Tag Read/Write Data");
    // Starting from the caption's own font keeps its family and size and changes the weight alone.
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);

    auto* grid = new QGridLayout(this);
    grid->addWidget(caption, 0, 0, 1, 2);
    grid->addWidget(writeData, 1, 0, 1, 2);
    grid->addWidget(readWrite, 2, 0);
    grid->addWidget(continuous, 2, 1);
    grid->addWidget(m_pCounterGroup, 3, 0);
    grid->addWidget(m_pLockGroup, 3, 1);
    grid->addWidget(m_pEasGroup, 4, 0, 1, 2);
    // Row 5 is empty and takes the spare height, which keeps the groups together at the top when
    // the page grows.
    grid->setRowStretch(5, 1);
    // The template hides these until the page knows the node.
    m_pIncludeTagIds->hide();
    m_pEasGroup->hide();
}

// Gives each field its control, its default and its limits. Some limits also protect casts made
// later: the handlers narrow the duplicate delay to u8, and the timeout and counter address to
// u16, so widening one of these ranges would cut off high bits. A duplicate delay of 256, for
// example, would be sent as 0.
void CControllerRFIDPage::DeclareFields() {
    Fields().UInt(m_nCrStart, "crStartAddress", 0).Range(0, kMax16);
    Fields().UInt(m_nCrLength, "crLength", 0).Range(0, kMax16);
    Fields().UInt(m_nDuplicateDelay, "duplicateDelay", 1).Range(0, 255);
    Fields().Text(m_strData, "dataText", "").MaxChars(kMaxDataTextChars);
    Fields().Radio(m_nNotation, {"hexNotation", "asciiNotation"}, kNotationHex);
    // The default is the shared timeout, which RefreshFromNode copies in again later. The upper
    // limit is the largest value that survives the u16 casts in OnEas and OnCounter.
    Fields().UInt(m_nTimeout, "timeout", u32(g_nTagTimeoutMs)).Range(1, 65535);
    Fields().UInt(m_nStartBlock, "startBlock", 0).Range(0, kMax8);
    // Used by the block lock and block status commands in place of m_nTimeout. It has its own
    // default and does not follow the shared timeout.
    Fields().UInt(m_nBlockTimeout, "blockTimeout", 1000).Range(1, 65000);
    // Kept as text, two characters at most; OnFillTag turns it into a byte when the button is
    // pressed.
    Fields().Text(m_strFillByte, "fillByte", "00").MaxChars(2);
    Fields().UInt(m_nLength, "length", 0).Range(0, kMax16);
    Fields().UInt(m_nStart, "startAddress", 0).Range(0, kMax16);
    Fields().UInt(m_nBlockCount, "blockCount", 0).Range(0, kMax8);
    Fields().Check(m_bIncludeTagIds, "includeTagIds", FALSE);
    Fields().Check(m_bRepeat, "repeat", FALSE);
    Fields().UInt(m_nStep, "step", 1);
    // Holds the index of the chosen entry, not a byte count; OnCounter converts it.
    Fields().Combo(m_nSize, "size", 0);
    Fields().UInt(m_nCounterAddress, "counterAddress", 0).Range(0, kMax16);
}

// Starts the page with an empty buffer shown as ASCII, overriding the hex default from
// DeclareFields. The notation is set before Show, which needs it to produce the text, and
// UpdateData(FALSE) comes last so that the controls receive both.
void CControllerRFIDPage::OnInitDialog() {
    m_data.Clear();
    m_nNotation = kNotationAscii;
    m_strData = m_data.Show(m_nNotation);
    UpdateData(FALSE);
}

// Decides again at each activation which groups suit the current node. A UHF controller hides the
// EAS, lock and counter groups. Without a node, uhf is false, so the lock and counter groups are
// visible while the EAS group is hidden.
void CControllerRFIDPage::OnSetActive() {
    const CNode* node = CurrentNode();
    const bool uhf = node && node->m_config.m_nControllerType == kControllerTypeUhf;
    m_pIncludeTagIds->show();
    // The node test must stay first: it guards the read of the tag type when there is no current
    // node.
    m_pEasGroup->setVisible(node && node->m_config.m_nTagType == 1 && !uhf);
    m_pLockGroup->setVisible(!uhf);
    m_pCounterGroup->setVisible(!uhf);
}

// Takes the timeout and fill byte from the program-wide settings rather than from the node. It may
// run before the window exists; then the members alone are set.
void CControllerRFIDPage::RefreshFromNode() {
    m_nTimeout = u32(g_nTagTimeoutMs);
    m_strFillByte = g_strDefaultFillByte;
    if (IsWindowCreated()) UpdateData(FALSE);
}

void CControllerRFIDPage::OnLengthKillFocus() {
    // The new length has to be in m_nLength before the text is shown again. If the exchange fails,
    // the old text stays.
    if (!UpdateData(TRUE)) return;
    m_dataText.Show();
}

void CControllerRFIDPage::StoreWriteText(CNode& node, const CString& text) {
    if (node.m_nAddress != kAddressWithoutWriteText) node.m_strLastWriteData = text;
}

void CControllerRFIDPage::OnReadTagId() {
    if (!UpdateData(TRUE)) return;
    // The lambda captures this and not the timeout, so m_nTimeout is read afresh each time the
    // command is sent.
    RepeatCommand(m_bRepeat, [this](CDeviceConnection& c, u8 a) { return c.TagReadId(a, m_nTimeout); });
}

void CControllerRFIDPage::OnTagSearch() {
    if (!UpdateData(TRUE)) return;
    RepeatCommand(m_bRepeat, [this](CDeviceConnection& c, u8 a) { return c.TagSearch(a, m_nTimeout); });
}

void CControllerRFIDPage::OnReadTagData() {
    if (!UpdateData(TRUE)) return;
    // Zero is within the field's range and is its default, so the exchange lets it through and it
    // has to be refused here.
    if (m_nLength == 0) {
        Shell().MessageBox(kTagLengthPrompt);
        return;
    }
    RepeatCommand(m_bRepeat, [this](CDeviceConnection& c, u8 a) {
        return c.TagRead(a, m_nStart, m_nLength, m_nTimeout);
    });
}

// Checks the length and the tag range before the bytes are taken, so a refused press changes
// neither the node's last-write text nor anything on the tag.
void CControllerRFIDPage::OnWriteTagData() {
    if (!UpdateData(TRUE)) return;
    if (m_nLength == 0) {
        Shell().MessageBox(kTagLengthPrompt);
        return;
    }
    CNode* node = CurrentNode();
    if (!node || !node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_WRITE)) return;
    // The bytes of the press are the ones sent again by Repeat.
    const std::optional<std::vector<u8>> taken = m_data.TakeForWrite(m_nLength);
    // Without bytes for this length there is nothing to send, and the last-write text stays as it
    // was.
    if (!taken) return;
    const std::vector<u8>& bytes = *taken;
    StoreWriteText(*node, WriteText(bytes.data(), m_nLength));
    // Frozen together with the bytes. Leaving the length box during a repeat updates m_nLength; if
    // 8 bytes were taken and the field then became 16, using the member would make TagWrite read
    // beyond the 8-byte vector.
    const u32 length = m_nLength;
    // The lambda refers to the local vector, so it must not be kept beyond this call. A false
    // result brings up the message that names the length.
    if (!RepeatCommand(m_bRepeat, [this, &bytes, length](CDeviceConnection& c, u8 a) {
            return c.TagWrite(a, m_nStart, length, m_nTimeout, bytes.data());
        }))
        Shell().MessageBox(DataTooLongText(length));
}

void CControllerRFIDPage::OnFillTag() {
    if (!UpdateData(TRUE)) return;
    u8 fill = 0;
    // Text that does not parse as a byte ends the press before the node is touched.
    if (!ParseByteText(m_strFillByte, fill)) return;
    CNode* node = CurrentNode();
    if (!node) return;
    StoreWriteText(*node, FillText(fill, m_nLength));
    if (!node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_WRITE)) return;
    // The fill byte is captured by value and stays the same through a repeat, whereas start,
    // length and timeout are read from the members in each round.
    RepeatCommand(m_bRepeat, [this, fill](CDeviceConnection& c, u8 a) {
        return c.TagFill(a, m_nStart, m_nLength, m_nTimeout, fill);
    });
}

// Sends one command and does not use Repeat, since the controller goes on reading by itself until
// OnContinuousStop. The range check uses the start and length of this group, not those of the
// Read/Write group.
void CControllerRFIDPage::OnContinuousStart() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node || !node->CheckTagRange(m_nCrStart, m_nCrLength, TAG_RANGE_CONTINUOUS_READ)) return;
    SendToCurrentNode([this](CDeviceConnection& c, u8 a) {
        return c.ContinuousRead(a, m_nCrStart, m_nCrLength, u8(m_nDuplicateDelay), u8(m_bIncludeTagIds), 1);
    });
}

// Sends the same command as the start, with length 0 and a last argument of 0 instead of 1. No tag
// range is involved, so none is checked.
void CControllerRFIDPage::OnContinuousStop() {
    if (!UpdateData(TRUE)) return;
    SendToCurrentNode([this](CDeviceConnection& c, u8 a) {
        return c.ContinuousRead(a, m_nCrStart, 0, u8(m_nDuplicateDelay), u8(m_bIncludeTagIds), 0);
    });
}

// The fields are read before the question, so invalid input is reported first. Any answer other
// than Yes sends nothing, and the lock is sent through SendToCurrentNode so that the Repeat box
// has no effect on it.
void CControllerRFIDPage::OnLockBlocks() {
    if (!UpdateData(TRUE)) return;
    if (Shell().MessageBox("Are you sure you want to LOCK memory blocks? This is a permanent operation and "
                           "cannot be undone. ",
                           MB_YESNO) != IDYES)
        return;
    SendToCurrentNode([this](CDeviceConnection& c, u8 a) {
        return c.TagLockBlocks(a, m_nStartBlock, m_nBlockCount, m_nBlockTimeout);
    });
}

// Uses the same start block, count and timeout fields as OnLockBlocks, so both buttons work on the
// same blocks.
void CControllerRFIDPage::OnGetBlockStatus() {
    if (!UpdateData(TRUE)) return;
    SendToCurrentNode([this](CDeviceConnection& c, u8 a) {
        return c.TagGetBlockStatus(a, m_nStartBlock, m_nBlockCount, m_nBlockTimeout);
    });
}

void CControllerRFIDPage::OnEas(int operation) {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node) return;
    // Fits without loss because the field is limited to 1 through 65535.
    const u16 timeout = u16(m_nTimeout);
    switch (operation) {
    case EAS_SET:
    case EAS_CLEAR: {
        // Set and clear are one command that differs in this flag: 1 for EAS_SET, 0 for EAS_CLEAR.
        const u8 set = operation == EAS_SET ? 1 : 0;
        node->m_strLastWriteData = set ? "Tag Set EAS Bit" : "Tag Clear EAS Bit";
        SendToCurrentNode(
            [&](CDeviceConnection& c, u8 a) { return c.TagSetEasBit(a, nullptr, timeout, set); });
        break;
    }
    case EAS_LOCK:
        // Returning here on a refusal also leaves the last-write text alone; it is changed only
        // after a Yes.
        if (Shell().MessageBox("Are you sure you want to LOCK the EAS Bit? This is a permanent operation and "
                               "cannot be undone. ",
                               MB_YESNO) != IDYES)
            return;
        node->m_strLastWriteData = "Tag Lock EAS Bit";
        SendToCurrentNode([&](CDeviceConnection& c, u8 a) { return c.TagLockEasBit(a, nullptr, timeout); });
        break;
    case EAS_ALARM:
        // The alarm writes nothing to the tag, so the last-write text is not changed.
        SendToCurrentNode([&](CDeviceConnection& c, u8 a) { return c.TagEasAlarm(a, nullptr, timeout); });
        break;
    }
}

void CControllerRFIDPage::OnCounter(bool increment) {
    if (!UpdateData(TRUE)) return;
    RepeatCommand(m_bRepeat, [this, increment](CDeviceConnection& c, u8 a) {
        // Turns the combo index into a byte count by shifting: 0, 1 and 2 give 1, 2 and 4 bytes.
        // An index outside the list, such as -1 for no selection, counts as 0 and gives 1 byte.
        const u8 byteCount = u8(1u << (m_nSize >= 0 && m_nSize <= 2 ? m_nSize : 0));
        const u16 address = u16(m_nCounterAddress);
        return increment ? c.TagIncrementMemory(a, nullptr, address, byteCount, m_nStep, u16(m_nTimeout))
                         : c.TagDecrementMemory(a, nullptr, address, byteCount, m_nStep, u16(m_nTimeout));
    });
}
