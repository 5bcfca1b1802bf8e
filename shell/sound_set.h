#pragma once

#include "link/shell_services.h"
#include "shell/sound_synth.h"
#include "shell/wave_player.h"

#include <QTemporaryDir>

#include <array>
#include <memory>

// The application's thirteen sound players and the two chosen in the Options menu. Without an
// audio output no player exists and nothing plays, whatever is chosen or switched on.
class CSoundSet {
public:
    // Whether the system offers an audio output; the application passes this to the constructor.
    static bool AudioOutputPresent();

    // With an audio output the players are made from synthesised WAV files. Every start chooses
    // Beep 1 as the tag-read sound and Error Beep 1 as the error sound.
    explicit CSoundSet(bool hasAudioOutput);
    ~CSoundSet();
    CSoundSet(const CSoundSet&) = delete;
    CSoundSet& operator=(const CSoundSet&) = delete;

    // The "Sound" menu item is enabled only with a sound device.
    bool HasSoundDevice() const { return m_bHasSoundDevice; }

    // The player that plays this sound: the chosen tag-read or error player, or an event player;
    // null when there is none.
    CWavePlayer* Player(SoundId sound) const;
    // Any of the thirteen players by WAVE id; null without a sound device or for another id.
    CWavePlayer* WavePlayer(int waveId) const;

    // Options > Tag Read Sound: kWaveNone, kWaveBeep1, kWaveBeep2, kWaveBeep3 or kWaveClick1.
    // Options > R/W Error Sound: kWaveNone, kWaveErrorBeep1 or kWaveErrorBeep2. Any other id is
    // refused (false) and changes nothing.
    bool ChooseTagReadSound(int waveId);
    bool ChooseErrorSound(int waveId);
    // The chosen WAVE ids, which the menus check; they stay meaningful without a sound device.
    int TagReadSoundWave() const { return m_nTagReadWave; }
    int ErrorSoundWave() const { return m_nErrorWave; }

    // Where the WAV files are written; they and the folder go once every player has loaded, so
    // nothing is left behind however the process ends.
    // Empty without a sound device.
    QString WaveDirectory() const { return m_pWaveDirectory ? m_pWaveDirectory->path() : QString(); }

    CWavePlayer* m_pTagReadSound = nullptr;
    std::array<std::unique_ptr<CWavePlayer>, kEventWaveIds.size()> m_pEventSounds;
    CWavePlayer* m_pErrorSound = nullptr;
    std::array<std::unique_ptr<CWavePlayer>, kChoiceWaveIds.size()> m_pChoiceSounds;

private:
    std::unique_ptr<CWavePlayer> MakePlayer(int waveId);
    void RemoveFilesWhenLoaded();

    std::unique_ptr<QTemporaryDir> m_pWaveDirectory;
    bool m_bHasSoundDevice = false;
    int m_nTagReadWave = kWaveBeep1;
    int m_nErrorWave = kWaveErrorBeep1;
    int m_nPlayersLoading = 0;
};
