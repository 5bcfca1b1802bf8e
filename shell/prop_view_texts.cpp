/*
 * Turns the kinds, connection and status held by a device and its nodes into the labels, image
 * indices and header text that the window shows. The predicates at the top sort kind numbers into
 * families, and the public functions pick a format by family. The functions read the records
 * through const references and return values; putting the result in a widget or acting on a
 * dropped node is left to the caller.
 */
#include "shell/prop_view_texts.h"

#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "shell/image_lists.h"

namespace {

// The same numbers serve device kinds and node kinds, so moving a number between families changes
// root rows, node rows and the header together.
bool IsComControllerKind(u8 kind) {
    return kind <= 5 || (kind >= 8 && kind <= 10) || (kind >= 20 && kind <= 23) || kind == 97 || kind == 98;
}
bool IsIndustrialControllerKind(u8 kind) {
    return kind == 6 || kind == 7 || kind == 11 || kind == 12;
}
bool IsComGatewayKind(u8 kind) {
    return kind == 13 || kind == 14 || kind == 16;
}
// The header treats these four kinds alike, but their root rows differ: 15 and 18 take the
// industrial images, 17 and 19 the TCP ones.
bool IsTcpGatewayOrHubKind(u8 kind) {
    return kind == 15 || (kind >= 17 && kind <= 19);
}
// Nodes whose row carries their node label in front.
bool IsNetworkNodeKind(u8 kind) {
    // Exactly the union of the industrial, COM gateway and TCP gateway or hub families; a kind
    // added to one of those belongs here too.
    return kind == 6 || kind == 7 || (kind >= 11 && kind <= 19);
}

// The pointer lives only as long as its string. A temporary such as ModelName(node) may be passed
// because it lasts until the whole FormatText call has ended.
const char* Text(const CString& text) {
    return text.GetString();
}

CString ModelName(const CNode& node) {
    return GetControllerTypeName(node.m_config.m_nControllerType);
}

int Baud(const CDevice& device) {
    return int(device.m_connection.m_dwBaud);
}

// The address is checked before it is used as an index; one outside the table gives an empty name,
// which the labels show as "".
CString OwnNodeName(const CDevice& device) {
    const u8 address = device.m_nNodeAddress;
    return address < kNodesPerDevice ? device.m_aNodes[address].m_strName : CString();
}

// Adds a fixed number of blanks and does not pad to a width: 20 characters with 75 blanks become
// 95.
CString WithBlanks(const CString& text, int blanks) {
    return text + CString(' ', blanks);
}

} // namespace

std::optional<TreeRow> DeviceRootRow(const CDevice& device) {
    const u8 kind = device.m_nKind;
    const bool connected = device.m_connection.m_bConnected != 0;
    TreeRow row;
    if (IsComControllerKind(kind)) {
        row.label = FormatText("%s at %s [%d Baud]", Text(device.m_strShortKindName), Text(device.m_strPort),
                               Baud(device));
        row.image = connected ? kTreeImageComConnected : kTreeImageComNotConnected;
    } else if (IsIndustrialControllerKind(kind) || kind == 15 || kind == 18) {
        row.label = FormatText("%s at %s \"%s\"", Text(device.m_strShortKindName), Text(device.m_strPort),
                               Text(OwnNodeName(device)));
        row.image = connected ? kTreeImageIndustrialConnected : kTreeImageIndustrialNotConnected;
    } else if (IsComGatewayKind(kind)) {
        row.label = FormatText("%s at %s [%d Baud] \"%s\"", Text(device.m_strShortKindName),
                               Text(device.m_strPort), Baud(device), Text(OwnNodeName(device)));
        row.image = connected ? kTreeImageComConnected : kTreeImageComNotConnected;
    } else if (kind == 17 || kind == 19) {
        row.label = FormatText("%s at %s \"%s\"", Text(device.m_strShortKindName), Text(device.m_strPort),
                               Text(OwnNodeName(device)));
        row.image = connected ? kTreeImageTcpConnected : kTreeImageTcpNotConnected;
    } else {
        // Kinds outside the four groups, 24 for example, leave here without a row.
        return std::nullopt;
    }
    // Added after the label is built, so each format gets the prefix; the image still follows
    // m_bConnected alone.
    if (device.m_connection.m_bOffline) row.label = "OFFLINE " + row.label;
    return row;
}

