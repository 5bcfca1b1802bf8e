#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <functional>
#include <optional>

class QWidget;

// What the connect flow takes from the connect dialog once it ended with Connect or Backdoor.
struct ConnectChoices {
    u8 m_nDeviceKind = 0;
    CString m_strDeviceTypeName;
    CString m_strHost;    // dotted decimal
    u32 m_nPort = 0;      // TCP port
    int m_nComPort = 0;   // 0 = Auto Detect, else the COM port number
    int m_nBaudIndex = 0; // 0..4 = 9600..115200, 5 = Auto Detect
    u8 m_bOffline = 0;
    u8 m_bBackdoor = 0;
};

// Shows the connect dialog modally: the choices after OK, nothing after any other ending. The
// program runs the real dialog; tests script the answers.
using ConnectDialogRunner = std::function<std::optional<ConnectChoices>(QWidget* parent)>;
std::optional<ConnectChoices> RunConnectDlg(QWidget* parent);

inline constexpr const char* kUnableToConnectText = "Unable to connect!";
// Why a scan passed over a port, written before "Unable to connect!".
inline constexpr const char* kComPortInUseFormat = "Com%d is in use by another connection";
inline constexpr const char* kOfflineModeText = "You have checked the Offline Mode box. Quillmark will "
                                                "display the tabs and options for a simulated device.";
inline constexpr const char* kAllSlotsInUseText =
    "All 16 device connections are in use. Disconnect a device before connecting a new one.";
