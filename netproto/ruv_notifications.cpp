// Notifications that gateways and hubs send on their own about their subnet nodes and themselves:
// a node's health, tags arriving and leaving, hub inputs and outputs changing. A node that reports
// healthy after being inactive is set up and read again.

#include "netproto/ruv_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "link/reply_records.h"
#include "link/shell_services.h"

#include <optional>

namespace {

enum NotificationCode : u8 {
    NOTIFY_HEALTHY = 1,
    NOTIFY_HAS_PROBLEM = 2,
    NOTIFY_STOPPED_RESPONDING = 3,
    NOTIFY_INACTIVE = 4,
    NOTIFY_MISSED_POLL = 5,
    NOTIFY_CONFIGURATION_FAILED = 7,
    NOTIFY_TAG_PRESENT = 8,
    NOTIFY_TAG_NOT_PRESENT = 9,
    NOTIFY_INPUT_SET = 10,
    NOTIFY_INPUT_CLEARED = 11,
    NOTIFY_OUTPUT_SET = 12,
    NOTIFY_OUTPUT_CLEARED = 13,
};

// The address at which a controller that runs only its software loader answers.
constexpr u8 kLoaderNodeAddress = 31;
// The tag-presence and hub I/O words hold nodes and lines 1 to 16, bit n - 1 for number n.
constexpr u8 kWordBits = 16;

constexpr u8 kStatusUnchanged = 0xFF;

bool InWord(u8 number) {
    return number >= 1 && number <= kWordBits;
}

void ChangeBit(u16& word, u8 number, bool set) {
    const u16 bit = u16(1u << (number - 1));
    word = set ? u16(word | bit) : u16(word & ~bit);
}

// A record of a gateway's subnet, which a healthy node may become again; never the gateway's own
// record nor an industrial Ethernet controller's.
bool IsSubnetRecord(const CNode& node, u8 address) {
    return address >= 1 && address < kGatewayNodeAddress &&
           (node.m_nKind == kNodeKindBehindGateway || node.m_nKind == kNodeKindAbsent);
}

} // namespace

bool CRuvProtocol::IsRereading(u8 node) const {
    return node < 32 && (m_nRereadingNodes & (1u << node)) != 0;
}

