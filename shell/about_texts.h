#pragma once

// The program's identity texts, shown by the About box and the connect dialog alike.
inline constexpr const char* kApplicationNameText = "Quillmark Configuration Tool";
inline constexpr const char* kVersionText = "Version  4.5.0.0";
inline constexpr const char* kBuildDateText = "Jan 28 2016";
inline constexpr const char* kLegalNoticeText = "";
inline constexpr const char* kMakerText = "";
