/*
 * Builds the status text of the current node and decides whether an update changes what the view
 * shows. CNodeStatusText::Update filters the update, counts a message if asked and calls
 * BuildStatusText, which joins location, connection state, counters, events and rate text. The
 * device's kind selects the location line, while the node's kind selects the counters and event
 * lines. The rate lives in m_rate, so it carries on when another node becomes current.
 */
#include "shell/status_text.h"

#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "platform/clock.h"

namespace {

// The four device kind tests do not overlap and together cover 0 to 23, 97 and 98, so their order
// in LocationLine does not matter.
bool IsNetworkGatewayOrHubKind(u8 kind) {
    return kind == 15 || (kind >= 17 && kind <= 19);
}
bool IsIndustrialControllerKind(u8 kind) {
    return kind == 6 || kind == 7 || kind == 11 || kind == 12;
}
bool IsSerialGatewayKind(u8 kind) {
    return kind == 13 || kind == 14 || kind == 16;
}
bool IsComControllerKind(u8 kind) {
    return kind <= 5 || (kind >= 8 && kind <= 10) || (kind >= 20 && kind <= 23) || kind == 97 || kind == 98;
}
// Applied to the node's kind, not the device's; the range joins the network and serial gateway
// kinds above.
bool IsGatewayOrHubNodeKind(u8 kind) {
    return kind >= 13 && kind <= 19;
}

CString LocationLine(const CNode& node, const CDevice& device) {
    const u8 kind = device.m_nKind;
    const CString model = GetControllerTypeName(node.m_config.m_nControllerType);
    // At the gateway's own address the line tells how the device is reached, by host or COM port;
    // other nodes behind it are told apart by node number.
    const bool gatewayItself = node.m_nAddress == kGatewayNodeAddress;
    const CDeviceConnection& link = device.m_connection;
    if (IsNetworkGatewayOrHubKind(kind)) {
        if (gatewayItself)
            return FormatText("%s at %s\n", device.m_strShortKindName.GetString(),
                              link.m_strHost.GetString());
        return FormatText("%s at Node %d\n", model.GetString(), node.m_nAddress);
    }
    if (IsIndustrialControllerKind(kind))
        return FormatText("%s at %s\n", model.GetString(), link.m_strHost.GetString());
    if (IsSerialGatewayKind(kind)) {
        if (gatewayItself)
            return FormatText("%s at Com%d\n", device.m_strShortKindName.GetString(), link.m_nComPort);
        return FormatText("%s at Node %d\n", model.GetString(), node.m_nAddress);
    }
    if (IsComControllerKind(kind)) return FormatText("%s at Com%d\n", model.GetString(), link.m_nComPort);
    // A kind outside the four groups gets no line, not even a newline.
    return CString();
}

CString EventLine(const char* caption, u32 count, const CTime& time, const CString& text) {
    // The count decides, so the time and text of an event that has not happened are never
    // formatted.
    if (count == 0) return FormatText("%s:\tNone\n", caption);
    return FormatText("%s:\t[%s]\t%s\n", caption, time.Format("%H:%M:%S").GetString(),
                      text.Left(kStatusEventTextLength).GetString());
}

} // namespace

CString BuildStatusText(const CNode& node, const CDevice& device, const CString& rateText) {
    const CString errorLine =
        EventLine("Last Error", node.m_nErrorCount, node.m_timeLastError, node.m_strLastError);
    const CString notificationLine = EventLine("Last Notification", node.m_nNotificationCount,
                                               node.m_timeLastNotification, node.m_strLastNotification);
    // In place of the blank line, so that the text keeps its height.
    CString text =
        LocationLine(node, device) + (device.m_connection.m_bConnectionLost ? kConnectionLostLine : "\n");
    if (IsGatewayOrHubNodeKind(node.m_nKind)) {
        text.AppendFormat("Errors: %u\tNotifications: %u\n", node.m_nErrorCount, node.m_nNotificationCount);
        text += errorLine + notificationLine;
    } else {
        // A node of this kind gets a notification count and line on top of its reads and writes;
        // other kinds in this branch show neither.
        const bool behindGateway = node.m_nKind == kNodeKindBehindGateway;
        if (behindGateway)
            text.AppendFormat(" Reads: %u\tWrites: %u \t Errors: %u\tNotifications: %u\n", node.m_nReadCount,
                              node.m_nWriteCount, node.m_nErrorCount, node.m_nNotificationCount);
        else
            text.AppendFormat(" Reads: %u\tWrites: %u \t Errors: %u\n", node.m_nReadCount, node.m_nWriteCount,
                              node.m_nErrorCount);
        text += EventLine("Last Read", node.m_nReadCount, node.m_timeLastRead, node.m_strLastReadData);
        text += EventLine("Last Write", node.m_nWriteCount, node.m_timeLastWrite, node.m_strLastWriteData);
        text += errorLine;
        if (behindGateway) text += notificationLine;
    }
    // A rate text, once there is one, brings its own leading newline.
    return text + rateText;
}

void CMessageRateCounter::CountMessage(std::time_t now) {
    const std::time_t elapsed = now - m_timeLastRateUpdate;
    // Also keeps the division below away from zero. With an update at second 100, four more
    // messages in that second and the next at 102, the text shows 5 / 2 = 2.5.
    if (elapsed >= 1) {
        m_strRateText =
            FormatText("\n[%0.1f messages per second]", double(m_nMessageCount) / double(elapsed));
        // The message that closes an interval is the first of the next one, hence 1 and not 0.
        m_nMessageCount = 1;
        m_timeLastRateUpdate = now;
    } else {
        ++m_nMessageCount;
    }
}

std::optional<CString> CNodeStatusText::Update(const CNode* node, BOOL countMessage,
                                               const CNode* currentNode) {
    // An empty optional leaves the view's text alone, while an empty string clears it.
    if (node != currentNode) return std::nullopt;
    if (!node) return CString();
    if (!node->m_pDevice) return std::nullopt;
    if (node->m_pDevice->m_nKind == kDeviceKindFree) return CString(); // its slot was freed
    // Reached after the checks above, so messages for a node that is not current do not enter the
    // rate.
    if (countMessage) m_rate.CountMessage(Clock().WallNow());
    return BuildStatusText(*node, *node->m_pDevice, m_rate.m_strRateText);
}
