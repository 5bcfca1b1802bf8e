#pragma once

#include "link/node.h"
#include "shell/page_base.h"

// The registers of the controller's RC632 reader chip, as two-digit hexadecimal fields: read at
// every activation, only the changed ones written back, defaults restored, values saved.
class CRegisterTuningPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CRegisterTuningPage(QWidget* parent = nullptr);

    static constexpr int kShownRegisters = 22;
    struct Register {
        u8 address;
        const char* name;
    };
    // In increasing address order: the order in which they are written.
    static const Register kRegisters[kShownRegisters];

    void OnSetActive() override;
    void RefreshFromNode() override;

    void OnReadRegisters();
    void OnWriteRegisters();
    void OnRestoreDefaults();
    void OnSaveRegisters();

    bool IsChanged(u8 address) const { return address < kRegisterImageSize && m_bChanged[address]; }

    CString m_strTagType;
    CString m_strRegister[kShownRegisters];

private:
    void ClearChanged();
    // The field's text rewritten as "%02X" of its value, when it holds one.
    void Normalise(int index);

    bool m_bChanged[kRegisterImageSize] = {};
    bool m_bBusy = false; // a command handler of the page is running
};
