// The synthesised sounds, the player's Play contract and the sound set's players and choices. Players
// are forced on where a test needs them: an effect loads without an audio output, it only cannot be heard.
#include "shell/sound_set.h"
#include "shell/sound_synth.h"
#include "shell/wave_player.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Decoding runs on the audio library's threads; a loaded machine can take seconds. The limit only
// bounds a failing run.
constexpr int kLoadLimitMs = 30000;

// The offset is not checked against the array, so a caller must first make sure that the bytes
// exist. The fields are little-endian whatever the host's byte order.
u16 U16At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<u16>(bytes.constData() + offset);
}

u32 U32At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<u32>(bytes.constData() + offset);
}

// Event sounds come first, then the sounds of the two menus. The tests below count on the two
// tables giving thirteen different ids together.
QList<int> AllWaveIds() {
    QList<int> ids(kEventWaveIds.begin(), kEventWaveIds.end());
    ids.append(QList<int>(kChoiceWaveIds.begin(), kChoiceWaveIds.end()));
    return ids;
}

// The two first entries have no fixed wave: their player follows the current menu choice. The
// others name their wave, and the numbers skip 248, an id that the tests expect to have no sound.
constexpr SoundId kAllSoundIds[] = {SoundId::TagRead, SoundId::ReadWriteError, SoundId::Wave242,
                                    SoundId::Wave243, SoundId::Wave244,        SoundId::Wave245,
                                    SoundId::Wave246, SoundId::Wave247,        SoundId::Wave249};

// Accepts a null player and a player without an effect, so a polling test can call it repeatedly
// and simply see false until the decoder has finished.
bool IsLoaded(const CWavePlayer* player) {
    return player && player->SoundEffect() && player->SoundEffect()->status() == QSoundEffect::Ready;
}

} // namespace

// The data tables carry SoundId in a column, and Qt Test can only store types known to the
// metatype system. The macro has to stand outside any namespace and before the first use of the
// type in a column.
Q_DECLARE_METATYPE(SoundId)

class SoundTest : public QObject {
    Q_OBJECT

