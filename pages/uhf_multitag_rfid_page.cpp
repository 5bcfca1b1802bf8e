/*
 * Turns the page's fields into commands for the current node's UHF reader and shows the tags and
 * results in a list. A command handler first pulls the controls into the members with
 * UpdateData(TRUE) and gives up if that fails. Tag work then takes one of two paths: Nearest()
 * sends a single command without an EPC, while the other choice runs through the selected rows
 * with tag_list::ForEachSelected and sends by EPC. RefreshWhenDone afterwards redraws the rows
 * from the node. The inventory is the exception, since with Repeat on it stays in its own message
 * loop between passes.
 */
#include "pages/uhf_multitag_rfid_page.h"

#include "link/device.h"
#include "link/shell_services.h"
#include "shell/image_lists.h"
#include "shell/page_controls.h"
#include "shell/quillmark_app.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

constexpr int kEpcLength = 12;
constexpr u32 kMaxDataTextChars = 192;
constexpr u32 kMax16 = 0xFFFF;
constexpr u32 kMaxPowerMw = 500;
constexpr u16 kUhfPowerMask = 0x80;
// The UHF controller takes no anticollision mode: this value says so.
constexpr u8 kNoAnticollisionMode = 255;

} // namespace

CUHFMultitagRFIDPage::CUHFMultitagRFIDPage(QWidget* parent)
    : CPropertyPage("UHF Multi-Tag", "uhfMultitagRfidPage", parent) {
    // The controls come first because DeclareFields and the text helper refer to them: a field is
    // tied to its control by the object name given in BuildControls, so a name changed there has
    // to change in DeclareFields too.
    BuildControls();
    m_dataText.Attach(*this);
    DeclareFields();
}

// Scales linearly and cuts off the fraction: 500 mW gives 255, 250 mW gives 127 (from 127.5) and 1
// mW gives 0. Values above 500 are clamped first, so the result stays within a byte.
u8 CUHFMultitagRFIDPage::PowerLevel(u32 milliwatts) {
    return u8(double(std::min(milliwatts, kMaxPowerMw)) * 255.0 / 500.0);
}

