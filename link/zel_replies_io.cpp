#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/direct_replies.h"
#include "link/node.h"
#include "link/reply_records.h"
#include "link/shell_services.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kHubIoLines = 4;

constexpr u8 kDevicenetMaxMacId = 63;
constexpr u32 kDevicenetBauds[] = {125000, 250000, 500000};

// Get Profinet Info: fixed fields up to the gateway address, then texts of 32 bytes; the network
// type and MAC address follow only in the long form.
constexpr u32 kProfinetIpAddress = 6;
constexpr u32 kProfinetSubnetMask = 10;
constexpr u32 kProfinetGateway = 14;
constexpr u32 kProfinetStationName = 18;
constexpr u32 kProfinetNetworkType = 50;
constexpr u32 kProfinetMacAddress = 82;
constexpr u32 kProfinetTextSize = 32;
constexpr u32 kProfinetShortFormMax = 38;
constexpr u32 kProfinetLongFormSize = kProfinetMacAddress + 6;

constexpr u32 kBluetoothMacSize = 6;

// A text field of fixed size on the wire, ending at its first zero byte or at the end of the reply.
CString FixedText(const PacketData& data, u32 first, u32 size) {
    char text[kProfinetTextSize] = {};
    const u32 real = data.CopyTo(first, reinterpret_cast<u8*>(text), std::min(size, kProfinetTextSize));
    return CString(text, strnlen(text, real));
}

} // namespace

