#pragma once

#include "shell/page_base.h"

#include <functional>

class QPushButton;

// Runs the gateway and hub software update dialog modally over parent.
void RunGatewayUpdateDialog(QWidget* parent);

// "Control": commands to a gateway or hub as a whole (subnet polling, reset, default configuration
// of the device or of one node, software update, subnet baud rate, inactive ID scanning).
class GatewayHubControlPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit GatewayHubControlPage(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void RefreshFromNode() override;

    void OnStartSubnet();
    void OnReset();
    void OnReinitialize();
    void OnReinitializeNode();
    void OnUpdateSoftware();
    void OnSetSubnetBaud();
    void OnStartIdScanning();
    void OnStopIdScanning();

    int m_nNodeId = 1;
    int m_nSubnetBaud = -1; // list index into the five serial rates
    // What "Update S/W" opens on every kind but the Profibus gateway.
    std::function<void(QWidget* parent)> m_runUpdateDialog = RunGatewayUpdateDialog;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Each time the page is shown or hidden: "Start Subnet" only while switch 1 (Run Mode) is off.
    void OnShowWindow();
    // The current gateway's or hub's record into the fields.
    void TakeNode();
    void RefreshTreeAndPages();

    QPushButton* m_pStartSubnet = nullptr;
};
