/*
 * Captures what the program asks of its shell in plain vectors and answers from queues that a test
 * fills beforehand. Calls are recorded first and the matching hook, if set, runs afterwards, so a
 * hook already sees its own event in the record. When a queue is empty, message boxes fall back to
 * a default answer and file dialogs count as cancelled.
 */
#include "tests/support/recording_shell.h"

#include "link/device.h"

void RecordingShell::AddEntry(u8 kind, const CString&, const CString&, const CString& deviceKindName,
                              const CString& port, const CString& nodeLabel, const CString& detail,
                              const CString& tagData, const u8* raw, u16 rawLength) {
    LoggedRow row{kind, deviceKindName, port, nodeLabel, detail, tagData, {}};
    if (raw && rawLength) row.raw.assign(raw, raw + rawLength);
    rows.push_back(std::move(row));
    // The hook gets a reference into rows; logging again from inside it may reallocate the vector
    // and leave that reference dangling.
    if (onRow) onRow(rows.back());
}

void RecordingShell::AddMiscInfo(u32, const CString& text) {
    rows.push_back(LoggedRow{0, {}, {}, {}, text, {}, {}});
    if (onRow) onRow(rows.back());
}

// The device object is not deleted, only disconnected and marked free with its nodes absent; a
// null pointer is still recorded.
void RecordingShell::RemoveDevice(CDevice* device) {
    removedDevices.push_back(device);
    if (!device) return;
    device->m_connection.Disconnect();
    device->m_nKind = kDeviceKindFree;
    for (auto& node : device->m_aNodes)
        node.m_nKind = kNodeKindAbsent;
}

void RecordingShell::PumpOneMessage() {
    ++pumpCalls;
    if (pump) pump();
}

CString RecordingShell::GetGatewayErrorText(u8 code) {
    return code == 0 ? CString("No Error") : FormatText("Gateway Error %02X", code);
}

int RecordingShell::MessageBox(const CString& text, MessageBoxType type) {
    messageBoxes.push_back(text);
    messageBoxTypes.push_back(type);
    // Runs before the queue is read, so the hook can still push the answer to this very box.
    if (onMessageBox) onMessageBox(text);
    if (!messageBoxAnswers.empty()) {
        int answer = messageBoxAnswers.front();
        messageBoxAnswers.pop_front();
        return answer;
    }
    // The mask drops icon flags, so a Yes/No box with a warning icon still defaults to IDYES.
    return (type & kMessageBoxButtons) == MB_YESNO ? IDYES : IDOK;
}

// With no answer queued, path stays as it was; a queued empty answer is used up, empties path and
// returns false.
static bool AnswerFileDialog(std::deque<CString>& answers, CString& path) {
    if (answers.empty()) return false;
    path = answers.front();
    answers.pop_front();
    return !path.IsEmpty();
}

bool RecordingShell::GetOpenFileName(const CString& filter, const CString& extension, CString& path) {
    // Recorded before answering, because the answer overwrites the proposed name in path.
    fileDialogs.push_back({false, filter, extension, path});
    return AnswerFileDialog(fileDialogAnswers, path);
}

bool RecordingShell::GetSaveFileName(const CString& filter, const CString& extension, CString& path) {
    fileDialogs.push_back({true, filter, extension, path});
    return AnswerFileDialog(fileDialogAnswers, path);
}

CString RecordingShell::GetProfileString(const CString& name, const CString& defaultValue) {
    auto it = settings.find(name.str());
    return it == settings.end() ? defaultValue : it->second;
}

std::vector<LoggedRow> RecordingShell::RowsOfKind(u8 kind) const {
    std::vector<LoggedRow> result;
    for (const auto& row : rows)
        if (row.kind == kind) result.push_back(row);
    return result;
}

std::vector<CString> RecordingShell::Details(u8 kind) const {
    std::vector<CString> result;
    for (const auto& row : rows)
        if (row.kind == kind) result.push_back(row.detail);
    return result;
}

bool RecordingShell::HasRow(u8 kind, const CString& detail) const {
    for (const auto& row : rows)
        if (row.kind == kind && row.detail == detail) return true;
    return false;
}

// Drops only what was recorded: queued answers, hooks, settings and pumpCalls survive. Captions
// are keyed by index into messageBoxes, so both must be emptied together.
void RecordingShell::Clear() {
    rows.clear();
    refreshedPages.clear();
    statusUpdates.clear();
    treeRebuilds = 0;
    itemTextUpdates.clear();
    itemImageUpdates.clear();
    removedDevices.clear();
    sounds.clear();
    demoText.clear();
    messageBoxes.clear();
    messageBoxTypes.clear();
    fileDialogs.clear();
    messageBoxCaptions.clear();
}
