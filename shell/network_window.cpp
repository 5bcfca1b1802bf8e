/*
 * Stacks the property view over the I/O log, publishes both through the process-wide pointers, and
 * withdraws them on destruction.
 */
#include "shell/network_window.h"

#include "shell/log_view.h"
#include "shell/prop_view.h"
#include "shell/quillmark_app.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int kPropViewHeight = 360;
constexpr int kLogViewHeight = 500;

} // namespace

CNetworkFrame::CNetworkFrame(CQuillmarkApp& app, CLogView& logView, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("networkFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->setObjectName(QStringLiteral("networkSplitter"));
    m_pSplitter->setChildrenCollapsible(false);
    layout->addWidget(m_pSplitter);

    m_pPropView = new CPropView(app, m_pSplitter);
    m_pLogView = &logView;
    m_pSplitter->addWidget(m_pPropView);
    m_pSplitter->addWidget(m_pLogView);
    m_pSplitter->setSizes({kPropViewHeight, kLogViewHeight});

    // Both pointers and the title connection are in place before OnInitialUpdate(), so a title
    // signalled during that call already reaches this window.
    g_pPropView = m_pPropView;
    g_pLogView = m_pLogView;
    connect(m_pPropView, &CPropView::FrameTitleChanged, this, &QWidget::setWindowTitle);
    m_pPropView->OnInitialUpdate();
}

CNetworkFrame::~CNetworkFrame() {
    // A pointer is cleared only while it still names this window's view; one that has moved to
    // another view is left alone.
    if (g_pPropView == m_pPropView) g_pPropView = nullptr;
    if (g_pLogView == m_pLogView) g_pLogView = nullptr;
}

void CNetworkFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
}
