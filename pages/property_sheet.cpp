/*
 * Makes the pages of the property sheet on demand and registers the sheet with the shell. Page()
 * looks up a table of owned pointers by PageId; an empty slot is filled by NewPage(), and later
 * calls get the same object back, so what a page holds in its members lasts from one showing to
 * the next. A page is owned by the table and is a Qt child as well, which makes the order of
 * destruction matter.
 */
#include "pages/property_sheet.h"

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

namespace {

// Gives a new page without a parent; Page() stores it and puts it under the sheet. The switch has
// no default label, so a compiler with enumeration warnings on can report a PageId that has no
// case.
std::unique_ptr<CPropertyPage> NewPage(PageId id) {
    switch (id) {
    case PageId::SerialGatewayHubInfo: return std::make_unique<CSerialGatewayHubInfoPage>();
    case PageId::GatewayHubInfo: return std::make_unique<GatewayHubInfoPage>();
    case PageId::GatewayHubControl: return std::make_unique<GatewayHubControlPage>();
    case PageId::DevicenetGatewayHubInfo: return std::make_unique<CDevicenetGatewayHubInfoPage>();
    case PageId::ProfibusGatewayInfo: return std::make_unique<CProfibusGatewayInfoPage>();
    case PageId::HubIO: return std::make_unique<CHubIOPage>();
    case PageId::TagPresence: return std::make_unique<CTagPresencePage>();
    case PageId::EthernetController: return std::make_unique<CEthernetControllerPage>();
    case PageId::QuadrelController: return std::make_unique<CQuadrelControllerPage>();
    case PageId::DeviceNetController: return std::make_unique<CDeviceNetControllerPage>();
    case PageId::SerialController: return std::make_unique<CSerialControllerPage>();
    case PageId::EthernetControllerEng: return std::make_unique<CEthernetControllerPageEng>();
    case PageId::QuadrelControllerEng: return std::make_unique<CQuadrelControllerPageEng>();
    case PageId::DeviceNetControllerEng: return std::make_unique<CDeviceNetControllerPageEng>();
    case PageId::SerialControllerEng: return std::make_unique<CSerialControllerPageEng>();
    case PageId::ControllerRFID: return std::make_unique<CControllerRFIDPage>();
    case PageId::ControllerMacro2: return std::make_unique<CControllerMacroPage2>();
    case PageId::ControllerTrigger2: return std::make_unique<CControllerTriggerPage2>();
    case PageId::ControllerMultitagRFID: return std::make_unique<CControllerMultitagRFIDPage>();
    case PageId::RegisterTuning: return std::make_unique<CRegisterTuningPage>();
    case PageId::LoadKey: return std::make_unique<CLoadKeyPage>();
    case PageId::ProfibusController: return std::make_unique<CProfibusControllerPage>();
    case PageId::ProfibusControllerEng: return std::make_unique<CProfibusControllerPageEng>();
    case PageId::FieldbusLegacy: return std::make_unique<CFieldbusLegacyPage>();
    case PageId::Fieldbus: return std::make_unique<CFieldbusPage>();
    case PageId::ControllerIO: return std::make_unique<CControllerIOPage>();
    case PageId::Blank1: return std::make_unique<CBlankPage1>();
    case PageId::ExtendedCR: return std::make_unique<CExtendedCRPage>();
    case PageId::UHFSpecific: return std::make_unique<CUHFSpecificPage>();
    case PageId::UHFSpecificEng: return std::make_unique<CUHFSpecificPageEng>();
    case PageId::UHFMultitagRFID: return std::make_unique<CUHFMultitagRFIDPage>();
    }
    // Page() uses the result without a null test, so an id it accepts needs a case above.
    return nullptr;
}

} // namespace

// By the time this body runs m_pages exists and a virtual call to Page() reaches this class's
// override; neither holds yet in the base constructor.
CMyPropertySheet::CMyPropertySheet(QWidget* parent) : CPropertySheetBase(parent) {
    AddPage(PageId::Blank1);
}

// m_pages deletes the page objects after this body, and the base class is destroyed last. A page
// deleted that way leaves its Qt parent's child list, so the parent does not delete it a second
// time.
CMyPropertySheet::~CMyPropertySheet() {
    // The pages go before the tab widget they would otherwise still be tabs of.
    RemoveAllPages();
}

// The sheet keeps ownership: callers must not delete the page. Null means an id outside 0 to
// kPageCount - 1.
CPropertyPage* CMyPropertySheet::Page(PageId id) {
    const int index = static_cast<int>(id);
    if (index < 0 || index >= kPageCount) return nullptr;
    // A reference to the slot, so that the assignment below fills the table itself: of two calls
    // with PageId::LoadKey the first builds the page and the second finds it here.
    std::unique_ptr<CPropertyPage>& page = m_pages[index];
    if (!page) {
        page = NewPage(id);
        // Under the sheet, so that a theme change reaches it, and hidden until it becomes a tab: a
        // child never hidden by hand is shown with its parent, and would lie over the tab bar and
        // take its clicks.
        page->setParent(this);
        page->hide();
    }
    return page.get();
}

// Lets the shell make a sheet while it knows only the base class.
CPropertySheetBase* CreateMyPropertySheet(QWidget* parent) {
    return new CMyPropertySheet(parent);
}

namespace {

// The shell reaches the sheet only through its factory; linking this library installs it.
const bool kFactoryInstalled = (SetPropertySheetFactory(CreateMyPropertySheet), true);

} // namespace
