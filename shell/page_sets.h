#pragma once

#include "platform/types.h"

#include <vector>

class CNode;
struct CAppState;

// The property sheet's pages, in the order the sheet holds them as members.
enum class PageId : int {
    SerialGatewayHubInfo,
    GatewayHubInfo,
    GatewayHubControl,
    DevicenetGatewayHubInfo,
    ProfibusGatewayInfo,
    HubIO,
    TagPresence,
    EthernetController,
    QuadrelController,
    DeviceNetController,
    SerialController,
    EthernetControllerEng,
    QuadrelControllerEng,
    DeviceNetControllerEng,
    SerialControllerEng,
    ControllerRFID,
    ControllerMacro2,
    ControllerTrigger2,
    ControllerMultitagRFID,
    RegisterTuning,
    LoadKey,
    ProfibusController,
    ProfibusControllerEng,
    FieldbusLegacy,
    Fieldbus,
    ControllerIO,
    Blank1,
    ExtendedCR,
    UHFSpecific,
    UHFSpecificEng,
    UHFMultitagRFID,
};
inline constexpr int kPageCount = static_cast<int>(PageId::UHFMultitagRFID) + 1;

// What decides a node's pages: its kind, its controller model code, the user level and the
// "loadkey" and "crx" switches.
struct PageSetQuery {
    u8 nodeKind = 0;
    u8 controllerType = 0;
    bool maintenance = false;
    bool loadKey = false;
    bool crx = false;
};

PageSetQuery PageSetQueryFor(const CNode& node, const CAppState& app);

// The node's pages in tab order; empty for an absent node and for kinds that have no pages.
std::vector<PageId> PageSetFor(const PageSetQuery& query);
