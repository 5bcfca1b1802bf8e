#pragma once

#include "platform/types.h"

#include <QString>

#include <memory>

class QSoundEffect;

// One of the program's sounds, ready to play on the default audio output. A player made without a
// sound file stays silent for its whole life.
class CWavePlayer {
public:
    CWavePlayer(); // silent
    // Loads the WAV file at wavePath; loading goes on in the background.
    explicit CWavePlayer(const QString& wavePath);
    ~CWavePlayer(); // stops the sound
    CWavePlayer(const CWavePlayer&) = delete;
    CWavePlayer& operator=(const CWavePlayer&) = delete;

    // Starts the sound once; a sound that is still playing is left alone, not restarted. False only
    // when the sound could not be loaded or the output reports an error. Every caller passes 0 (play
    // once); no other flag is offered.
    bool Play(u32 playFlags);
    void Stop();

    bool IsPlaying() const;
    // Null while silent; lets the owner follow the loading.
    QSoundEffect* SoundEffect() const { return m_pSoundEffect.get(); }

private:
    std::unique_ptr<QSoundEffect> m_pSoundEffect;
};
