/*
 * Plays one WAV file through a QSoundEffect that the player owns; a player built without a path
 * holds no effect, and the null checks turn its calls into no-ops.
 */
#include "shell/wave_player.h"

#include <QSoundEffect>
#include <QUrl>

CWavePlayer::CWavePlayer() = default;

CWavePlayer::CWavePlayer(const QString& wavePath) : m_pSoundEffect(std::make_unique<QSoundEffect>()) {
    m_pSoundEffect->setLoopCount(1);
    m_pSoundEffect->setSource(QUrl::fromLocalFile(wavePath));
}

CWavePlayer::~CWavePlayer() {
    Stop();
}

bool CWavePlayer::Play([[maybe_unused]] u32 playFlags) {
    // A silent player reports success, so a caller does not take a missing sound for a failure.
    if (!m_pSoundEffect) return true;
    // Checked before play(): play() on a failed effect resets its status and would hide the error.
    if (m_pSoundEffect->status() == QSoundEffect::Error) return false;
    if (m_pSoundEffect->isPlaying()) return true;
    m_pSoundEffect->play();
    return true;
}

void CWavePlayer::Stop() {
    if (m_pSoundEffect && m_pSoundEffect->isPlaying()) m_pSoundEffect->stop();
}

bool CWavePlayer::IsPlaying() const {
    return m_pSoundEffect && m_pSoundEffect->isPlaying();
}
