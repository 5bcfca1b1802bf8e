#pragma once

// The controller configuration page, one implementation for the whole family: a controller on a
// COM port, behind a gateway or hub, with a DeviceNet, industrial Ethernet or Profibus host
// interface, each at the normal and at the maintenance level. A member is this page with the
// groups and steps its traits name.

#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/page_base.h"

class CDeviceConnection;
class CNode;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;

enum class ConfigFamily : u8 { Serial, Quadrel, DeviceNet, Ethernet, Profibus };

// What a member of the family shows and does beyond the common core.
struct ConfigPageTraits {
    ConfigFamily family = ConfigFamily::Serial;
    bool eng = false; // all sixteen option bits, AFI and AC mode, no version gating

    bool SerialBaud() const; // "Serial Baud:", the port reopened after a baud change
    bool ComButton() const;  // "Close Com" / "Open Com"
    bool DisconnectButton() const { return family == ConfigFamily::Ethernet; }
    bool NameOnController() const { return family == ConfigFamily::Quadrel; }
    bool ProtocolLists() const { return family == ConfigFamily::Serial; }
    // Controller type 11 hides the tag type row and the three ID-format boxes.
    bool UhfHidesTagType() const;
    // Controller types that may show "Conveyor Antenna" on the normal level.
    bool ConveyorType(u8 controllerType) const;
    bool ProfinetPause() const { return family == ConfigFamily::Serial; }
    bool PleaseWait() const { return family == ConfigFamily::Quadrel && !eng; }
    bool DeviceNetGroup() const { return family == ConfigFamily::DeviceNet; }
    bool ProfibusGroup() const { return family == ConfigFamily::Profibus; }
    bool SubnetIdGroup() const { return family == ConfigFamily::Quadrel; }
};

inline constexpr u8 kConfiguredAddressLoaderOnly = 31;
inline constexpr int kMaxNodeName = 64;
inline constexpr int kMaxSubnetMoveId = 16;
inline constexpr int kProfinetConfigurePauseMs = 9000;
inline constexpr int kComReopenPauseMs = 1000;

// The tag type code of an entry of the tag type list; no selection is code 0.
u8 TagTypeCodeOfIndex(int index);

void PauseWithoutDispatch(int ms);
// The Profinet controllers' pause after a configuration: the Please Wait window for 9 s, the thread
// blocked meanwhile, then the window closed.
void RunProfinetConfigurePause();
// The Controller Software Update dialog on the current node and device, run modally.
void RunSoftwareUpdateDlg(QWidget* parent);

class CControllerConfigPage : public CPropertyPage {
    Q_OBJECT
public:
    const ConfigPageTraits& Traits() const { return m_traits; }

    void OnInitDialog() override;
    void RefreshFromNode() override;

    void OnGetInfo();
    void OnGetConfig();
    void OnSetConfig();
    void OnSetName();
    void OnReset();
    void OnUpdateSoftware();
    void OnSetInternalClock();
    void OnCloseCom();
    void OnDisconnect();
    void OnSetId();
    // A click on the box of option bit n: the node's option byte follows the box; sent with the
    // next Set Config.
    void SetOption1Bit(int bit);
    void SetOption2Bit(int bit);

    // The fields, in the order of the exchange.
    u32 m_nStart = 0;
    u32 m_nLength = 0;
    u32 m_nDelay = 0;
    CString m_strName;
    CString m_strInfoText; // shown, never read back
    BOOL m_bOption1[8] = {};
    BOOL m_bOption2[8] = {};
    int m_nTagType = -1;
    int m_nBaud = 0;
    int m_nProtocol = -1;
    int m_nSpecialSw = -1;
    u32 m_nAfi = 0;
    u32 m_nAcMode = 0;
    int m_nMacId = 0;
    int m_nDevicenetBaud = 0;
    int m_nStationAddress = -1;
    u32 m_nInputSize = 0;
    u32 m_nOutputSize = 0;
    u32 m_nNewNodeId = 0;

protected:
    CControllerConfigPage(ConfigFamily family, bool eng, const char* objectName, QWidget* parent);

private:
    // The values of one Set Config, taken from the fields once, at its start.
    struct SetConfigValues;

    void BuildControls();
    QGroupBox* BuildNodeConfigGroup();
    QGroupBox* BuildFamilyGroup();
    void AddOptionBoxes(QGridLayout* grid, int row);
    void DeclareFields();
    void ShowControls(const CNode& node);
    void ShowFamilyFields(const CNode& node);
    CString InfoTextOf(const CNode& node) const;
    void ShowInfoText();
    void SendFamilySettings(CDeviceConnection& connection, CNode& node, const SetConfigValues& values);
    void FollowBaudChange(CDeviceConnection& connection, CNode& node, u8 newInterface);
    void ToggleConnection();
    void RefreshTreeAndPages();
    void SetOptionBit(bool secondByte, int bit);

    ConfigPageTraits m_traits;
    QCheckBox* m_pOption1[8] = {};
    QCheckBox* m_pOption2[8] = {};
    QPushButton* m_pComButton = nullptr;
    QWidget* m_pTagTypeLabel = nullptr;
    QComboBox* m_pTagType = nullptr;
    QWidget* m_pProtocolRow[2] = {};
    QWidget* m_pSpecialSwRow[2] = {};
};
