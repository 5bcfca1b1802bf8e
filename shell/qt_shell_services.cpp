/*
 * Passes requests for log entries, tree and page updates, sounds, message boxes, file dialogs and
 * stored settings on to the windows, the application object or Qt. The log view and property view
 * are reached through process-wide pointers that may be null; a request is then dropped, except
 * for RemoveDevice, which still closes and frees the device. Message boxes and file dialogs run
 * modally over the parent that DialogParent picks and return once the user has answered. Shown
 * text is converted as Latin-1, while file paths use QFile's name encoding.
 */
#include "shell/qt_shell_services.h"
#include "shell/latin1.h"

#include "link/device.h"
#include "shell/log_view.h"
#include "shell/main_frame.h"
#include "shell/prop_view.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"
#include "shell/sound_set.h"
#include "shell/title_width.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace {

constexpr const char* kMessageBoxTitle = "Quillmark Configuration Tool";
// Null until a runner is installed; RunTagPresenceDetectDlg then answers IDCANCEL, as if the user
// had cancelled.
TagPresenceDetectRunner g_tagPresenceDetectRunner = nullptr;

// Turns "*.BIN; *.HEX" into "*.BIN *.bin *.HEX *.hex". The lower-case forms are added because file
// names may be matched with regard to case.
QString PatternsOf(const QString& patterns) {
    QStringList result;
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        if (trimmed.isEmpty()) continue;
        result << trimmed;
        if (trimmed.toLower() != trimmed) result << trimmed.toLower();
    }
    // "*.BIN;*.bin" yields the lower-case pattern twice; the first one stays.
    result.removeDuplicates();
    return result.join(QLatin1Char(' '));
}

} // namespace

// The filter is a list of name and pattern pairs parted by bars. "Binary (*.BIN)|*.BIN||" splits
// into the name, the pattern and two empty parts: the first pair becomes "Binary (*.BIN *.bin)",
// the empty pair ends the loop. A last part without a partner is ignored.
QString QtFileFilter(const CString& filter) {
    const QStringList parts = Latin1(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        const QString patterns = PatternsOf(parts[i + 1]);
        if (name.isEmpty() || patterns.isEmpty()) break; // the closing "||"
        // Qt takes the patterns from the parentheses at the end of the name; a name may carry its own.
        const int open = name.lastIndexOf(QLatin1Char('('));
        // With open > 0, a name that is nothing but parentheses is kept and does not become empty.
        if (open > 0 && name.endsWith(QLatin1Char(')'))) name = name.left(open).trimmed();
        // Both values go into one arg call, so a "%2" inside the name is not taken for a place
        // marker.
        entries << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

// Not Latin1, since the bytes must be those the file system uses for the name; PathToQt is the way
// back.
CString PathFromQt(const QString& path) {
    return CString(QFile::encodeName(path).toStdString());
}

QString PathToQt(const CString& path) {
    return QFile::decodeName(QByteArray(path.GetString(), path.GetLength()));
}

void QtShellServices::AddEntry(u8 kind, const CString& date, const CString& time,
                               const CString& deviceKindName, const CString& port, const CString& nodeLabel,
                               const CString& detail, const CString& tagData, const u8* raw, u16 rawLength) {
    // Entries that arrive without a log view are not kept for later.
    if (g_pLogView)
        g_pLogView->AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                             rawLength);
}

void QtShellServices::AddMiscInfo(u32 unused, const CString& text) {
    if (g_pLogView) g_pLogView->AddMiscInfo(unused, text);
}

void QtShellServices::AddDeviceMiscInfo(const CString& deviceKindName, const CString& port,
                                        const CString& nodeLabel, const CString& text) {
    if (g_pLogView) g_pLogView->AddDeviceMiscInfo(deviceKindName, port, nodeLabel, text);
}

// Each goes to the property view once the device network window has made one.
void QtShellServices::RefreshPages(CNode* node) {
    if (g_pPropView) g_pPropView->RefreshPages(node);
}
void QtShellServices::UpdateStatusText(CNode* node, BOOL countMessage) {
    if (g_pPropView) g_pPropView->UpdateStatusText(node, countMessage);
}
void QtShellServices::RebuildTree() {
    if (g_pPropView) g_pPropView->RebuildTree();
}
void QtShellServices::UpdateNodeItemText(CNode* node) {
    if (g_pPropView) g_pPropView->UpdateNodeItemText(node);
}
void QtShellServices::UpdateNodeItemImage(CNode* node) {
    if (g_pPropView) g_pPropView->UpdateNodeItemImage(node);
}

// Without a property view only the model part of the removal applies: the connection is closed and
// the slot freed, so that a failed connection never keeps its slot.
void QtShellServices::RemoveDevice(CDevice* device) {
    // The view does the whole removal, model part included, so the steps below must not run as
    // well.
    if (g_pPropView) {
        g_pPropView->RemoveDevice(device);
        return;
    }
    if (!device) return;
    // Closed before the slot is marked free, so a slot reading as free is not still being
    // disconnected.
    device->m_connection.Disconnect();
    device->m_nKind = kDeviceKindFree;
    // Clears the kind of each node record too, so that the old device's nodes do not pass for
    // nodes of the slot's next device.
    for (CNode& node : device->m_aNodes)
        node.m_nKind = kNodeKindAbsent;
}

void QtShellServices::PumpOneMessage() {
    m_app.PumpOneMessage();
}

CString QtShellServices::GetGatewayErrorText(u8 code) {
    return m_app.GetGatewayErrorText(code);
}

// The toggle is tested here as well: whoever asks, nothing sounds while "Sound" is off.
void QtShellServices::PlaySound(SoundId sound) {
    if (!m_app.m_bSoundOn) return;
    // A sound may have no player; it is then skipped silently.
    if (CWavePlayer* player = m_app.Sounds().Player(sound)) player->Play(0);
}

bool QtShellServices::IsDemoWindowOpen() {
    return m_app.m_demoWindow.IsOpen();
}

void QtShellServices::AppendDemoText(const CString& text) {
    m_app.m_demoWindow.AppendText(text);
}

void QtShellServices::OpenPleaseWait(const CString& message) {
    m_app.m_pleaseWait.Open(message);
}

void QtShellServices::ClosePleaseWait() {
    m_app.m_pleaseWait.Close();
}

// A running modal dialog comes first, because a box parented to a window behind it could end up
// covered. The main frame serves when no window of the program is active.
QWidget* QtShellServices::DialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return m_app.MainFrame();
}