void CRuvProtocol::HandleNotification(RuvReply& reply) {
    const u8 n = reply.nodeAddress;
    const u8 code = reply.opcode;
    if (n == 0 || n > kGatewayNodeAddress) {
        LogDetail(n, FormatText("Notification %d for node %d ignored: no such node", code, n));
        return;
    }

    CNode& node = reply.node;
    node.m_bResponse = 1;
    node.m_bNotification = 1;
    ++node.m_nNotificationCount;
    node.m_nLastNotificationCode = code;
    node.m_timeLastNotification = reply.dequeueTime;
    const u8 oldStatus = node.m_nStatus;

    // Inputs and outputs are numbered from 1 (A) in the first data byte.
    const u8 line = reply.data[0];
    u8 status = kStatusUnchanged;
    std::optional<SoundId> sound;
    bool badLine = false;
    auto lineChange = [&](const char* format, u16& word, bool set) {
        m_strLogMessage.Format(format, char(0x40 + line), n);
        if (InWord(line))
            ChangeBit(word, line, set);
        else
            badLine = true;
    };
    auto tagPresence = [&](const char* format, bool present) {
        m_strLogMessage.Format(format, n);
        // Kept in the gateway's or hub's own record, which the tag-presence pages read.
        if (InWord(n)) ChangeBit(Record(kGatewayNodeAddress).m_wTagPresence, n, present);
    };

    switch (code) {
    case NOTIFY_HEALTHY:
        m_strLogMessage.Format("Node %d is Healthy", n);
        sound = SoundId::Wave242;
        break;
    case NOTIFY_HAS_PROBLEM:
        m_strLogMessage.Format("Node %d Has Problem", n);
        status = NODE_HAS_PROBLEM;
        sound = SoundId::Wave244;
        break;
    case NOTIFY_STOPPED_RESPONDING:
        m_strLogMessage = "Node Stopped Responding";
        status = NODE_STOPPED_RESPONDING;
        sound = SoundId::Wave244;
        break;
    case NOTIFY_INACTIVE:
        m_strLogMessage.Format("Node %d Inactive", n);
        status = NODE_INACTIVE;
        sound = SoundId::Wave244;
        break;
    case NOTIFY_MISSED_POLL: m_strLogMessage.Format("Node %d Missed Poll", n); break;
    case NOTIFY_CONFIGURATION_FAILED:
        m_strLogMessage.Format("Node %d Configuration Failed", n);
        status = NODE_INACTIVE;
        sound = SoundId::Wave244;
        break;
    case NOTIFY_TAG_PRESENT:
        tagPresence("Tag Present at Node %d", true);
        sound = SoundId::TagRead;
        break;
    case NOTIFY_TAG_NOT_PRESENT:
        tagPresence("Tag Not Present at Node %d", false);
        sound = SoundId::Wave247;
        break;
    case NOTIFY_INPUT_SET: lineChange("Input %c Set at Node %d", node.m_wHubInputs, true); break;
    case NOTIFY_INPUT_CLEARED: lineChange("Input %c Cleared at Node %d", node.m_wHubInputs, false); break;
    case NOTIFY_OUTPUT_SET: lineChange("Output %c Set at Node %d", node.m_wHubOutputs, true); break;
    case NOTIFY_OUTPUT_CLEARED: lineChange("Output %c Cleared at Node %d", node.m_wHubOutputs, false); break;
    default: m_strLogMessage.Format("Unidentified Notification Message from Node %d", n); break;
    }
    node.m_strLastNotification = m_strLogMessage;
    if (status != kStatusUnchanged) node.m_nStatus = status;
    LogReplyEntry(LOG_NOTIFICATION, reply);
    if (sound) PlayEventSound(*sound);
    if (badLine)
        LogDetail(reply, FormatText("Invalid input or output number %d in notification: no line changed", line));

    if (code == NOTIFY_HEALTHY) ApplyHealthyNode(reply, oldStatus);

    // The nested dispatches of a re-read may have changed the record: the tree follows what they
    // left, against the status from before this notification.
    Shell().RefreshPages(&node);
    if (n < kGatewayNodeAddress) {
        // A node of status 0 is not in the tree, so it joins or leaves it.
        if (oldStatus == NODE_INACTIVE || node.m_nStatus == NODE_INACTIVE)
            Shell().RebuildTree();
        else
            Shell().UpdateNodeItemImage(&node);
    }
}

void CRuvProtocol::ApplyHealthyNode(RuvReply& reply, u8 oldStatus) {
    const u8 n = reply.nodeAddress;
    CNode& node = reply.node;
    const bool connected = m_pConnection && m_pConnection->m_bConnected;
    const bool comesBack = connected && oldStatus == NODE_INACTIVE && IsSubnetRecord(node, n);
    // A re-read of this node still running further up the stack has the node in hand: a repeated
    // notification neither sets it up afresh nor reads it a second time.
    const bool rereading = IsRereading(n);

    if (comesBack && !rereading)
        node.Init(reply.device, n, kNodeKindBehindGateway, node.m_strKindName, node.m_strShortKindName,
                  node.m_strLabel, LINK_SUBNET, PROTOCOL_NETWORK);
    Shell().ClosePleaseWait();
    node.m_nStatus = NODE_HEALTHY;

    const bool loader = n == kLoaderNodeAddress;
    if (loader) node.m_strName = "(Update Now!)";
    if (!loader && !comesBack) return;
    if (rereading) {
        LogDetail(n, FormatText("Node %d is being read already: no second read", n));
        return;
    }

    m_nRereadingNodes |= 1u << n;
    if (loader) {
        GetControllerInfo(n);
    } else {
        GetControllerName(n);
        GetControllerConfiguration(n);
        GetControllerInfo(n);
        GetTriggers(n);
        GetMacroList(n);
    }
    m_nRereadingNodes &= ~(1u << n);
}
