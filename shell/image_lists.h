#pragma once

#include <QIcon>
#include <QSize>

// Images of the device tree (and of the node list of the multiple controller update).
inline constexpr int kTreeImageHealthy = 0; // healthy or connected node
inline constexpr int kTreeImageProblem = 1; // node with a problem
inline constexpr int kTreeImageStopped = 2; // node stopped or not connected
inline constexpr int kTreeImageIndustrialConnected = 3;
inline constexpr int kTreeImageIndustrialNotConnected = 4;
inline constexpr int kTreeImageTcpConnected = 5; // TCP/IP gateway or hub
inline constexpr int kTreeImageTcpNotConnected = 6;
inline constexpr int kTreeImageComConnected = 7; // device on a COM port
inline constexpr int kTreeImageComNotConnected = 8;
inline constexpr int kTreeImageCount = 9;

// Images of the tag lists of the multi-tag pages.
inline constexpr int kTagImageGreen = 0;
inline constexpr int kTagImageRed = 1;
inline constexpr int kTagImageMagenta = 2;
inline constexpr int kTagImageGrey = 3;
inline constexpr int kTagImageCount = 4;

// Images of the I/O log: the index is the entry kind (LogEntryKind); 0 marks a misc-information row.
inline constexpr int kLogImageMiscInfo = 0;
inline constexpr int kLogImageCount = 7;

// Sizes the views should show the images at (setIconSize); the tree images are wide for their labels.
inline constexpr QSize kTreeImageSize{29, 12};
inline constexpr QSize kListImageSize{12, 12};
// The LEDs of the I/O, tag presence and hub I/O pages: green when on, grey when off.
inline constexpr QSize kLedImageSize{22, 8};

// Each gives an empty icon for an index outside its list, and before a QGuiApplication exists.
QIcon TreeImage(int index);
QIcon LogEntryImage(int kind);
QIcon TagListImage(int index);
QIcon LedImage(bool on);
