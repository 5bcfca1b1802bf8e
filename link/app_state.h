#pragma once

#include "platform/types.h"

inline constexpr int kDeviceSlots = 16;
inline constexpr int kComPortTableSize = 33; // index = COM port number, 0 unused

// The application's flags and tables that the link layer reads and writes. The application object
// holds one; tests hold their own.
struct CAppState {
    u8 m_bHideRawBytes = 0;   // set once a sector key has been sent; never cleared
    u8 m_bSuppressLogRow = 0; // the log adds no list row while set (file lines still written)
    u8 m_bLoadKeySwitch = 0;
    u8 m_bCrxSwitch = 0;
    u8 m_bLoggingPaused = 0;
    u8 m_bLogDates = 0;
    u8 m_bHexDisplay = 1; // tag data as "%02X " (1) or "%c" (0)
    u8 m_bSoundOn = 0;
    u8 m_bRegisterImageReceived = 0;
    u8 m_bShowDsfid = 0;
    u8 m_bSlowDownload = 0; // Download Software frames are logged only while set
    u8 m_bUhfPowerPending = 0;
    u8 m_bMaintenance = 0;
    u8 m_bComPortPresent[kComPortTableSize] = {};
    u8 m_bComPortInUse[kComPortTableSize] = {};
    u8 m_ConfigBlock[128] = {};
    u8 m_bConfigBlockReceived = 0; // m_ConfigBlock holds the segment asked for last
};

// The installed state, or a default one when none is installed.
CAppState& App();
void SetAppState(CAppState* state);

class CDevice;
class CNode;
extern CDevice* g_pCurrentDevice;
extern CNode* g_pCurrentNode;
