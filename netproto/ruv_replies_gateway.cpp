// Replies to the commands that a gateway or hub answers about itself: software version, name, dip
// switches, notification settings, error log, clock, hub I/O, baud rates and fieldbus settings. The
// answers go to the record of the reply's node, normally 32.

#include "netproto/ruv_protocol.h"

#include "link/controller_records.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <iterator>

namespace {

constexpr u8 kNodeKindProfibusGateway = 16;
constexpr u8 kProfibusDefaultAddress = 64;
constexpr u8 kMaxDevicenetMacId = 63;
constexpr u32 kDevicenetBaudRates[] = {125000, 250000, 500000};
constexpr u32 kErrorCountSize = 2;
constexpr u32 kHistoryClearedSize = 0;
constexpr u32 kClockSize = 7;
constexpr u32 kProfibusInfoSize = 3;

// Where the Get/Clear Error Info reply carries its error in the header's time-stamp bytes.
enum ErrorStampByte : u8 {
    kStampCode = 0,
    kStampNode = 1,
    kStampHour = 2,
    kStampMinute = 3,
    kStampSecond = 4
};

void ResetGatewayError(CNode& node) {
    node.m_strGatewayErrorTime = FormatText("%d:%02d:%02d", 0, 0, 0);
    node.m_strGatewayErrorText = "No Error";
    node.m_nGatewayErrorCode = 0;
    node.m_nGatewayErrorNode = 0;
    node.m_strGatewayErrorCodeText = Shell().GetGatewayErrorText(0);
}

} // namespace

