/*
 * Works out which property pages a node gets and in what tab order. PageSetFor first adds the
 * pages that the node's kind opens with, then, for controller kinds, the pages that depend on the
 * controller type, user level and switches. The result depends on the query alone, so the view can
 * build its sheet from it and later ask again to refresh the same pages.
 */
#include "shell/page_sets.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/node.h"

namespace {

// The gap from 13 to 19 holds the kinds that AddFirstPages gives gateway and hub pages; they get
// no controller pages. A controller kind added to the switch below must be added here too, or its
// set ends after the first page.
bool IsControllerKind(u8 kind) {
    return kind <= 12 || (kind >= 20 && kind <= 23) || kind == 97 || kind == 98 || kind == 99;
}

bool HasControllerIoPage(u8 kind) {
    return kind == 3 || kind == 7 || kind == 10 || kind == 12;
}

// The configuration or information pages that open a node's set.
void AddFirstPages(u8 kind, bool maintenance, std::vector<PageId>& pages) {
    // Kinds that push a page directly instead of using this helper show the same page at both user
    // levels.
    const auto byLevel = [&](PageId plain, PageId eng) { pages.push_back(maintenance ? eng : plain); };
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 8:
    case 20:
    case 21:
    case 23: byLevel(PageId::SerialController, PageId::SerialControllerEng); break;
    case 9:
    case 10: pages.push_back(PageId::SerialController); break;
    case 4:
    case 22: byLevel(PageId::ProfibusController, PageId::ProfibusControllerEng); break;
    case 98: pages.push_back(PageId::ProfibusController); break;
    case 5: byLevel(PageId::DeviceNetController, PageId::DeviceNetControllerEng); break;
    case 97: pages.push_back(PageId::DeviceNetController); break;
    case 6:
    case 7: byLevel(PageId::EthernetController, PageId::EthernetControllerEng); break;
    case 11:
    case 12: pages.push_back(PageId::EthernetController); break;
    case 99: byLevel(PageId::QuadrelController, PageId::QuadrelControllerEng); break;
    case 13:
        pages.insert(pages.end(),
                     {PageId::SerialGatewayHubInfo, PageId::GatewayHubControl, PageId::TagPresence});
        break;
    case 14:
        pages.insert(pages.end(),
                     {PageId::DevicenetGatewayHubInfo, PageId::GatewayHubControl, PageId::TagPresence});
        break;
    case 15:
    case 17:
        pages.insert(pages.end(), {PageId::GatewayHubInfo, PageId::GatewayHubControl, PageId::TagPresence});
        break;
    case 16:
        pages.insert(pages.end(),
                     {PageId::ProfibusGatewayInfo, PageId::GatewayHubControl, PageId::TagPresence});
        break;
    case 18:
    case 19:
        pages.insert(pages.end(), {PageId::GatewayHubInfo, PageId::GatewayHubControl, PageId::HubIO});
        break;
    // A kind such as 50 matches nothing here and is no controller kind either, so its set stays
    // empty.
    default: break;
    }
}

// The push order is the tab order. For kind 3 at maintenance level with type 2, when that is not
// the UHF type and both switches are off, this adds ControllerRFID, ControllerMacro2,
// ControllerTrigger2, ControllerIO, RegisterTuning and ControllerMultitagRFID.
void AddControllerPages(const PageSetQuery& query, std::vector<PageId>& pages) {
    const bool uhf = query.controllerType == kControllerTypeUhf;
    if (uhf) pages.push_back(query.maintenance ? PageId::UHFSpecificEng : PageId::UHFSpecific);
    if (query.nodeKind == 8) pages.push_back(PageId::Fieldbus);
    if (query.nodeKind == 23) pages.push_back(PageId::FieldbusLegacy);
    if (!uhf) pages.push_back(PageId::ControllerRFID);
    pages.push_back(PageId::ControllerMacro2);
    pages.push_back(PageId::ControllerTrigger2);
    if (HasControllerIoPage(query.nodeKind)) pages.push_back(PageId::ControllerIO);
    // The loadKey and crx switches count only inside this block, so they change nothing at the
    // plain user level or for a UHF controller.
    if (query.maintenance && !uhf) {
        pages.push_back(PageId::RegisterTuning);
        // Types 0, 1 and 9 go without the multitag page.
        if (query.controllerType >= 2 && query.controllerType != 9)
            pages.push_back(PageId::ControllerMultitagRFID);
        if (query.loadKey) pages.push_back(PageId::LoadKey);
        if (query.crx) pages.push_back(PageId::ExtendedCR);
    }
    if (uhf) pages.push_back(PageId::UHFMultitagRFID);
}

} // namespace

PageSetQuery PageSetQueryFor(const CNode& node, const CAppState& app) {
    return PageSetQuery{node.m_nKind, node.m_config.m_nControllerType, app.m_bMaintenance != 0,
                        app.m_bLoadKeySwitch != 0, app.m_bCrxSwitch != 0};
}

std::vector<PageId> PageSetFor(const PageSetQuery& query) {
    std::vector<PageId> pages;
    if (query.nodeKind == kNodeKindAbsent) return pages;
    AddFirstPages(query.nodeKind, query.maintenance, pages);
    if (IsControllerKind(query.nodeKind)) AddControllerPages(query, pages);
    return pages;
}
