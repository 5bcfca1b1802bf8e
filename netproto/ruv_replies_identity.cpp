// Replies of one controller about itself: idle and single-step acknowledgements, software download
// acknowledgements, macro execution, and the name, status, configuration and macros that fill the
// node records of a gateway's subnet or of an industrial Ethernet controller.

#include "netproto/ruv_protocol.h"

#include "link/app_state.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <algorithm>

namespace {

constexpr u32 kStatusSize = 1;
constexpr u32 kMacroListSize = kMacroSlots;
constexpr u32 kMaxMacroLength = 255; // a macro's length travels and is kept as one byte

// Where the Get Macro reply carries its macro number: the header's month byte.
constexpr u32 kStampMacroNumber = 0;

// Gateways and hubs report the macro's length as sent; a controller's is recomputed from its body.
bool KeepsReportedMacroLength(const CDevice* device) {
    return device && device->m_nKind >= 13 && device->m_nKind <= 19;
}

void AcknowledgeDownload(CNode& node) {
    node.m_bDownloadBeginAck = 0;
    node.m_bDownloadBlockAck = 1;
}

} // namespace

bool CRuvProtocol::HandleControllerIdentityReply(RuvReply& reply) {
    CNode& node = reply.node;
    const PacketData& d = reply.data;
    const char* name = reply.commandName.GetString();

    // A reply without the bytes its handler needs is reported in place of its Response entry; the
    // node keeps what it held, and the frame still ends the wait.
    auto tooShort = [&](u32 need) {
        if (d.Has(need)) return false;
        LogDetail(reply, FormatText("Invalid %s reply received (%d bytes, needs %d)", name, int(d.Count()),
                                    int(need)));
        return true;
    };
    auto logComplete = [&] {
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
    };

    switch (reply.opcode) {
    case 0x00: // Command Idle
    case 0x01: // Tag Write Timestamp
    case 0x02: // Tag Lock Blocks
        logComplete();
        return true;

    case 0x09: // Download Software: one entry per block would flood the log
        if (App().m_bSlowDownload) logComplete();
        AcknowledgeDownload(node);
        return true;

    case 0x0A: // Finalize Download: the next healthy notification reads the controller again
        logComplete();
        node.m_nStatus = NODE_INACTIVE;
        AcknowledgeDownload(node);
        return true;

    case 0x0C: // Execute Macro
        m_strLogMessage.Format("%s (Macro=%d) Complete", name, node.m_nMacroInProgress);
        LogResponse(reply);
        return true;

    case 0x30: { // Get Controller Name
        const CString controllerName = FormatCharacters(d);
        m_strLogMessage.Format("%s Complete (Name=\"%s\")", name, controllerName.GetString());
        LogResponse(reply);
        node.m_strName = controllerName;
        Shell().UpdateNodeItemText(&node);
        return true;
    }

    case 0x31: // Get Controller Status
        if (tooShort(kStatusSize)) return true;
        node.m_nStatus = d[0];
        m_strLogMessage.Format("%s Complete (Status=\"%s\")", name,
                               NodeStatusText(node.m_nStatus).GetString());
        LogResponse(reply);
        return true;

    case 0x33: // Get Controller Configuration; the parser reports a short block itself
        logComplete();
        ParseControllerConfiguration(reply.packet);
        return true;

    case 0x35: { // Get Macro List: the lengths of macros 1 to 8
        if (tooShort(kMacroListSize)) return true;
        logComplete();
        // Kept here, not read back from the node: the Get Macro Name waits dispatch further
        // replies, which may change the node's lengths before the loop ends.
        u8 lengths[kMacroSlots + 1] = {};
        for (u8 macro = 1; macro <= kMacroSlots; ++macro) {
            lengths[macro] = d[macro - 1];
            node.m_aMacroLength[macro] = lengths[macro];
            node.UpdateMacroSizeText(macro);
        }
        for (u8 macro = 1; macro <= kMacroSlots; ++macro) {
            if (lengths[macro] != 0) {
                node.m_nMacroInProgress = macro;
                GetMacroName(reply.nodeAddress, macro);
            } else {
                node.m_aMacroName[macro].Empty();
            }
        }
        return true;
    }

    case 0x36: { // Get Macro
        m_strLogMessage.Format("%s (Macro=%d) Complete", name, node.m_nMacroInProgress);
        LogResponse(reply);
        const u8 macro = reply.packet.m_aTimestamp[kStampMacroNumber];
        if (!IsMacroNumber(macro)) {
            LogDetail(reply, FormatText("Invalid macro number %d in Get Macro reply", macro));
            return true;
        }
        // The reply is the whole macro: the body is cleared past it, so that no tail of an earlier,
        // longer macro survives into the recomputed length.
        d.CopyTo(0, node.m_aMacroBody[macro], kMacroBodySize);
        node.m_aMacroLength[macro] = u8(std::min(d.Count(), kMaxMacroLength));
        if (!KeepsReportedMacroLength(reply.device)) node.m_aMacroLength[macro] = node.GetMacroLength(macro);
        node.UpdateMacroSizeText(macro);
        return true;
    }

    default: return false;
    }
}
