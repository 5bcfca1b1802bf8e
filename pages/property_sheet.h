#pragma once

#include "pages/blank_page1.h"
#include "pages/controller_io_page.h"
#include "pages/controller_macro_page2.h"
#include "pages/controller_multitag_rfid_page.h"
#include "pages/controller_rfid_page.h"
#include "pages/controller_trigger_page2.h"
#include "pages/device_net_controller_page.h"
#include "pages/device_net_controller_page_eng.h"
#include "pages/devicenet_gateway_hub_info_page.h"
#include "pages/ethernet_controller_page.h"
#include "pages/ethernet_controller_page_eng.h"
#include "pages/extended_cr_page.h"
#include "pages/fieldbus_legacy_page.h"
#include "pages/fieldbus_page.h"
#include "pages/gateway_hub_control_page.h"
#include "pages/gateway_hub_info_page.h"
#include "pages/hub_io_page.h"
#include "pages/load_key_page.h"
#include "pages/profibus_controller_page.h"
#include "pages/profibus_controller_page_eng.h"
#include "pages/profibus_gateway_info_page.h"
#include "pages/quadrel_controller_page.h"
#include "pages/quadrel_controller_page_eng.h"
#include "pages/register_tuning_page.h"
#include "pages/serial_controller_page.h"
#include "pages/serial_controller_page_eng.h"
#include "pages/serial_gateway_hub_info_page.h"
#include "pages/tag_presence_page.h"
#include "pages/uhf_multitag_rfid_page.h"
#include "pages/uhf_specific_page.h"
#include "pages/uhf_specific_page_eng.h"
#include "shell/property_sheet_base.h"

// The program's property sheet: one object of every page class, made in this order with the sheet
// and kept until the device network window goes; the property view shows some of them as tabs.
class CMyPropertySheet : public CPropertySheetBase {
    Q_OBJECT
public:
    explicit CMyPropertySheet(QWidget* parent = nullptr);
    ~CMyPropertySheet() override;

    CPropertyPage* Page(PageId id) override;

    CSerialGatewayHubInfoPage m_serialGatewayHubInfoPage;
    GatewayHubInfoPage m_gatewayHubInfoPage;
    GatewayHubControlPage m_gatewayHubControlPage;
    CDevicenetGatewayHubInfoPage m_devicenetGatewayHubInfoPage;
    CProfibusGatewayInfoPage m_profibusGatewayInfoPage;
    CHubIOPage m_hubIOPage;
    CTagPresencePage m_tagPresencePage;
    CEthernetControllerPage m_ethernetControllerPage;
    CQuadrelControllerPage m_quadrelControllerPage;
    CDeviceNetControllerPage m_deviceNetControllerPage;
    CSerialControllerPage m_serialControllerPage;
    CEthernetControllerPageEng m_ethernetControllerPageEng;
    CQuadrelControllerPageEng m_quadrelControllerPageEng;
    CDeviceNetControllerPageEng m_deviceNetControllerPageEng;
    CSerialControllerPageEng m_serialControllerPageEng;
    CControllerRFIDPage m_controllerRFIDPage;
    CControllerMacroPage2 m_controllerMacroPage2;
    CControllerTriggerPage2 m_controllerTriggerPage2;
    CControllerMultitagRFIDPage m_controllerMultitagRFIDPage;
    CRegisterTuningPage m_registerTuningPage;
    CLoadKeyPage m_loadKeyPage;
    CProfibusControllerPage m_profibusControllerPage;
    CProfibusControllerPageEng m_profibusControllerPageEng;
    CFieldbusLegacyPage m_fieldbusLegacyPage;
    CFieldbusPage m_fieldbusPage;
    CControllerIOPage m_controllerIOPage;
    CBlankPage1 m_blankPage1;
    CExtendedCRPage m_extendedCRPage;
    CUHFSpecificPage m_uhfSpecificPage;
    CUHFSpecificPageEng m_uhfSpecificPageEng;
    CUHFMultitagRFIDPage m_uhfMultitagRFIDPage;
};

// The factory the property view makes its sheet with.
CPropertySheetBase* CreateMyPropertySheet(QWidget* parent);
