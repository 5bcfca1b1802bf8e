#pragma once

#include "shell/page_base.h"

class CLedIndicator;

// The controller's input A and outputs A and B as LEDs: read on request, each output set or cleared.
class CControllerIOPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerIOPage(QWidget* parent = nullptr);

    void RefreshFromNode() override;

    void OnGetInputs();
    void OnGetOutputs();
    // Output A (mask 1) or B (mask 2) set to on or off.
    void SetOutput(u16 mask, bool on);

private:
    CLedIndicator* m_pInputA = nullptr;
    CLedIndicator* m_pOutputA = nullptr;
    CLedIndicator* m_pOutputB = nullptr;
};
