#pragma once

#include <QWidget>

class CLogView;
class CPropView;
class CQuillmarkApp;
class QSplitter;

// The document of the device network window. It holds no data: all state lives in the application
// object and its device slots.
class CNetworkDoc {};

// The device network window: the property view over the I/O log, in a splitter the user can drag.
// It sets the process-wide view pointers before either view gets its first update, and the user
// cannot close it: it ends with the process.
class CNetworkFrame : public QWidget {
    Q_OBJECT
public:
    // The I/O log that already exists becomes the lower pane, so the program keeps one log view and
    // the rows it holds.
    CNetworkFrame(CQuillmarkApp& app, CLogView& logView, QWidget* parent = nullptr);
    ~CNetworkFrame() override;

    CPropView* PropView() const { return m_pPropView; }
    CLogView* LogView() const { return m_pLogView; }
    QSplitter* Splitter() const { return m_pSplitter; }
    CNetworkDoc* GetDocument() { return &m_document; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CNetworkDoc m_document;
    QSplitter* m_pSplitter = nullptr;
    CPropView* m_pPropView = nullptr;
    CLogView* m_pLogView = nullptr;
};