bool ApplyDirectIoReply(TagReply& reply, const DirectReplyForm& form) {
    CNode& node = reply.node;
    CDeviceConnection* connection = reply.connection;
    const PacketData& d = reply.data;
    const char* name = reply.commandName.GetString();

    // A reply without the bytes its handler shows is reported in place of its Response entry; the
    // node keeps what it held, and the frame still ends the wait.
    auto tooShort = [&](const char* what, u32 need) {
        if (d.Has(need)) return false;
        reply.LogDetail(
            FormatText("Invalid %s reply received (%d bytes, needs %d)", what, int(d.Count()), int(need)));
        return true;
    };

    switch (reply.opcode) {
    case 0x10: // Set Controller Outputs, also the carrier of the UHF power
        reply.message = OutputsAcknowledgement(reply.commandName);
        reply.LogResponse();
        return true;

    case 0x11:   // Get Controller Inputs
    case 0x12: { // Get Controller Outputs
        if (tooShort(name, 1)) return true;
        u16& field = reply.opcode == 0x11 ? node.m_nInputs : node.m_nOutputs;
        field = d[0];
        reply.message.Format("%s Complete (Data=%02X)", name, unsigned(field));
        reply.LogResponse();
        return true;
    }

    case 0x20: // Set Registers: the register page reads the image again
        App().m_bRegisterImageReceived = 1;
        reply.message.Format("%s Complete", name);
        reply.LogResponse();
        return true;

    case 0x21: // Get Registers
        if (tooShort(name, kRegisterWindowSize)) return true;
        node.StoreRegisterWindow(d);
        App().m_bRegisterImageReceived = 1;
        reply.message.Format("%s Complete", name);
        reply.LogResponse();
        return true;

    case 0x55: { // Input/output message of a hub: the states of the lines in the mask
        if (tooShort("Hub I/O Message", std::max(form.hubIoMaskByte, form.hubIoLevelsByte) + 1)) return true;
        const u8 mask = d[form.hubIoMaskByte];
        const u8 levels = d[form.hubIoLevelsByte];
        reply.message = "Hub I/O Message Received";
        for (int i = 0; i < kHubIoLines; ++i) {
            if (mask & (1 << i))
                reply.message.AppendFormat(levels & (1 << i) ? " %c(ON)" : " %c(OFF)", 'A' + i);
        }
        reply.LogResponse();
        return true;
    }

    case 0x5B: { // Get Devicenet Info
        if (tooShort(name, 2)) return true;
        node.m_nDevicenetMacId = d[0];
        node.m_nDevicenetBaud = d[1];
        const CString macId = node.m_nDevicenetMacId <= kDevicenetMaxMacId
                                  ? FormatText("%d", node.m_nDevicenetMacId)
                                  : "Default";
        const CString baud = u32(node.m_nDevicenetBaud) < std::size(kDevicenetBauds)
                                 ? FormatText("%u", unsigned(kDevicenetBauds[node.m_nDevicenetBaud]))
                                 : "Default";
        reply.message.Format("%s Complete (Baud:%s, MACID:%s)", name, baud.GetString(), macId.GetString());
        reply.LogResponse();
        return true;
    }

    case 0x5D: // Get Profibus Info
        if (tooShort(name, 3)) return true;
        node.m_nProfibusAddress = d[0];
        node.m_wProfibusInputSize = d[1];
        node.m_wProfibusOutputSize = d[2];
        reply.message.Format("%s Complete (ID:%d, Input Size:%d, Output Size:%d)", name, d[0], d[1], d[2]);
        reply.LogResponse();
        return true;

    case 0x6E: { // Get Profinet Info
        if (tooShort(name, kProfinetStationName)) return true;
        node.m_wProfibusInputSize = d.Word(0);
        node.m_wProfibusOutputSize = d.Word(2);
        node.m_nModuleSize = d[4];
        node.m_nIpAddressing = d[5];
        if (connection) {
            d.CopyTo(kProfinetIpAddress, connection->m_aIpAddress, sizeof connection->m_aIpAddress);
            d.CopyTo(kProfinetSubnetMask, connection->m_aSubnetMask, sizeof connection->m_aSubnetMask);
            d.CopyTo(kProfinetGateway, connection->m_aGateway, sizeof connection->m_aGateway);
        }
        // The short form carries a shorter station name; it ends where the reply ends.
        node.m_strStationName = FixedText(d, kProfinetStationName, kProfinetTextSize);
        const u32 c = d.Count();
        if (c >= kProfinetLongFormSize) {
            node.m_strNetworkType = FixedText(d, kProfinetNetworkType, kProfinetTextSize);
            const u32 m = kProfinetMacAddress;
            node.m_strMacAddress = FormatText("%02X:%02X:%02X:%02X:%02X:%02X", d[m], d[m + 1], d[m + 2],
                                              d[m + 3], d[m + 4], d[m + 5]);
        }
        reply.message.Format("%s Complete (Input Size:%d, Output Size:%d)", name, node.m_wProfibusInputSize,
                             node.m_wProfibusOutputSize);
        reply.LogResponse();
        if (c > kProfinetShortFormMax && c < kProfinetLongFormSize) {
            // Neither form: the network type and MAC address would come from bytes never sent.
            reply.LogDetail(
                FormatText("Incomplete Profinet network type and MAC address (%d bytes, needs %d)", int(c),
                           int(kProfinetLongFormSize)));
        }
        return true;
    }

    case 0x74: // Get Bluetooth MAC Address
        if (tooShort(name, kBluetoothMacSize)) return true;
        d.CopyTo(0, node.m_aBluetoothMac, kBluetoothMacSize);
        reply.message.Format("%s Complete (MACID:%02X:%02X:%02X:%02X:%02X:%02X)", name,
                             node.m_aBluetoothMac[0], node.m_aBluetoothMac[1], node.m_aBluetoothMac[2],
                             node.m_aBluetoothMac[3], node.m_aBluetoothMac[4], node.m_aBluetoothMac[5]);
        reply.LogResponse();
        return true;

    case 0x51: // Set Controller Time
    case 0x59: // Reset RC6362
    case 0x5A: // Set Devicenet Info
    case 0x5C: // Set Profibus Info
    case 0x5F: // Reset Tag Counter
    case 0x6F: // Set Profinet Info
    case 0x73: // Set Bluetooth MAC Address
    case 0x75: // Create Bluetooth MAC Tag
    case 0x76: // Set Bluetooth Configuration
    case 0x77: // Power Off
        reply.message.Format("%s Complete", name);
        reply.LogResponse();
        return true;

    default: return false;
    }
}

bool CZelProtocol::HandleIoReply(ZelReply& reply) {
    ZelTagReply ioReply(*this, reply);
    return ApplyDirectIoReply(ioReply, kDirectReplyForm);
}
