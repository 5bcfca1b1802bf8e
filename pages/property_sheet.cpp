#include "pages/property_sheet.h"

CMyPropertySheet::CMyPropertySheet(QWidget* parent) : CPropertySheetBase(parent) {
    // Under the sheet from the start, so that a theme change reaches every page, and hidden until
    // they become tabs: a child never hidden by hand is shown with its parent, and the pages would
    // lie over the tab bar and take its clicks.
    for (int id = 0; id < kPageCount; ++id) {
        CPropertyPage* page = Page(static_cast<PageId>(id));
        page->setParent(this);
        page->hide();
    }
    AddPage(PageId::Blank1);
}

CMyPropertySheet::~CMyPropertySheet() {
    // The pages go before the tab widget they would otherwise still be tabs of.
    RemoveAllPages();
}

CPropertyPage* CMyPropertySheet::Page(PageId id) {
    switch (id) {
    case PageId::SerialGatewayHubInfo: return &m_serialGatewayHubInfoPage;
    case PageId::GatewayHubInfo: return &m_gatewayHubInfoPage;
    case PageId::GatewayHubControl: return &m_gatewayHubControlPage;
    case PageId::DevicenetGatewayHubInfo: return &m_devicenetGatewayHubInfoPage;
    case PageId::ProfibusGatewayInfo: return &m_profibusGatewayInfoPage;
    case PageId::HubIO: return &m_hubIOPage;
    case PageId::TagPresence: return &m_tagPresencePage;
    case PageId::EthernetController: return &m_ethernetControllerPage;
    case PageId::QuadrelController: return &m_quadrelControllerPage;
    case PageId::DeviceNetController: return &m_deviceNetControllerPage;
    case PageId::SerialController: return &m_serialControllerPage;
    case PageId::EthernetControllerEng: return &m_ethernetControllerPageEng;
    case PageId::QuadrelControllerEng: return &m_quadrelControllerPageEng;
    case PageId::DeviceNetControllerEng: return &m_deviceNetControllerPageEng;
    case PageId::SerialControllerEng: return &m_serialControllerPageEng;
    case PageId::ControllerRFID: return &m_controllerRFIDPage;
    case PageId::ControllerMacro2: return &m_controllerMacroPage2;
    case PageId::ControllerTrigger2: return &m_controllerTriggerPage2;
    case PageId::ControllerMultitagRFID: return &m_controllerMultitagRFIDPage;
    case PageId::RegisterTuning: return &m_registerTuningPage;
    case PageId::LoadKey: return &m_loadKeyPage;
    case PageId::ProfibusController: return &m_profibusControllerPage;
    case PageId::ProfibusControllerEng: return &m_profibusControllerPageEng;
    case PageId::FieldbusLegacy: return &m_fieldbusLegacyPage;
    case PageId::Fieldbus: return &m_fieldbusPage;
    case PageId::ControllerIO: return &m_controllerIOPage;
    case PageId::Blank1: return &m_blankPage1;
    case PageId::ExtendedCR: return &m_extendedCRPage;
    case PageId::UHFSpecific: return &m_uhfSpecificPage;
    case PageId::UHFSpecificEng: return &m_uhfSpecificPageEng;
    case PageId::UHFMultitagRFID: return &m_uhfMultitagRFIDPage;
    }
    return nullptr;
}

CPropertySheetBase* CreateMyPropertySheet(QWidget* parent) {
    return new CMyPropertySheet(parent);
}

namespace {

// The shell reaches the sheet only through its factory; linking this library installs it.
const bool kFactoryInstalled = (SetPropertySheetFactory(CreateMyPropertySheet), true);

} // namespace
