// Replies of one controller's settings, macros and triggers: its information (which ends the
// identification a controller list started), its triggers and macro names, and the
// acknowledgements of the commands that change them. Those that a page sends behind its
// "Please Wait..." window close it.

#include "netproto/ruv_protocol.h"

#include "link/controller_records.h"
#include "link/data_text.h"
#include "link/node.h"
#include "link/shell_services.h"

namespace {

// Where the Get Macro Name reply carries its macro number: the header's month byte.
constexpr u32 kStampMacroNumber = 0;

} // namespace

bool CRuvProtocol::HandleControllerSettingsReply(RuvReply& reply) {
    CNode& node = reply.node;
    const char* name = reply.commandName.GetString();
    const u8 address = reply.nodeAddress;

    auto logComplete = [&] {
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
    };
    auto logWithTrigger = [&] {
        m_strLogMessage.Format("%s (Trigger=%d) Complete", name, node.m_nTriggerInProgress);
        LogResponse(reply);
    };
    auto logWithMacro = [&] {
        m_strLogMessage.Format("%s (Macro=%d) Complete", name, node.m_nMacroInProgress);
        LogResponse(reply);
    };

    switch (reply.opcode) {
    case 0x38: // Get Controller Info; the parser reports a short reply itself
        logComplete();
        ParseControllerInfo(reply.packet);
        // The parser's box may have dispatched further replies; the record shows what they left.
        if (node.m_bIdentifying) {
            // Cleared before the send: a second reply while the UHF configuration is awaited only
            // parses, so one identification asks once.
            node.m_bIdentifying = 0;
            if (node.m_config.m_nControllerType == kControllerTypeUhf) {
                GetUhfConfiguration(address);
                // The send cleared the node's reply flags, which the wait of the Get Controller Info
                // command (up the stack) still watches: this reply answered it.
                node.m_bResponse = 1;
                node.m_nLastOpcode = reply.opcode;
            }
        }
        return true;

    case 0x39: // Get Triggers
        logComplete();
        ParseTriggers(reply.packet);
        return true;

    case 0x3A: // Get Trigger: stored under the number in the reply's header
        logWithTrigger();
        ParseTrigger(reply.packet);
        return true;

    case 0x3D: { // Get Macro Name, stored under the number in the reply's header
        const CString macroName = FormatCharacters(reply.data);
        m_strLogMessage.Format("%s (Macro=%d) Complete (Name = \"%s\")", name, node.m_nMacroInProgress,
                               macroName.GetString());
        LogResponse(reply);
        const u8 macro = reply.packet.m_aTimestamp[kStampMacroNumber];
        if (!IsMacroNumber(macro)) {
            LogDetail(address, FormatText("Invalid macro number %d in Get Macro Name reply", macro));
            return true;
        }
        node.m_aMacroName[macro] = macroName;
        return true;
    }

    case 0x40: // Set Controller Name: the page stored the new name before it sent the command
        logComplete();
        Shell().UpdateNodeItemText(&node);
        return true;

    case 0x43: // Set Controller Configuration
    case 0x56: // Delete All Macros
    case 0x58: // Disable All Triggers
        logComplete();
        Shell().ClosePleaseWait();
        return true;

    case 0x46: // Set Macro
    case 0x55: // Delete Macro
        logWithMacro();
        Shell().ClosePleaseWait();
        return true;

    case 0x49: // Set Trigger
    case 0x57: // Disable Trigger
        logWithTrigger();
        Shell().ClosePleaseWait();
        return true;

    case 0x4D: // Set Macro Name
        logWithMacro();
        return true;

    case 0x54: // Reset Controller
        m_strLogMessage = "Node Resetting...";
        LogResponse(reply);
        return true;

    case 0x4E: // Set Controller Time
    case 0x53: // Initialize Controller
    case 0x59: // Reset RC632
        logComplete();
        return true;

    default: return false;
    }
}