    // The sound sets write their files here, so the tests can see that nothing is left behind.
    QTemporaryDir m_tempRoot;

private slots:
    // Qt Test runs this before the other test functions. On Unix, Qt takes its temporary path from
    // TMPDIR, so it must be set before the first sound set creates its folder.
    void initTestCase() {
        QVERIFY(m_tempRoot.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tempRoot.path()));
    }

    // One row per wave id, so that a failure names the sound and the remaining sounds are still
    // checked.
    void synthesisedWaveIsWellFormed_data() {
        QTest::addColumn<int>("waveId");
        for (int id : AllWaveIds())
            QTest::addRow("WAVE %d", id) << id;
    }

    void synthesisedWaveIsWellFormed() {
        QFETCH(int, waveId);
        const QByteArray wave = SynthesiseWave(waveId);
        // This check has to come first: the reads below use fixed offsets up to byte 43, and a
        // failed QVERIFY leaves the function before they can run past the end.
        QVERIFY(wave.size() > kWaveHeaderSize);
        QCOMPARE(wave.mid(0, 4), QByteArray("RIFF"));
        // The RIFF size leaves out the tag and the size field itself, which take 8 bytes. With
        // 1000 data bytes after the 44 header bytes, the file has 1044 bytes and this field holds
        // 1036.
        QCOMPARE(U32At(wave, 4), u32(wave.size() - 8));
        QCOMPARE(wave.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(U32At(wave, 16), 16u);    // format chunk size
        QCOMPARE(U16At(wave, 20), u16(1)); // PCM
        QCOMPARE(U16At(wave, 22), u16(1)); // mono
        QCOMPARE(U32At(wave, 24), kWaveSampleRate);
        // Bytes per second: one channel of two-byte samples gives 2 bytes per frame, the same
        // figure that the next field holds.
        QCOMPARE(U32At(wave, 28), kWaveSampleRate * 2);
        QCOMPARE(U16At(wave, 32), u16(2));
        QCOMPARE(U16At(wave, 34), kWaveBitsPerSample);
        QCOMPARE(wave.mid(36, 4), QByteArray("data"));
        const u32 dataLength = U32At(wave, 40);
        QCOMPARE(dataLength, u32(wave.size() - kWaveHeaderSize));
        // An odd length would end in half a sample, and the loop below, which steps by whole
        // samples, would silently skip that byte.
        QCOMPARE(dataLength % 2, 0u);

        // Short sounds: a click of a few milliseconds up to an alarm well under a second.
        const double seconds = double(dataLength / 2) / kWaveSampleRate;
        // The duration comes from the sample count, not the byte count. If the rate were 8000, 800
        // data bytes would be 400 samples and last 0.05 seconds.
        QVERIFY2(seconds >= 0.005 && seconds <= 1.0, qPrintable(QString::number(seconds)));

        // Samples are widened to int before abs, because the magnitude of -32768 does not fit in
        // 16 bits. A wave that touches either end of the range, 32767 or -32768, therefore fails
        // the clipping check.
        int peak = 0;
        for (u32 i = 0; i < dataLength / 2; ++i)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wave.constData() + 44 + 2 * i))));
        QVERIFY2(peak > 8000, "audible");
        QVERIFY2(peak < 32767, "not clipped");
    }

    void everySoundIsDistinctAndOnlyKnownIdsHaveOne() {
        QSet<QByteArray> waves;
        // The set compares the bytes themselves, so two ids that produced the same wave would
        // leave fewer than 13 entries.
        for (int id : AllWaveIds())
            waves.insert(SynthesiseWave(id));
        QCOMPARE(waves.size(), 13);
        // An id without a sound gives an empty array. That covers the "none" choice, the gap at
        // 248, numbers outside the tables and a negative id.
        for (int id : {kWaveNone, 2, 248, 300, -1})
            QVERIFY2(SynthesiseWave(id).isEmpty(), qPrintable(QString::number(id)));
    }

    // The file name is built from the wave id, here 262, and the contents are exactly the
    // synthesised bytes. An empty path is the sign of failure, both for an id without a sound and
    // for a folder that does not exist, which is not created on the way.
    void writeWaveFileWritesTheSoundOrNothing() {
        QTemporaryDir directory;
        const QString path = WriteWaveFile(kWaveClick1, directory.path());
        QCOMPARE(path, QDir(directory.path()).filePath("wave262.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), SynthesiseWave(kWaveClick1));

        QVERIFY(WriteWaveFile(248, directory.path()).isEmpty());
        QVERIFY(WriteWaveFile(kWaveBeep1, directory.filePath("missing/folder")).isEmpty());
    }

    // A player made without a file stands for deliberate silence. Its Play reports success
    // although nothing starts, unlike that of a player whose file could not be loaded.
    void silentPlayerPlaysNothingAndSucceeds() {
        CWavePlayer player;
        QVERIFY(player.Play(0));
        QVERIFY(!player.IsPlaying());
    }

    void playerOfAnUnreadableSoundReportsFailure() {
        QTemporaryDir directory;
        const QString garbage = directory.filePath("garbage.wav");
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not a truncated RIFF header: the decoder waits for the rest of one forever, and a load that never
        // ends blocks the destruction of every later effect.
        file.write("this is not a sound");
        file.close();

        // Two ways to fail: contents that the decoder rejects, and a file that is not there.
        // Loading is asynchronous, so the test first waits for the error state; only then is the
        // answer of Play settled.
        for (const QString& path : {garbage, directory.filePath("missing.wav")}) {
            CWavePlayer player(path);
            QTRY_COMPARE_WITH_TIMEOUT(player.SoundEffect()->status(), QSoundEffect::Error, kLoadLimitMs);
            QVERIFY(!player.Play(0));
            QVERIFY2(!player.Play(0), "the failure stays reported on the next request");
            QVERIFY(!player.IsPlaying());
        }
    }

    void withoutAudioOutputThereAreNoPlayers() {
        CSoundSet sounds(false);
        QVERIFY(!sounds.HasSoundDevice());
        QVERIFY(sounds.WaveDirectory().isEmpty());
        for (SoundId sound : kAllSoundIds)
            QVERIFY(!sounds.Player(sound));
        for (int id : AllWaveIds())
            QVERIFY(!sounds.WavePlayer(id));

        // The choices are still kept, so the menus check what the user picked; nothing plays.
        QCOMPARE(sounds.TagReadSoundWave(), kWaveBeep1);
        QCOMPARE(sounds.ErrorSoundWave(), kWaveErrorBeep1);
        // Whether a choice is accepted depends on the id alone, so both calls succeed although no
        // player exists to be selected.
        QVERIFY(sounds.ChooseTagReadSound(kWaveClick1));
        QVERIFY(sounds.ChooseErrorSound(kWaveNone));
        QCOMPARE(sounds.TagReadSoundWave(), kWaveClick1);
        QCOMPARE(sounds.ErrorSoundWave(), kWaveNone);
        QVERIFY(!sounds.Player(SoundId::TagRead));
        QVERIFY(!sounds.Player(SoundId::ReadWriteError));
    }

    void playersLoadTheirSoundsAndLeaveNoFiles() {
        QString directory;
        {
            // The set lives only inside this block, so the folder scan at the end also sees what
            // its destruction leaves behind.
            CSoundSet sounds(true);
            QVERIFY(sounds.HasSoundDevice());
            // The path is taken before the waits, while the folder is still in use. The prefix
            // check also rules out an empty path, which would make the later check for a missing
            // folder meaningless.
            directory = sounds.WaveDirectory();
            QVERIFY(directory.startsWith(m_tempRoot.path()));
            for (int id : AllWaveIds())
                QTRY_VERIFY2_WITH_TIMEOUT(IsLoaded(sounds.WavePlayer(id)), qPrintable(QString::number(id)), kLoadLimitMs);
            QTRY_VERIFY2_WITH_TIMEOUT(!QDir(directory).exists(), "the files go once every sound has loaded",
                                      kLoadLimitMs);
        }
        // Only the program's own folders count: the audio client library may leave its own there.
        QVERIFY(
            QDir(m_tempRoot.path()).entryList({QStringLiteral("quillmark-*")}, QDir::AllEntries).isEmpty());
    }

    // The index is the position in the event array, not an offset from 242: because 248 is left
    // out, wave 249 sits at index 6 instead of 7.
    void eventSoundsMapToTheirPlayers_data() {
        QTest::addColumn<SoundId>("sound");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("waveId");
        QTest::addRow("242") << SoundId::Wave242 << 0 << 242;
        QTest::addRow("243") << SoundId::Wave243 << 1 << 243;
        QTest::addRow("244") << SoundId::Wave244 << 2 << 244;
        QTest::addRow("245") << SoundId::Wave245 << 3 << 245;
        QTest::addRow("246") << SoundId::Wave246 << 4 << 246;
        QTest::addRow("247") << SoundId::Wave247 << 5 << 247;
        QTest::addRow("249") << SoundId::Wave249 << 6 << 249;
    }

    void eventSoundsMapToTheirPlayers() {
        QFETCH(SoundId, sound);
        QFETCH(int, index);
        QFETCH(int, waveId);
        CSoundSet sounds(true);
        CWavePlayer* player = sounds.Player(sound);
        QVERIFY(player);
        // Pointers are compared, so both lookups must lead to the very same object. No sound needs
        // to be loaded for that.
        QCOMPARE(player, sounds.m_pEventSounds[index].get());
        QCOMPARE(player, sounds.WavePlayer(waveId));
    }

    void everyPlayerIsItsOwn() {
        CSoundSet sounds(true);
        QSet<CWavePlayer*> players;
        for (int id : AllWaveIds())
            players.insert(sounds.WavePlayer(id));
        // Missing players would otherwise hide behind one null entry: twelve players and a null
        // would also make 13.
        players.remove(nullptr);
        QCOMPARE(players.size(), 13);
    }

    void startsWithBeep1AndErrorBeep1() {
        CSoundSet sounds(true);
        QCOMPARE(sounds.TagReadSoundWave(), kWaveBeep1);
        QCOMPARE(sounds.ErrorSoundWave(), kWaveErrorBeep1);
        QCOMPARE(sounds.Player(SoundId::TagRead), sounds.m_pChoiceSounds[0].get());
        // The choice array holds the four tag read sounds at 0 to 3, then the error sounds, so the
        // first error beep is at index 4.
        QCOMPARE(sounds.Player(SoundId::ReadWriteError), sounds.m_pChoiceSounds[4].get());
        QCOMPARE(sounds.m_pTagReadSound, sounds.m_pChoiceSounds[0].get());
        QCOMPARE(sounds.m_pErrorSound, sounds.m_pChoiceSounds[4].get());
    }

    // Both menus index the same array, and -1 marks the choice that must end with no player at
    // all.
    void choicesPickTheirPlayers_data() {
        QTest::addColumn<bool>("errorSound");
        QTest::addColumn<int>("waveId");
        QTest::addColumn<int>("choiceIndex"); // -1: none
        QTest::addRow("Tag Read None") << false << kWaveNone << -1;
        QTest::addRow("Beep 1") << false << kWaveBeep1 << 0;
        QTest::addRow("Beep 2") << false << kWaveBeep2 << 1;
        QTest::addRow("Beep 3") << false << kWaveBeep3 << 2;
        QTest::addRow("Click 1") << false << kWaveClick1 << 3;
        QTest::addRow("R/W Error None") << true << kWaveNone << -1;
        QTest::addRow("Error Beep 1") << true << kWaveErrorBeep1 << 4;
        QTest::addRow("Error Beep 2") << true << kWaveErrorBeep2 << 5;
    }

    void choicesPickTheirPlayers() {
        QFETCH(bool, errorSound);
        QFETCH(int, waveId);
        QFETCH(int, choiceIndex);
        CSoundSet sounds(true);
        // Start away from the default, so that choosing the default is seen to act.
        QVERIFY(sounds.ChooseTagReadSound(kWaveBeep3));
        QVERIFY(sounds.ChooseErrorSound(kWaveErrorBeep2));
        const SoundId chosen = errorSound ? SoundId::ReadWriteError : SoundId::TagRead;
        const SoundId other = errorSound ? SoundId::TagRead : SoundId::ReadWriteError;
        // Kept to show that a choice in one menu leaves the other menu's player alone.
        CWavePlayer* otherBefore = sounds.Player(other);

        QVERIFY(errorSound ? sounds.ChooseErrorSound(waveId) : sounds.ChooseTagReadSound(waveId));
        CWavePlayer* expected = choiceIndex < 0 ? nullptr : sounds.m_pChoiceSounds[choiceIndex].get();
        QCOMPARE(sounds.Player(chosen), expected);
        QCOMPARE(errorSound ? sounds.ErrorSoundWave() : sounds.TagReadSoundWave(), waveId);
        QCOMPARE(sounds.Player(other), otherBefore);
    }

    void choicesOutsideTheirMenuAreRefused() {
        CSoundSet sounds(true);
        // Each menu refuses the sounds of the other one, the event waves and unknown numbers.
        for (int id : {kWaveErrorBeep1, kWaveErrorBeep2, 242, 249, 2}) {
            QVERIFY2(!sounds.ChooseTagReadSound(id), qPrintable(QString::number(id)));
        }
        for (int id : {kWaveBeep1, kWaveClick1, 244, 300}) {
            QVERIFY2(!sounds.ChooseErrorSound(id), qPrintable(QString::number(id)));
        }
        // A refused id must leave the earlier choice in place, both the stored wave id and the
        // selected player.
        QCOMPARE(sounds.TagReadSoundWave(), kWaveBeep1);
        QCOMPARE(sounds.ErrorSoundWave(), kWaveErrorBeep1);
        QCOMPARE(sounds.Player(SoundId::TagRead), sounds.WavePlayer(kWaveBeep1));
        QCOMPARE(sounds.Player(SoundId::ReadWriteError), sounds.WavePlayer(kWaveErrorBeep1));
    }
};

// The tests need an event loop for loading sounds but no windows, so a core application is enough.
// The moc file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(SoundTest)
#include "sound_test.moc"