// The masked bits of type choose the buttons, and an unknown set falls back to a lone OK. The icon
// bits count only for that OK box; the other two have fixed icons.
int QtShellServices::MessageBox(const CString& text, MessageBoxType type) {
    QMessageBox box(DialogParent());
    box.setObjectName(QStringLiteral("messageBox"));
    box.setWindowTitle(TakeBoxCaption());
    box.setText(Latin1(text));
    switch (type & kMessageBoxButtons) {
    case MB_OKCANCEL:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        // Escape and closing the box count as Cancel, so they return IDCANCEL.
        box.setEscapeButton(QMessageBox::Cancel);
        FitMessageBoxToTitle(box);
        return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
    case MB_YESNO:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // No escape button is named here; Qt takes the only button with the No role, so Escape
        // answers IDNO.
        FitMessageBoxToTitle(box);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    case MB_OK:
    default:
        if (type & MB_ICONSTOP)
            box.setIcon(QMessageBox::Critical);
        else if (type & MB_ICONINFORMATION)
            box.setIcon(QMessageBox::Information);
        else
            box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        FitMessageBoxToTitle(box);
        box.exec();
        return IDOK;
    }
}

int QtShellServices::MessageBoxWithCaption(const CString& text, MessageBoxType type, const CString& caption) {
    // MessageBox takes no caption, so it is left in this member for TakeBoxCaption to pick up. An
    // empty caption gives the program's title.
    m_strBoxCaption = caption;
    return MessageBox(text, type);
}

QString QtShellServices::TakeBoxCaption() {
    // Taken before the box runs, so that a box opened while it shows has the program's name.
    const QString caption =
        m_strBoxCaption.IsEmpty() ? QString::fromLatin1(kMessageBoxTitle) : Latin1(m_strBoxCaption);
    // Emptied so that the caption serves one box only and the next plain MessageBox shows the
    // program's title.
    m_strBoxCaption.Empty();
    return caption;
}

int QtShellServices::RunTagPresenceDetectDlg() {
    return g_tagPresenceDetectRunner ? g_tagPresenceDetectRunner(DialogParent()) : IDCANCEL;
}

TagPresenceDetectRunner SetTagPresenceDetectRunner(TagPresenceDetectRunner runner) {
    TagPresenceDetectRunner previous = g_tagPresenceDetectRunner;
    g_tagPresenceDetectRunner = runner;
    return previous;
}

// path carries the proposed name in and the chosen one out. It is written only after a choice, so
// on false the caller still has its old value.
bool QtShellServices::RunFileDialog(bool save, const CString& filter, const CString& defaultExtension,
                                    CString& path) {
    QFileDialog dialog(DialogParent());
    dialog.setObjectName(save ? QStringLiteral("saveFileDialog") : QStringLiteral("openFileDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog takes only a file that exists; a save dialog asks before it overwrites one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setNameFilter(QtFileFilter(filter));
    QString suffix = Latin1(defaultExtension);
    // Leading dots are dropped: ".BIN" becomes "BIN".
    while (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // A proposed name with wildcards ("*.BIN") only repeats the filter: nothing to preselect.
    const bool wildcard = path.Find('*') >= 0 || path.Find('?') >= 0;
    if (!path.IsEmpty() && !wildcard) {
        const QFileInfo proposed(PathToQt(path));
        // A bare "DATA.BIN" has the path "." and leaves the dialog's starting folder alone;
        // "out/DATA.BIN" opens it in that folder with DATA.BIN selected.
        if (proposed.path() != QStringLiteral(".")) dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
    path = PathFromQt(chosen.first());
    return true;
}

bool QtShellServices::GetOpenFileName(const CString& filter, const CString& defaultExtension, CString& path) {
    return RunFileDialog(false, filter, defaultExtension, path);
}

bool QtShellServices::GetSaveFileName(const CString& filter, const CString& defaultExtension, CString& path) {
    return RunFileDialog(true, filter, defaultExtension, path);
}

CString QtShellServices::GetProfileString(const CString& name, const CString& defaultValue) {
    // The leading :: is essential here and in WriteProfileString: without it the name would find
    // the member itself, which would call itself without end.
    return ::GetProfileString(name, defaultValue);
}

void QtShellServices::WriteProfileString(const CString& name, const CString& value) {
    ::WriteProfileString(name, value);
}
