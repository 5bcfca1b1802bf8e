#include "link/offline_placeholders.h"

#include "link/controller_records.h"

namespace {
// Kept apart from the text below: the shown version is not formatted from these bytes.
constexpr u8 kPlaceholderVersion[4] = {1, 0, 0x58, 0};
constexpr const char* kPlaceholderVersionText = "X.X.X.X";

void SetPlaceholderVersion(CNode& record) {
    for (int i = 0; i < 4; ++i)
        record.m_config.m_aVersion[i] = kPlaceholderVersion[i];
    record.m_strSoftwareVersion = kPlaceholderVersionText;
}
} // namespace

void FillPlaceholderConfiguration(CNode& record) {
    ControllerConfigBlock& config = record.m_config;
    config.m_dwCrStart = 0;
    config.m_dwCrLength = 10;
    config.m_nCrDelay = 1;
    config.m_nAfi = 0;
    config.m_dwProtocol = 0;
    config.m_nTagType = 1;
    config.m_nAcMode = 0;
    config.m_nOptions1 = 0;
    config.m_nOptions2 = 0;
    SetPlaceholderVersion(record);
}

void FillPlaceholderIdentity(CNode& record) {
    SetPlaceholderVersion(record);
    record.m_strFirmwareCrc = "1234";
    record.m_strLoaderVersion = kPlaceholderVersionText;
    record.m_strEthernetModule.Empty();
    record.m_strMfrId = "12345678";
}

std::array<CString, 3> PlaceholderInfoLines(const CNode& record) {
    return {FormatText("# Device Type: %s", record.m_strShortKindName.GetString()),
            "# S/W Version: " + record.m_strSoftwareVersion,
            "# Loader Version: " + record.m_strLoaderVersion};
}
