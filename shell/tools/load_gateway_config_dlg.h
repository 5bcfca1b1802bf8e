#pragma once

#include "shell/tools/gateway_config_image.h"

// "Load Gateway/Hub Configuration": checks a .GCFG file whole, sends it to the current gateway or
// hub block by block and has it take the configuration over.
class CLoadGatewayConfigDlg : public CGatewayConfigDlgBase {
    Q_OBJECT
public:
    explicit CLoadGatewayConfigDlg(QWidget* parent = nullptr);

    void OnLoadConfig();
    void OnCancel() override;
};