bool CRuvProtocol::HandleGatewayInfoReply(RuvReply& reply) {
    CNode& node = reply.node;
    const PacketData& d = reply.data;
    const char* name = reply.commandName.GetString();

    // A reply without the bytes its handler shows is reported in place of its Response entry; the
    // node keeps what it held, and the frame still ends the wait.
    auto tooShort = [&](u32 need) {
        if (d.Has(need)) return false;
        LogDetail(reply, FormatText("Invalid %s reply received (%d bytes, needs %d)", name, int(d.Count()),
                                    int(need)));
        return true;
    };

    switch (reply.opcode) {
    case 0x10: { // Get Software Version
        if (d.Count() == 0) {
            // A port that echoes the command back delivers it without data: that is not the answer
            // the waiting command expects.
            LogDetail(reply, "Invalid Software Version info received - port may be echoing commands");
            node.m_bResponse = 0;
            reply.endCall = true;
            return true;
        }
        const CString version = FormatCharacters(d);
        m_strLogMessage.Format("%s Complete (Version=\"%s\")", name, version.GetString());
        LogResponse(reply);
        node.m_strSoftwareVersion = version;
        return true;
    }

    case 0x11: { // Get Name
        const CString gatewayName = FormatCharacters(d);
        m_strLogMessage.Format("%s Complete (Name=\"%s\")", name, gatewayName.GetString());
        LogResponse(reply);
        if (reply.device) reply.device->m_strName = gatewayName;
        node.m_strName = gatewayName;
        return true;
    }

    case 0x12: // Get Dipswitch Settings
        if (tooShort(1)) return true;
        node.m_nSwitches = d[0];
        m_strLogMessage.Format("%s Complete (Mask=%02X)", name, node.m_nSwitches);
        LogResponse(reply);
        return true;

    case 0x14: // Get Notifications Settings
        if (tooShort(2)) return true;
        node.m_wNotificationMask = d.Word(0);
        m_strLogMessage.Format("%s Complete (Mask=%02X)", name, node.m_wNotificationMask);
        LogResponse(reply);
        return true;

    case 0x15: { // Get/Clear Error Info: the data count tells the three answers apart
        if (d.Count() == kErrorCountSize) {
            m_strLogMessage.Format("%d Loggable Errors Occured", int(d.Word(0)));
            ResetGatewayError(node);
        } else if (d.Count() == kHistoryClearedSize) {
            m_strLogMessage = "Error History Cleared";
            ResetGatewayError(node);
        } else {
            const u8* stamp = reply.packet.m_aTimestamp;
            const CString errorText = FormatCharacters(d);
            m_strLogMessage = "Get Last Error Complete : ";
            node.m_strGatewayErrorTime =
                FormatText("%d:%02d:%02d", stamp[kStampHour], stamp[kStampMinute], stamp[kStampSecond]);
            node.m_strGatewayErrorText = errorText;
            node.m_nGatewayErrorCode = stamp[kStampCode];
            node.m_nGatewayErrorNode = stamp[kStampNode];
            node.m_strGatewayErrorCodeText = Shell().GetGatewayErrorText(node.m_nGatewayErrorCode);
            m_strLogMessage += FormatText("Text=\"%s\", ErrCode=0x%02X, ErrNode=%d, Time=%s",
                                          errorText.GetString(), node.m_nGatewayErrorCode,
                                          node.m_nGatewayErrorNode, node.m_strGatewayErrorTime.GetString());
        }
        LogResponse(reply);
        return true;
    }

    case 0x16: { // Get Time: year (big-endian), month, day, hour, minute, second
        if (tooShort(kClockSize)) return true;
        const CString text =
            FormatText("%02d/%02d/%04d %02d:%02d:%02d", d[2], d[3], int(d.Word(0)), d[4], d[5], d[6]);
        m_strLogMessage.Format("%s Complete (%s)", name, text.GetString());
        node.m_strGatewayTime = text;
        LogResponse(reply);
        return true;
    }

    case 0x17: // answered without an entry of its own
        return true;

    case 0x18: { // Get Profibus Info: only a Profibus gateway has the settings
        CString idText;
        if (node.m_nKind == kNodeKindProfibusGateway) {
            if (tooShort(kProfibusInfoSize)) return true;
            node.m_nProfibusAddress = d[0];
            node.m_wProfibusInputSize = d[1];
            node.m_wProfibusOutputSize = d[2];
            idText = node.m_nProfibusAddress == kProfibusDefaultAddress
                         ? CString("Default")
                         : FormatText("%d", node.m_nProfibusAddress);
        }
        m_strLogMessage.Format("%s Complete (ID=%s, Input Size %d, Output Size %d)", name, idText.GetString(),
                               node.m_wProfibusInputSize, node.m_wProfibusOutputSize);
        LogResponse(reply);
        return true;
    }

    case 0x1A: // Get Hub Inputs
        if (tooShort(2)) return true;
        node.m_wHubInputs = d.Word(0);
        m_strLogMessage.Format("%s Complete (Mask=%02X)", name, node.m_wHubInputs);
        LogResponse(reply);
        return true;

    case 0x1B: // Get Hub Outputs
        if (tooShort(2)) return true;
        node.m_wHubOutputs = d.Word(0);
        m_strLogMessage.Format("%s Complete (Mask=%02X)", name, node.m_wHubOutputs);
        LogResponse(reply);
        return true;

    case 0x1C: // Get Subnet Baud Rate
        if (tooShort(1)) return true;
        node.m_nSubnetSpeed = d[0];
        // An index beyond the table is shown as the code the gateway sent.
        if (node.m_nSubnetSpeed < std::size(kBaudRates))
            m_strLogMessage.Format("%s Complete (Baud:%ld)", name, long(kBaudRates[node.m_nSubnetSpeed]));
        else
            m_strLogMessage.Format("%s Complete (Baud Code=%d)", name, node.m_nSubnetSpeed);
        LogResponse(reply);
        return true;

    case 0x1E: // Get Serial Baud Rate
        if (tooShort(1)) return true;
        node.m_nSerialBaud = d[0];
        if (node.m_nSerialBaud < std::size(kBaudRates))
            m_strLogMessage.Format("%s Complete (Baud=%d)", name, int(kBaudRates[node.m_nSerialBaud]));
        else
            m_strLogMessage.Format("%s Complete (Baud Index=%d)", name, node.m_nSerialBaud);
        LogResponse(reply);
        return true;

    case 0x1F: { // Get Devicenet Info: baud index, then MAC ID
        if (tooShort(2)) return true;
        node.m_nDevicenetBaud = d[0];
        node.m_nDevicenetMacId = d[1];
        const CString idText = node.m_nDevicenetMacId <= kMaxDevicenetMacId
                                   ? FormatText("%d", node.m_nDevicenetMacId)
                                   : CString("Default");
        const CString baudText = node.m_nDevicenetBaud < std::size(kDevicenetBaudRates)
                                     ? FormatText("%d", int(kDevicenetBaudRates[node.m_nDevicenetBaud]))
                                     : CString("Default");
        m_strLogMessage.Format("%s Complete (Baud=%s, ID=%s)", name, baudText.GetString(),
                               idText.GetString());
        LogResponse(reply);
        return true;
    }

    case 0x21: // Set Name: the tree shows the new name
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        Shell().RebuildTree();
        return true;

    case 0x24: // Set Notifications Settings
    case 0x26: // Set Time
    case 0x28: // Set Profibus Info
    case 0x2A: // Set Hub Outputs
    case 0x2C: // Set Subnet Baud Rate
    case 0x2E: // Set Serial Baud Rate
    case 0x2F: // Set Devicenet Info
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        return true;

    default: return false;
    }
}
