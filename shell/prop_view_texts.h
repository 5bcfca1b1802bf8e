#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <optional>

class CDevice;
class CNode;

// One row of the device tree: its label and its image (kTreeImage...).
struct TreeRow {
    CString label;
    int image = 0;
};

// The root of a used slot, "OFFLINE " included; nothing for a kind that has no root (the slot is
// then to be freed).
std::optional<TreeRow> DeviceRootRow(const CDevice& device);

// How a subnet or controller node record appears under its root.
struct NodeRowChoice {
    enum Kind { Listed, NotListed, DropAsAbsent } kind = NotListed;
    TreeRow row;
};
NodeRowChoice NodeChildRow(const CNode& node, bool deviceConnected);

// Text of a node's row as the network engine renews it: empty for kinds without a row form.
CString NodeItemText(const CNode& node);
// Image of a node's row for its status, or nothing when the status leaves the image as it is.
std::optional<int> NodeItemImageForStatus(u8 status);

// The header band's text for the current device and node, "OFFLINE " and the trailing blanks
// included.
CString HeaderText(const CDevice& device, const CNode& node);
