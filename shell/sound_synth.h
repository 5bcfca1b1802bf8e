#pragma once

#include "platform/types.h"

#include <QByteArray>
#include <QString>

#include <array>

// The program's WAVE ids. The tag-read choices of the Options menu are Beep 1, Beep 2, Beep 3 and
// Click 1, the error choices Error Beep 1 and Error Beep 2; kWaveNone stands for "None".
inline constexpr int kWaveNone = 0;
inline constexpr int kWaveBeep1 = 1;
inline constexpr int kWaveBeep2 = 263;
inline constexpr int kWaveBeep3 = 276;
inline constexpr int kWaveClick1 = 262;
inline constexpr int kWaveErrorBeep1 = 298;
inline constexpr int kWaveErrorBeep2 = 299;

// The event sounds and the choice sounds, in the order of the application's player arrays.
inline constexpr std::array<int, 7> kEventWaveIds = {242, 243, 244, 245, 246, 247, 249};
inline constexpr std::array<int, 6> kChoiceWaveIds = {kWaveBeep1,  kWaveBeep2,      kWaveBeep3,
                                                      kWaveClick1, kWaveErrorBeep1, kWaveErrorBeep2};

// Every sound is 16-bit PCM mono at one rate, behind the canonical 44-byte RIFF header.
inline constexpr u32 kWaveSampleRate = 22050;
inline constexpr u16 kWaveBitsPerSample = 16;
inline constexpr int kWaveHeaderSize = 44;

// The complete WAV file of one WAVE id; empty for an id the program has no sound for.
QByteArray SynthesiseWave(int waveId);

// Writes the sound of waveId into directory as "wave<id>.wav"; the file's path, or empty when the
// id is unknown or the file cannot be written whole.
QString WriteWaveFile(int waveId, const QString& directory);
