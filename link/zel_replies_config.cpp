#include "link/zel_protocol.h"

#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <algorithm>

namespace {

// Gateways and hubs report the macro's length as sent; a controller's is recomputed from its body.
bool KeepsReportedMacroLength(const CDevice* device) {
    return device && device->m_nKind >= 13 && device->m_nKind <= 19;
}

} // namespace

bool CZelProtocol::HandleConfigurationReply(ZelReply& reply) {
    CNode& node = reply.node;
    const char* name = reply.commandName.GetString();

    switch (reply.opcode) {
    case 0x35: // Reset Controller
        m_strLogMessage = "Controller Resetting...";
        LogResponse(reply);
        return true;

    case 0x36: // Set Controller Configuration
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        Shell().ClosePleaseWait();
        return true;

    case 0x37: // Get Controller Configuration
        // A COM port that echoes the command back delivers it without data.
        if (!reply.data.Has(kControllerConfigWireSize)) {
            LogDetail(reply, "Invalid controller config received - port may be echoing commands");
            reply.endCall = true;
            return true;
        }
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        ParseControllerConfiguration(reply.packet);
        return true;

    case 0x38: // Get Controller Info
        if (!reply.data.Has(kControllerInfoMinSize)) {
            LogDetail(reply, "Invalid controller info received - port may be echoing commands");
            reply.endCall = true;
            return true;
        }
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        ParseControllerInfo(reply.packet);
        return true;

    case 0x56: // Set Trigger
        if (node.m_nTriggerInProgress != 0)
            m_strLogMessage.Format("%s (Trigger=%d) Complete", name, node.m_nTriggerInProgress);
        else
            m_strLogMessage.Format("%s (Disable All Triggers) Complete", name);
        LogResponse(reply);
        Shell().ClosePleaseWait();
        return true;

    case 0x57: // Get Trigger
        m_strLogMessage.Format("%s (Trigger=%d) Complete", name, node.m_nTriggerInProgress);
        LogResponse(reply);
        ParseTrigger(reply.packet);
        return true;

    case 0x70: // Set Macro
        if (node.m_nMacroInProgress != 0)
            m_strLogMessage.Format("%s (Macro=%d) Complete", name, node.m_nMacroInProgress);
        else
            m_strLogMessage.Format("%s (Delete All Macros) Complete", name);
        LogResponse(reply);
        Shell().ClosePleaseWait();
        return true;

    case 0x71: { // Get Macro
        const u8 macro = node.m_nMacroInProgress;
        m_strLogMessage.Format("%s (Macro=%d) Complete", name, macro);
        LogResponse(reply);
        if (!IsMacroNumber(macro)) {
            LogDetail(reply, "Macro reply without a macro request in progress");
            return true;
        }
        // The reply is the whole macro: the body is cleared past it, so that no tail of an earlier,
        // longer macro survives into the recomputed length.
        reply.data.CopyTo(0, node.m_aMacroBody[macro], kMacroBodySize);
        node.m_aMacroLength[macro] = u8(std::min<u32>(reply.data.Count(), 255));
        if (!KeepsReportedMacroLength(reply.device)) node.m_aMacroLength[macro] = node.GetMacroLength(macro);
        node.UpdateMacroSizeText(macro);
        return true;
    }

    case 0x72: // Execute Macro
        m_strLogMessage.Format("%s (Macro=%d) Complete", name, node.m_nMacroInProgress);
        LogResponse(reply);
        return true;

    default: return false;
    }
}
