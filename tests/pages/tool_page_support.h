#pragma once

// What the tests of the controller tool pages share beyond the page bench: a gateway or hub on
// the simulated gateway's loopback port, a hand on the modal dialogs the pages open, and files of
// a test's own.

#include "tests/pages/page_test_support.h"
#include "tests/support/sim_gateway.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <vector>

namespace page_test {

// The bench's device as a gateway or hub of this kind, connected to the simulated gateway through
// its start-up reads (the re-reads of the nodes it lists included); its own node is current.
inline bool ConnectGateway(PageBench& bench, SimGateway& gateway, u8 kind) {
    if (!gateway.IsOpen()) return false;
    CDevice& device = bench.Device();
    device.SetKind(kind);
    device.m_strPort = "127.0.0.1";
    g_pCurrentDevice = &device;
    g_pCurrentNode = &device.m_aNodes[device.m_nNodeAddress];
    if (device.m_connection.ConnectTcp("127.0.0.1", gateway.Port()) != 2) return false;
    if (!bench.loop->RunUntil([&] { return device.m_connection.m_bConnected == 1; }, 60.0)) return false;
    bench.loop->RunUntilSettled([&] { return gateway.ReceivedFrames().size(); });
    gateway.ClearReceivedFrames();
    bench.shell.Clear();
    return true;
}

// Makes a node of the bench's device current, as selecting its row does.
inline void Select(PageBench& bench, u8 address) {
    g_pCurrentDevice = &bench.Device();
    g_pCurrentNode = &bench.Device().m_aNodes[address];
}

// The network command frames the simulated gateway received for a destination, by opcode.
inline std::vector<std::vector<u8>> GatewayFrames(const SimGateway& gateway, u8 destination, u8 opcode) {
    std::vector<std::vector<u8>> found;
    for (const auto& frame : gateway.ReceivedFrames())
        if (frame.size() > 5 && frame[1] == destination && frame[5] == opcode) found.push_back(frame);
    return found;
}

// A user's hand on the modal dialogs that the code under test opens: from inside their own loop,
// each new one of type Dialog is given to act, once.
template <class Dialog> class ModalHand : public QObject {
public:
    explicit ModalHand(std::function<void(Dialog&)> act) : m_act(std::move(act)) {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
        m_poll.start();
    }
    int handled = 0;

private:
    void Poll() {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last) return;
        m_last = dialog;
        ++handled;
        m_act(*dialog);
        // The same object may be run again (the Edit Trigger dialog lives with its page).
        if (!dialog->isVisible()) m_last = nullptr;
    }

    std::function<void(Dialog&)> m_act;
    QTimer m_poll;
    QPointer<Dialog> m_last;
};

// A file of the test's own with these bytes; its path as the program takes paths.
inline CString WriteTestFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return CString(QFile::encodeName(path).toStdString());
}

} // namespace page_test