void CUHFMultitagRFIDPage::BuildControls() {
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName("tagList");
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setIconSize(kListImageSize);
    m_pList->setHeaderLabels({"Tag EPC", "Read", "Write"});
    // The EPC column fits twelve wide hex pairs in the current font plus 32 pixels of margin, and
    // is at least 200 pixels wide even with a small font.
    m_pList->setColumnWidth(
        0,
        std::max(200, m_pList->fontMetrics().horizontalAdvance("DD DD DD DD DD DD DD DD DD DD DD DD") + 32));
    m_pList->setColumnWidth(1, 110);
    m_pList->setColumnWidth(2, 110);

    auto* inventory = MakeButton(this, "epcInventory", "Multi-Tag EPC Inventory");
    auto* repeat = MakeCheck(this, "repeat", "Repeat");
    auto* power = MakeButton(this, "setUhfPower", "Set UHF Power (mW)");
    connect(inventory, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnInventory);
    // The tick reaches m_bRepeat at once, without a full field exchange, so an inventory loop that
    // is already running sees the change on its next check.
    connect(repeat, &QCheckBox::toggled, this, [this](bool on) { m_bRepeat = on ? TRUE : FALSE; });
    connect(power, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnSetPower);
    auto* commands = new QHBoxLayout;
    commands->addWidget(inventory);
    commands->addWidget(repeat);
    commands->addStretch();
    commands->addWidget(power);
    commands->addWidget(MakeNumberEdit(this, "uhfPower", 4));

    auto* tagData = MakeGroup(this, "tagDataGroup", "Tag Data");
    {
        auto* grid = new QGridLayout(tagData);
        auto* read = MakeButton(tagData, "read", "Read");
        auto* write = MakeButton(tagData, "write", "Write");
        auto* readTid = MakeButton(tagData, "readTid", "Read TID");
        auto* fill = MakeButton(tagData, "fill", "Fill");
        auto* data = MakeTextEdit(tagData, "dataText");
        data->setMinimumHeight(40);
        data->setMaximumHeight(64);
        auto* hex = MakeRadio(tagData, "hexNotation", "Hex (w/spaces):");
        auto* ascii = MakeRadio(tagData, "asciiNotation", "ASCII:");
        auto* selected = MakeRadio(tagData, "useSelectedTags", "Use Selected Tag(s)");
        auto* nearest = MakeRadio(tagData, "useNearestTag", "Use Nearest Tag");
        // Two groups of radios in one frame: each pair excludes only its partner.
        auto* notation = new QButtonGroup(tagData);
        notation->addButton(hex);
        notation->addButton(ascii);
        auto* source = new QButtonGroup(tagData);
        source->addButton(selected);
        source->addButton(nearest);
        grid->addWidget(read, 0, 0);
        grid->addWidget(write, 1, 0);
        grid->addWidget(readTid, 2, 0);
        grid->addWidget(hex, 0, 1);
        grid->addWidget(ascii, 1, 1);
        // The data text spans rows 0 to 2 and columns 2 to 3, beside the read and write buttons
        // and the notation radios; column 2 takes the spare width.
        grid->addWidget(data, 0, 2, 3, 2);
        grid->addWidget(fill, 3, 0);
        grid->addWidget(MakeNumberEdit(tagData, "fillByte", 4), 3, 1);
        grid->addWidget(selected, 3, 2);
        grid->addWidget(nearest, 3, 3);
        grid->setColumnStretch(2, 1);
        connect(read, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnRead);
        connect(write, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnWrite);
        connect(readTid, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnReadTid);
        connect(fill, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnFill);
        connect(selected, &QRadioButton::clicked, this, [this] { m_nTagSource = 0; });
        // The clicked signal comes from the user's click and not from setChecked, so setting the
        // radio from m_nTagSource does not bring up the Choose Nearest reminder.
        connect(nearest, &QRadioButton::clicked, this, &CUHFMultitagRFIDPage::OnNearestChosen);
    }

    auto* continuous = MakeGroup(this, "continuousReadGroup", "Continuous Read Mode");
    {
        auto* grid = new QGridLayout(continuous);
        auto* start = MakeButton(continuous, "crStart", "Start");
        auto* stop = MakeButton(continuous, "crStop", "Stop");
        grid->addWidget(start, 0, 0);
        grid->addWidget(stop, 0, 1);
        grid->addWidget(MakeCheck(continuous, "includeEpcs", "Include EPCs"), 1, 0, 1, 2);
        grid->addWidget(MakeLabel(continuous, "duplicateDelayLabel", "Duplicate Delay:"), 2, 0);
        grid->addWidget(MakeNumberEdit(continuous, "duplicateDelay", 4), 2, 1);
        connect(start, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnContinuousStart);
        connect(stop, &QPushButton::clicked, this, &CUHFMultitagRFIDPage::OnContinuousStop);
    }

    auto* parameters = MakeGroup(this, "parametersGroup", "Read/Write Parameters");
    {
        auto* grid = new QGridLayout(parameters);
        grid->addWidget(MakeLabel(parameters, "startLabel", "Start:"), 0, 0);
        grid->addWidget(MakeNumberEdit(parameters, "start"), 0, 1);
        grid->addWidget(MakeLabel(parameters, "lengthLabel", "Length:"), 1, 0);
        auto* length = MakeNumberEdit(parameters, "length");
        grid->addWidget(length, 1, 1);
        grid->addWidget(MakeLabel(parameters, "timeoutLabel", "Timeout:"), 2, 0);
        auto* timeout = MakeNumberEdit(parameters, "timeout");
        grid->addWidget(timeout, 2, 1);
        // A new length takes effect when the user leaves the edit. The fields are read first, and
        // the data text is shown again only if they were accepted, so Show works with the new
        // m_nLength.
        OnFocusOut(length, [this] {
            if (UpdateData(TRUE)) m_dataText.Show();
        });
        // The textEdited signal reports typing but not setText, so a timeout put into the edit by
        // the program does not come back here as a user's change.
        connect(timeout, &QLineEdit::textEdited, this,
                [this](const QString& text) { TakeSharedTimeout(text, m_nTimeout); });
    }

    auto* groups = new QHBoxLayout;
    groups->addWidget(tagData, 3);
    groups->addWidget(continuous, 1);
    groups->addWidget(parameters, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addLayout(commands);
    layout->addLayout(groups);
}

// The ranges match the later casts: timeout, length and start fit in u16 and the duplicate delay
// fits in u8, so the handlers lose no bits when they narrow the values. Widening a range here
// needs a look at the commands that use the field.
void CUHFMultitagRFIDPage::DeclareFields() {
    Fields().Text(m_strData, "dataText", "").MaxChars(kMaxDataTextChars);
    Fields().Radio(m_nNotation, {"hexNotation", "asciiNotation"}, kNotationHex);
    Fields().UInt(m_nTimeout, "timeout", u32(g_nTagTimeoutMs)).Range(1, 65535);
    Fields().UInt(m_nLength, "length", 0).Range(0, kMax16);
    Fields().UInt(m_nStart, "start", 0).Range(0, kMax16);
    Fields().Check(m_bRepeat, "repeat", FALSE);
    Fields().Check(m_bIncludeEpcs, "includeEpcs", FALSE);
    Fields().UInt(m_nDuplicateDelay, "duplicateDelay", 0).Range(0, 255);
    // The value -1 leaves both radios off until OnInitDialog chooses the selected tags.
    Fields().Radio(m_nTagSource, {"useSelectedTags", "useNearestTag"}, -1);
    Fields().Text(m_strFillByte, "fillByte", "FF").MaxChars(4);
    Fields().UInt(m_nPower, "uhfPower", 0).Range(0, kMaxPowerMw);
}

// Sets the members before the closing UpdateData(FALSE), which carries them to the controls. The
// window therefore opens with ASCII notation, although the field is declared with hex as its
// default, and with the selected tags as the source.
void CUHFMultitagRFIDPage::OnInitDialog() {
    m_data.Clear();
    m_nNotation = kNotationAscii;
    m_nTagSource = 0;
    m_nDuplicateDelay = 0;
    m_strData = m_data.Show(m_nNotation);
    // Without a current node the list stays unbuilt, but the fields are still shown.
    if (CNode* node = CurrentNode()) tag_list::Build(*m_pList, *node, kEpcLength);
    UpdateData(FALSE);
}

void CUHFMultitagRFIDPage::RefreshFromNode() {
    // The shared timeout is taken over even before the window exists; the controls and the rows
    // can be updated only after that.
    m_nTimeout = u32(g_nTagTimeoutMs);
    if (!IsWindowCreated()) return;
    UpdateData(FALSE);
    if (CNode* node = CurrentNode()) tag_list::Refresh(*m_pList, *node, kEpcLength);
}

// The callers make the QPointer before they send. Qt sets it to null when the page is destroyed,
// and then no refresh is made.
void CUHFMultitagRFIDPage::RefreshWhenDone(const QPointer<CUHFMultitagRFIDPage>& self) {
    if (self) RefreshFromNode();
}

void CUHFMultitagRFIDPage::OnNearestChosen() {
    m_nTagSource = 1;
    Shell().MessageBox(
        "Please be sure that the reader is configured for \"Choose Nearest\" mode (on the UHF Config tab)\n");
}

void CUHFMultitagRFIDPage::EmptyTable() {
    if (CNode* node = CurrentNode()) tag_list::Empty(*m_pList, *node, kEpcLength);
}

// Runs one inventory, or repeats it while Repeat is ticked. A pass lasts until the node's
// m_bTagNotFound becomes nonzero; then the table is emptied and the next command goes out. Without
// Repeat the loop is skipped and the handler returns right after the first send.
void CUHFMultitagRFIDPage::OnInventory() {
    if (!UpdateData(TRUE)) return;
    CPageLoop loop(*this);
    CNode* node = CurrentNode();
    if (!node) return;
    // The timeout is read from the member at the moment of sending, so a value changed during the
    // loop and taken in by UpdateData(TRUE) applies from the next pass.
    auto send = [this](CDeviceConnection& c, u8 a) { return c.TagReadEpcAll(a, u16(m_nTimeout)); };
    EmptyTable();
    // The flag is cleared before the command goes out. A value left from an earlier pass would end
    // the wait below at once, and clearing it after sending could wipe out the new answer.
    node->m_bTagNotFound = 0;
    SendToCurrentNode(send);
    while (loop.Continues() && m_bRepeat == TRUE) {
        // Both the field exchange and the message pump can end the loop here, before the node is
        // used again.
        if (!UpdateData(TRUE) || !loop.PumpOne()) return;
        // Messages are pumped while waiting, so the window stays usable and the flag can change. A
        // refused field or a loop that may not continue leaves the handler without another send.
        while (CurrentNode()->m_bTagNotFound == 0) {
            if (!loop.PumpOne() || !UpdateData(TRUE) || !loop.Continues()) return;
            if (m_bRepeat != TRUE) break; // one more inventory goes, then the loop ends
        }
        EmptyTable();
        CurrentNode()->m_bTagNotFound = 0;
        // The pause comes between emptying the table and sending; if it reports failure, no
        // further inventory is started.
        if (!loop.OfflinePause()) return;
        send(loop.Connection(), loop.Address());
    }
}

void CUHFMultitagRFIDPage::OnRead() {
    if (!UpdateData(TRUE)) return;
    if (m_nLength == 0) {
        Shell().MessageBox(kTagLengthPrompt);
        return;
    }
    const QPointer<CUHFMultitagRFIDPage> self(this);
    // The values are copied before sending, so a run over several selected tags uses the same
    // start, length and timeout throughout, even if the fields change meanwhile. The lambdas
    // capture these locals by reference, which works because they are used during the call.
    const u16 start = u16(m_nStart), length = u16(m_nLength), timeout = u16(m_nTimeout);
    if (Nearest())
        SendToCurrentNode([&](CDeviceConnection& c, u8 a) { return c.TagRead(a, start, length, timeout); });
    else
        tag_list::ForEachSelected(*this, *m_pList, kEpcLength,
                                  [&](CDeviceConnection& c, u8 a, const u8* epc) {
                                      return c.TagReadDataByEpc(a, epc, start, length, timeout);
                                  });
    RefreshWhenDone(self);
}

// Needs no length check, unlike OnRead, because the TID commands carry just the timeout and, for
// selected tags, the EPC.
void CUHFMultitagRFIDPage::OnReadTid() {
    if (!UpdateData(TRUE)) return;
    const QPointer<CUHFMultitagRFIDPage> self(this);
    const u16 timeout = u16(m_nTimeout);
    if (Nearest())
        SendToCurrentNode([&](CDeviceConnection& c, u8 a) { return c.TagReadTid(a, timeout); });
    else
        tag_list::ForEachSelected(
            *this, *m_pList, kEpcLength,
            [&](CDeviceConnection& c, u8 a, const u8* epc) { return c.TagReadTidByEpc(a, epc, timeout); });
    RefreshWhenDone(self);
}

// Checks in order: fields, nonzero length, tag range, then the bytes themselves. A failure at one
// of these steps returns before the node's last write text is changed or a command is sent.
void CUHFMultitagRFIDPage::OnWrite() {
    if (!UpdateData(TRUE)) return;
    if (m_nLength == 0) {
        Shell().MessageBox(kTagLengthPrompt);
        return;
    }
    CNode* node = CurrentNode();
    if (!node || !node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_WRITE)) return;
    // An empty optional means the data was not accepted for this length. The vector is owned by
    // this function and outlives the send, so the pointer from bytes.data() stays valid for the
    // whole run over the tags.
    const std::optional<std::vector<u8>> taken = m_data.TakeForWrite(m_nLength);
    if (!taken) return;
    const std::vector<u8>& bytes = *taken;
    const CString text = WriteText(bytes.data(), m_nLength);
    // Stored before sending, so the text is already in the node when results come in.
    node->m_strLastWriteData = text;
    const QPointer<CUHFMultitagRFIDPage> self(this);
    const u16 start = u16(m_nStart), length = u16(m_nLength), timeout = u16(m_nTimeout);
    bool sent = true;
    if (Nearest()) {
        sent = SendToCurrentNode(
            [&](CDeviceConnection& c, u8 a) { return c.TagWrite(a, start, length, timeout, bytes.data()); });
    } else {
        // The second callback records the written text under the tag's entry number, which keeps
        // results apart when several tags are written. The node is fetched again there because the
        // current one may be gone by then. An outcome other than Refused counts as sent.
        sent = tag_list::ForEachSelected(
                   *this, *m_pList, kEpcLength,
                   [&](CDeviceConnection& c, u8 a, const u8* epc) {
                       return c.TagWriteDataByEpc(a, epc, start, length, timeout, bytes.data());
                   },
                   [&](u8 entry) {
                       if (CNode* current = CurrentNode()) current->m_multitag.m_aWriteResult[entry] = text;
                   }) != tag_list::TagRun::Refused;
    }
    // Both paths meet here: a false result from the single send and a refused run lead to the same
    // message with the length.
    if (!sent) Shell().MessageBox(DataTooLongText(length));
    RefreshWhenDone(self);
}

