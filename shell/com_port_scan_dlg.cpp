#include "shell/com_port_scan_dlg.h"
#include "shell/latin1.h"

#include <QLabel>
#include <QVBoxLayout>

CComPortScanDlg::CComPortScanDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("comPortScanDlg");
    setWindowTitle("Com Port Scan");
    setModal(false);
    m_text = new QLabel(this);
    m_text->setObjectName("scanText");
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
}

void CComPortScanDlg::UpdateData(BOOL bSaveAndValidate) {
    if (bSaveAndValidate)
        m_strText = CString(m_text->text().toLatin1().toStdString());
    else
        m_text->setText(Latin1(m_strText));
}

// Both the close button and Escape end here; the scan stops after the attempt in progress.
void CComPortScanDlg::reject() {
    QDialog::reject();
    m_bStop = 1;
}
