#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <ctime>
#include <optional>

class CDevice;
class CNode;

// The line under the location while the device's connection is lost.
inline constexpr const char* kConnectionLostLine = "Connection lost - not connected\n";

// Event texts longer than this are cut in the status text.
inline constexpr int kStatusEventTextLength = 100;

// Where the node is attached, its last read, write, error and notification and its counters,
// followed by rateText. Which lines appear depends on the device kind and the node kind.
CString BuildStatusText(const CNode& node, const CDevice& device, const CString& rateText);

// The messages-per-second figure: one for the whole process, whatever node is current.
class CMessageRateCounter {
public:
    // Counts one processed message at calendar time now (seconds). Once at least a second has
    // passed since the last update, the messages counted so far are turned into the rate text and
    // counting starts again with this message.
    void CountMessage(std::time_t now);

    u32 m_nMessageCount = 0;
    std::time_t m_timeLastRateUpdate = 0;
    CString m_strRateText;
};

// The status text under the device tree, as the property view keeps it.
class CNodeStatusText {
public:
    // The view's new status text after an update for node, or nothing when the view keeps what it
    // shows: node is not currentNode, or it has no device. A null node (so no current node) gives
    // an empty text. countMessage counts one message at the clock's calendar time.
    std::optional<CString> Update(const CNode* node, BOOL countMessage, const CNode* currentNode);

    CMessageRateCounter m_rate;
};
