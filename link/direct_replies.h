#pragma once

// The reply handlers of the direct protocol, applied to a node record through the adapter of the
// engine that received the reply: the direct engine applies its controller's replies, the network
// engine the replies that a controller behind a gateway returns inside a passthrough reply. Each
// returns false for an opcode that is not its own.

#include "link/multitag_replies.h"
#include "platform/types.h"

// What differs between the two uses; the direct engine's own form is the default.
struct DirectReplyForm {
    // Tag Read ID and Data replies: "Tag ID:%s" with " Read %d Bytes" or " Found", and one blank
    // between the ID and the data, in place of "Tag ID:%s (Read %d Bytes)" with the data right
    // after the ID.
    bool idAndDataApart = false;
    // Tag Inventory lists the L bytes of the tag ID rather than every data byte an entry holds.
    bool inventoryIdOnly = false;
    // Tag Left also removes the tag's entry from the multi-tag list.
    bool tagLeftRemovesEntry = false;
    // Hub I/O message: the data bytes of the line mask and of the line levels.
    u32 hubIoMaskByte = 6;
    u32 hubIoLevelsByte = 8;
    // Get IP Address stores the address and mask in the connection and warns about 0.0.0.0.
    bool storesIpAddress = true;
};

inline constexpr DirectReplyForm kDirectReplyForm{};
inline constexpr DirectReplyForm kPassthroughReplyForm{.idAndDataApart = true,
                                                       .inventoryIdOnly = true,
                                                       .tagLeftRemovesEntry = true,
                                                       .hubIoMaskByte = 1,
                                                       .hubIoLevelsByte = 3,
                                                       .storesIpAddress = false};

// Reading, writing, filling and searching tag memory, tag IDs, continuous reads, block locks and
// status, the single-tag EAS, AFI and DSFID operations.
bool ApplyDirectTagReply(TagReply& reply, const DirectReplyForm& form);
// The per-tag replies of the multi-tag commands, the single-tag replies of the multi-tag pages,
// Tag Left.
bool ApplyDirectMultitagReply(TagReply& reply, const DirectReplyForm& form);
// Inputs, outputs, registers, fieldbus, clock, Bluetooth settings, the hub I/O message.
bool ApplyDirectIoReply(TagReply& reply, const DirectReplyForm& form);
// Software download, sector keys, flash, network address, Bluetooth configuration, register image,
// the text lines a controller sends on its own.
bool ApplyDirectServiceReply(TagReply& reply, const DirectReplyForm& form);
// Opcode 0xFF: an error reply (one data byte) or the inventory statistics that end a multi-tag
// command.
bool ApplyDirectErrorReply(TagReply& reply);
