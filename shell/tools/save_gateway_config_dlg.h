#pragma once

#include "shell/tools/gateway_config_image.h"

// "Save Gateway/Hub Configuration": reads the configuration memory of the current gateway or hub
// block by block and writes it to a .GCFG file, which appears only once every block has arrived.
class CSaveGatewayConfigDlg : public CGatewayConfigDlgBase {
    Q_OBJECT
public:
    explicit CSaveGatewayConfigDlg(QWidget* parent = nullptr);

    void OnSaveConfig();
    void OnCancel() override;
};
