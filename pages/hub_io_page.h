#pragma once

#include "shell/page_base.h"

class CLedIndicator;

// A hub's tag presence at its nodes 1 to 4, its inputs and outputs A to D as LEDs, reading them and
// setting or clearing each output.
class CHubIOPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CHubIOPage(QWidget* parent = nullptr);

    void RefreshFromNode() override;

    void OnGetInputs();
    void OnGetOutputs();
    // Output A (mask 1) to D (mask 8) set or cleared.
    void SetOutput(u16 mask, bool on);

    CString m_strPresenceNotifications;
    CString m_strInputNotifications;
    CString m_strOutputNotifications;

private:
    static constexpr int kLines = 4;
    CLedIndicator* m_pPresence[kLines] = {};
    CLedIndicator* m_pInput[kLines] = {};
    CLedIndicator* m_pOutput[kLines] = {};
};