// Works like OnWrite, but the command carries one byte value and a length in place of a data
// block, so the data text is not read for it. A fill text that ParseByteText refuses ends the
// handler with nothing changed.
void CUHFMultitagRFIDPage::OnFill() {
    if (!UpdateData(TRUE)) return;
    u8 fill = 0;
    if (!ParseByteText(m_strFillByte, fill)) return;
    CNode* node = CurrentNode();
    if (!node || !node->CheckTagRange(m_nStart, m_nLength, TAG_RANGE_WRITE)) return;
    const CString text = FillText(fill, m_nLength);
    node->m_strLastWriteData = text;
    // The count is capped at the buffer's size: with a Size() of 2136, a length of 3000 sets it to
    // 2136, while the command still carries the full length.
    m_data.m_nCount = u16(std::min(m_nLength, m_data.Size()));
    const QPointer<CUHFMultitagRFIDPage> self(this);
    const u16 start = u16(m_nStart), length = u16(m_nLength), timeout = u16(m_nTimeout);
    if (Nearest())
        SendToCurrentNode(
            [&](CDeviceConnection& c, u8 a) { return c.TagFill(a, start, length, timeout, fill); });
    else
        tag_list::ForEachSelected(
            *this, *m_pList, kEpcLength,
            [&](CDeviceConnection& c, u8 a, const u8* epc) {
                return c.TagFillDataByEpc(a, epc, start, length, timeout, fill);
            },
            [&](u8 entry) {
                if (CNode* current = CurrentNode()) current->m_multitag.m_aWriteResult[entry] = text;
            });
    RefreshWhenDone(self);
}

