#pragma once

#include "platform/cstring.h"
#include "shell/page_base.h"

class CLedIndicator;

// The enabled-notification lines of the gateway pages, from a notification-enable mask.
CString TagPresenceNotificationText(u16 mask);
CString HubInputNotificationText(u16 mask);
CString HubOutputNotificationText(u16 mask);

// Tag presence at the subnet nodes 1 to 16 of a gateway, as its notifications report it.
class CTagPresencePage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CTagPresencePage(QWidget* parent = nullptr);

    void RefreshFromNode() override;

    CString m_strNotifications;

private:
    static constexpr int kNodes = 16;
    CLedIndicator* m_pPresence[kNodes] = {};
};
