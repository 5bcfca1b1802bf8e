#pragma once

// The fieldbus module settings of a Profinet controller, one implementation for both pages: the
// "Profinet" page shows the network side as the module reports it and sets the buffer sizes; the
// "Fieldbus" page sets every value.

#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/page_base.h"

class QLineEdit;

enum class FieldbusVariant : u8 { Profinet, Legacy };

inline constexpr int kMaxStationName = 32;
inline constexpr u32 kMaxFieldbusArea = 255;

class CFieldbusConfigPage : public CPropertyPage {
    Q_OBJECT
public:
    FieldbusVariant Variant() const { return m_variant; }

    void OnInitDialog() override;
    void RefreshFromNode() override;
    void OnGetConfig();
    void OnSetConfig();

    u32 m_nInputSize = 0;
    u32 m_nOutputSize = 0;
    int m_nModuleSize = -1;
    CString m_strIpAddress;
    CString m_strSubnetMask;
    CString m_strGateway;
    CString m_strStationName;
    CString m_strMacAddress;
    CString m_strNetworkType;

protected:
    CFieldbusConfigPage(FieldbusVariant variant, const char* caption, const char* objectName,
                        QWidget* parent);

private:
    void BuildProfinetControls();
    void BuildLegacyControls();
    QWidget* BuildButtons(QWidget* parent);
    void DeclareFields();
    // The address text of field, or a prompt and false; the control named keeps the focus.
    bool TakeAddress(const CString& text, const char* control, const char* what, u8 out[4]);
    bool TakeStationName();

    FieldbusVariant m_variant;
};