void CUHFMultitagRFIDPage::OnContinuousStart() {
    if (!UpdateData(TRUE)) return;
    const u16 start = u16(m_nStart), length = u16(m_nLength);
    // The check box becomes a 1 or 0 byte for the command.
    const u8 delay = u8(m_nDuplicateDelay), withEpcs = m_bIncludeEpcs == TRUE ? 1 : 0;
    SendToCurrentNode([&](CDeviceConnection& c, u8 a) {
        // The final argument is 1 to start; OnContinuousStop sends the same command with 0 there.
        return c.MultitagContinuousReadData(a, 0, kNoAnticollisionMode, start, length, delay, withEpcs, 1);
    });
}

void CUHFMultitagRFIDPage::OnContinuousStop() {
    if (!UpdateData(TRUE)) return;
    SendToCurrentNode([](CDeviceConnection& c, u8 a) {
        // Start, length and delay are zero, and the EPC argument is fixed at 1 whatever the check
        // box says.
        return c.MultitagContinuousReadData(a, 0, kNoAnticollisionMode, 0, 0, 0, 1, 0);
    });
}

// Sends the scaled level, not milliwatts: 300 in the field goes out as 153. The mask tells the
// controller which output the level is for.
void CUHFMultitagRFIDPage::OnSetPower() {
    if (!UpdateData(TRUE)) return;
    const u8 level = PowerLevel(m_nPower);
    SendToCurrentNode(
        [level](CDeviceConnection& c, u8 a) { return c.SetControllerOutputs(a, kUhfPowerMask, level); });
}