// Starts as NotListed and changes only where a case below applies. For controllers and network
// kinds the image follows the device's connection, not the node's status: kind 13 on an
// unconnected device shows kTreeImageStopped even when its status is NODE_HEALTHY.
NodeRowChoice NodeChildRow(const CNode& node, bool deviceConnected) {
    NodeRowChoice choice;
    const u8 kind = node.m_nKind;
    const int connectedImage = deviceConnected ? kTreeImageHealthy : kTreeImageStopped;
    if (IsComControllerKind(kind) || IsNetworkNodeKind(kind)) {
        choice = {NodeRowChoice::Listed, {NodeItemText(node), connectedImage}};
    } else if (kind == kNodeKindBehindGateway) {
        switch (node.m_nStatus) {
        case NODE_HEALTHY: choice = {NodeRowChoice::Listed, {NodeItemText(node), kTreeImageHealthy}}; break;
        // NodeItemImageForStatus has no image for NODE_EXPECTED_SOON, so a later image update by
        // status leaves the row as it was.
        case NODE_HAS_PROBLEM:
        case NODE_EXPECTED_SOON:
            choice = {NodeRowChoice::Listed, {NodeItemText(node), kTreeImageProblem}};
            break;
        case NODE_STOPPED_RESPONDING:
            choice = {NodeRowChoice::Listed, {NodeItemText(node), kTreeImageStopped}};
            break;
        // Only the choice's kind is set; the row keeps its empty label and image 0, so it must not
        // be shown.
        case NODE_INACTIVE: choice.kind = NodeRowChoice::DropAsAbsent; break;
        default: break; // downloading and beyond: not listed, the record kept as it is
        }
    }
    return choice;
}

// With label N3, short kind name ABC and name Pump, a COM controller reads ABC "Pump" and the
// other listed kinds N3 ABC "Pump".
CString NodeItemText(const CNode& node) {
    const u8 kind = node.m_nKind;
    if (IsComControllerKind(kind))
        return FormatText("%s \"%s\"", Text(node.m_strShortKindName), Text(node.m_strName));
    if (IsNetworkNodeKind(kind) || kind == kNodeKindBehindGateway)
        return FormatText("%s %s \"%s\"", Text(node.m_strLabel), Text(node.m_strShortKindName),
                          Text(node.m_strName));
    return CString();
}

std::optional<int> NodeItemImageForStatus(u8 status) {
    switch (status) {
    case NODE_STOPPED_RESPONDING: return kTreeImageStopped;
    case NODE_HAS_PROBLEM: return kTreeImageProblem;
    case NODE_HEALTHY: return kTreeImageHealthy;
    default: return std::nullopt;
    }
}

CString HeaderText(const CDevice& device, const CNode& node) {
    const u8 kind = device.m_nKind;
    const CDeviceConnection& link = device.m_connection;
    // Matters only for gateways and hubs; the two controller families give the same form of text
    // for any node address.
    const bool ownNode = node.m_nAddress == kGatewayNodeAddress;
    CString text;
    if (IsComControllerKind(kind)) {
        text = WithBlanks(
            FormatText("%s at Com%d (%d Baud)", Text(ModelName(node)), link.m_nComPort, Baud(device)), 75);
    } else if (IsIndustrialControllerKind(kind)) {
        text = WithBlanks(FormatText("%s at %s", Text(ModelName(node)), Text(link.m_strHost)), 75);
    } else if (IsComGatewayKind(kind)) {
        text = ownNode
                   ? WithBlanks(FormatText("%s at Com%d (%d Baud), Node 32", Text(device.m_strShortKindName),
                                           link.m_nComPort, Baud(device)),
                                71)
                   : WithBlanks(FormatText("%s at Com%d (%d Baud), %s at Node %d",
                                           Text(device.m_strShortKindName), link.m_nComPort, Baud(device),
                                           Text(ModelName(node)), node.m_nAddress),
                                57);
    } else if (IsTcpGatewayOrHubKind(kind)) {
        // With kind name G, host H, model M and address 5, another node's text is "G at H, M at
        // Node 5" and 57 blanks.
        text = ownNode ? WithBlanks(FormatText("%s at %s, Node 32", Text(device.m_strShortKindName),
                                               Text(link.m_strHost)),
                                    73)
                       : WithBlanks(FormatText("%s at %s, %s at Node %d", Text(device.m_strShortKindName),
                                               Text(link.m_strHost), Text(ModelName(node)), node.m_nAddress),
                                    57);
    }
    if (link.m_bOffline) text = "OFFLINE " + text;
    return text;
}
