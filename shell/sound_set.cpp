/*
 * Makes the program's sound players from WAV files written to a temporary folder, and finds the
 * player for a sound or WAVE id. The constructor fills two owning arrays, then points the chosen
 * tag-read and error sounds into them, and lastly arranges for the folder to be removed once
 * loading ends. Each choice is kept as an id beside its pointer, so it holds even when there is no
 * player to point at.
 */
#include "shell/sound_set.h"

#include "platform/trace.h"

#include <QAudioDevice>
#include <QDir>
#include <QMediaDevices>
#include <QSoundEffect>

#include <algorithm>

namespace {

constexpr std::array<int, 4> kTagReadChoices = {kWaveBeep1, kWaveBeep2, kWaveBeep3, kWaveClick1};
constexpr std::array<int, 2> kErrorChoices = {kWaveErrorBeep1, kWaveErrorBeep2};

template <std::size_t N> bool IsChoice(const std::array<int, N>& choices, int waveId) {
    return waveId == kWaveNone || std::find(choices.begin(), choices.end(), waveId) != choices.end();
}

// The two arrays run in parallel: an id found at index 2 gives players[2]. The result is null for
// an unknown id and also for a slot that was never filled.
template <std::size_t N>
CWavePlayer* PlayerOf(const std::array<int, N>& ids,
                      const std::array<std::unique_ptr<CWavePlayer>, N>& players, int waveId) {
    const auto found = std::find(ids.begin(), ids.end(), waveId);
    return found == ids.end() ? nullptr : players[static_cast<std::size_t>(found - ids.begin())].get();
}

// A failed load counts as finished too; otherwise the count of loading players would never reach
// zero and the folder would stay.
bool HasLoaded(const QSoundEffect* effect) {
    return effect->status() == QSoundEffect::Ready || effect->status() == QSoundEffect::Error;
}

} // namespace

bool CSoundSet::AudioOutputPresent() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

CSoundSet::CSoundSet(bool hasAudioOutput) {
    if (!hasAudioOutput) return;
    m_pWaveDirectory = std::make_unique<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("quillmark-sounds-XXXXXX")));
    if (!m_pWaveDirectory->isValid()) {
        // Without a place for the files no sound can be made: the same as having no sound device.
        Trace("Sounds: no folder for the WAV files: %s\n", qPrintable(m_pWaveDirectory->errorString()));
        m_pWaveDirectory.reset();
        return;
    }
    m_bHasSoundDevice = true;
    for (std::size_t i = 0; i < kEventWaveIds.size(); ++i)
        m_pEventSounds[i] = MakePlayer(kEventWaveIds[i]);
    for (std::size_t i = 0; i < kChoiceWaveIds.size(); ++i)
        m_pChoiceSounds[i] = MakePlayer(kChoiceWaveIds[i]);
    // Looked up only now, because before the arrays are filled both lookups would give null.
    m_pTagReadSound = WavePlayer(m_nTagReadWave);
    m_pErrorSound = WavePlayer(m_nErrorWave);
    RemoveFilesWhenLoaded();
}

// The players go first: their load notifications still refer to the folder.
CSoundSet::~CSoundSet() {
    m_pTagReadSound = m_pErrorSound = nullptr;
    for (auto& player : m_pEventSounds)
        player.reset();
    for (auto& player : m_pChoiceSounds)
        player.reset();
}

// A file that cannot be written still yields a player, made without a path, so the slot is not
// null. The message goes through the shell services, which InitInstance installs before it makes
// the players.
std::unique_ptr<CWavePlayer> CSoundSet::MakePlayer(int waveId) {
    const QString path = WriteWaveFile(waveId, m_pWaveDirectory->path());
    if (path.isEmpty()) {
        Shell().MessageBox("Error - DS - CreateSoundBuffer");
        return std::make_unique<CWavePlayer>();
    }
    return std::make_unique<CWavePlayer>(path);
}

// An effect keeps its decoded samples, so the files are needed only until each has loaded.
void CSoundSet::RemoveFilesWhenLoaded() {
    auto loaded = [this] {
        if (--m_nPlayersLoading == 0) m_pWaveDirectory->remove();
    };
    // With two effects still loading the count goes 1, 2, 3; the closing call makes it 2 and the
    // two notifications bring it to 0.
    m_nPlayersLoading = 1; // held until every player is counted, so an early load cannot remove the folder
    auto follow = [&](const std::unique_ptr<CWavePlayer>& player) {
        QSoundEffect* effect = player->SoundEffect();
        if (!effect || HasLoaded(effect)) return;
        ++m_nPlayersLoading;
        // The handler needs its own connection to disconnect, but connect returns it only after
        // the handler is built, hence the shared holder filled afterwards.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection =
            QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, connection, loaded] {
                if (!HasLoaded(effect)) return;
                // Each effect may count down only once, however often its status changes later.
                QObject::disconnect(*connection);
                loaded();
            });
    };
    std::for_each(m_pEventSounds.begin(), m_pEventSounds.end(), follow);
    std::for_each(m_pChoiceSounds.begin(), m_pChoiceSounds.end(), follow);
    loaded();
}

CWavePlayer* CSoundSet::WavePlayer(int waveId) const {
    if (CWavePlayer* player = PlayerOf(kEventWaveIds, m_pEventSounds, waveId)) return player;
    return PlayerOf(kChoiceWaveIds, m_pChoiceSounds, waveId);
}

CWavePlayer* CSoundSet::Player(SoundId sound) const {
    switch (sound) {
    case SoundId::TagRead: return m_pTagReadSound;
    case SoundId::ReadWriteError: return m_pErrorSound;
    case SoundId::Wave242: return WavePlayer(242);
    case SoundId::Wave243: return WavePlayer(243);
    case SoundId::Wave244: return WavePlayer(244);
    case SoundId::Wave245: return WavePlayer(245);
    case SoundId::Wave246: return WavePlayer(246);
    case SoundId::Wave247: return WavePlayer(247);
    case SoundId::Wave249: return WavePlayer(249);
    }
    return nullptr;
}

bool CSoundSet::ChooseTagReadSound(int waveId) {
    // Checked before anything is stored, so a refused id leaves both the id and the pointer as
    // they were.
    if (!IsChoice(kTagReadChoices, waveId)) return false;
    m_nTagReadWave = waveId;
    m_pTagReadSound = WavePlayer(waveId);
    return true;
}

bool CSoundSet::ChooseErrorSound(int waveId) {
    if (!IsChoice(kErrorChoices, waveId)) return false;
    m_nErrorWave = waveId;
    m_pErrorSound = WavePlayer(waveId);
    return true;
}
