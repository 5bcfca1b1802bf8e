/*
 * Turns a WAVE id into a complete WAV file in memory and, on request, writes it to disk. The id
 * picks a list of tone segments from kRecipes; SynthesiseWave runs them in order through
 * AppendSegment, which adds 16-bit samples to one shared vector, and WaveFile puts the header in
 * front. Oscillator phase and noise state are locals of SynthesiseWave passed by reference, so
 * they carry from segment to segment but start afresh for the next sound.
 */
#include "shell/sound_synth.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace {

enum class Waveform { Sine, Square, Noise, Silence };

// A stretch of one waveform whose frequency glides linearly from startHz to endHz.
struct ToneSegment {
    Waveform waveform;
    double startHz;
    double endHz;
    int durationMs;
    double level; // peak as a fraction of full scale
};

constexpr double kFadeMs = 4.0; // ramps at both ends of a segment, so tones start and stop without a pop

constexpr ToneSegment kConnect[] = {{Waveform::Sine, 660, 660, 90, 0.5},
                                    {Waveform::Sine, 880, 880, 90, 0.5},
                                    {Waveform::Sine, 1320, 1320, 140, 0.5}};
constexpr ToneSegment kWave243[] = {{Waveform::Sine, 330, 330, 120, 0.5}};
constexpr ToneSegment kNodeProblem[] = {{Waveform::Sine, 880, 440, 300, 0.55}};
constexpr ToneSegment kWave245[] = {{Waveform::Sine, 550, 550, 60, 0.5},
                                    {Waveform::Silence, 0, 0, 40, 0},
                                    {Waveform::Sine, 550, 550, 60, 0.5}};
constexpr ToneSegment kInventoryStatistics[] = {{Waveform::Sine, 1320, 1320, 35, 0.45},
                                                {Waveform::Silence, 0, 0, 25, 0},
                                                {Waveform::Sine, 1320, 1320, 35, 0.45},
                                                {Waveform::Silence, 0, 0, 25, 0},
                                                {Waveform::Sine, 1320, 1320, 35, 0.45}};
constexpr ToneSegment kTagLeft[] = {{Waveform::Sine, 784, 784, 90, 0.5},
                                    {Waveform::Sine, 523, 523, 130, 0.5}};
constexpr ToneSegment kEasAlarm[] = {
    {Waveform::Square, 1000, 1000, 70, 0.35}, {Waveform::Square, 1400, 1400, 70, 0.35},
    {Waveform::Square, 1000, 1000, 70, 0.35}, {Waveform::Square, 1400, 1400, 70, 0.35},
    {Waveform::Square, 1000, 1000, 70, 0.35}, {Waveform::Square, 1400, 1400, 70, 0.35}};
constexpr ToneSegment kBeep1[] = {{Waveform::Sine, 1000, 1000, 80, 0.5}};
constexpr ToneSegment kBeep2[] = {{Waveform::Sine, 1500, 1800, 100, 0.5}};
constexpr ToneSegment kBeep3[] = {{Waveform::Square, 2000, 2000, 60, 0.3}};
constexpr ToneSegment kClick1[] = {{Waveform::Noise, 0, 0, 12, 0.6}};
constexpr ToneSegment kErrorBeep1[] = {{Waveform::Square, 400, 400, 250, 0.35}};
constexpr ToneSegment kErrorBeep2[] = {{Waveform::Square, 300, 300, 110, 0.35},
                                       {Waveform::Silence, 0, 0, 50, 0},
                                       {Waveform::Square, 300, 300, 110, 0.35}};

// The span refers to one of the arrays above without copying it, so those arrays must keep static
// storage.
struct WaveRecipe {
    int waveId;
    std::span<const ToneSegment> segments;
};

// Searched from the top with the first match winning, so an id belongs here once. An id added to
// kEventWaveIds or kChoiceWaveIds also needs a row here, or its sound comes out empty.
constexpr WaveRecipe kRecipes[] = {
    {242, kConnect},
    {243, kWave243},
    {244, kNodeProblem},
    {245, kWave245},
    {246, kInventoryStatistics},
    {247, kTagLeft},
    {249, kEasAlarm},
    {kWaveBeep1, kBeep1},
    {kWaveBeep2, kBeep2},
    {kWaveBeep3, kBeep3},
    {kWaveClick1, kClick1},
    {kWaveErrorBeep1, kErrorBeep1},
    {kWaveErrorBeep2, kErrorBeep2},
};

// Multiplies before dividing, so the integer division loses less than one sample: 35 ms gives
// 771750 / 1000 = 771.
int SamplesFor(int durationMs) {
    return static_cast<int>(static_cast<long>(durationMs) * kWaveSampleRate / 1000);
}

// Appends one segment; phase carries over, so a glide or a change of pitch has no jump.
void AppendSegment(const ToneSegment& segment, double& phase, u32& noiseState, std::vector<qint16>& samples) {
    const int count = SamplesFor(segment.durationMs);
    const double fadeSamples = kFadeMs * kWaveSampleRate / 1000.0;
    for (int i = 0; i < count; ++i) {
        // Runs from 0 at the first sample to exactly 1 at the last; a segment of one sample would
        // otherwise divide by zero. In kNodeProblem, 300 ms make 6615 samples, with 880 Hz at i =
        // 0 and 440 Hz at i = 6614.
        const double progress = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
        const double hz = segment.startHz + (segment.endHz - segment.startHz) * progress;
        // Adds up the step of the current frequency. Computing frequency times elapsed time
        // instead would bend a glide away from its intended pitch.
        phase += 2.0 * std::numbers::pi * hz / kWaveSampleRate;
        double value = 0.0;
        switch (segment.waveform) {
        case Waveform::Sine: value = std::sin(phase); break;
        case Waveform::Square: value = std::sin(phase) >= 0.0 ? 1.0 : -1.0; break;
        case Waveform::Noise:
            noiseState = noiseState * 1664525u + 1013904223u; // fixed seed: the same click every run
            // The upper 16 bits map 0 to -1 and 65535 to 1. The low bits of a generator of this
            // kind repeat after short periods, so they are dropped.
            value = static_cast<double>(noiseState >> 16) / 32767.5 - 1.0;
            value *= 1.0 - progress; // a click dies away
            break;
        // The value stays 0 but samples are still appended, which is what gives the pause its
        // length.
        case Waveform::Silence: break;
        }
        // Distance to the nearer end, so the envelope is 0 at the first and last sample and
        // reaches 1 after 4 ms, about 88 samples. Noise goes without it, since a ramp would soften
        // the start of the click.
        const double edge = std::min<double>(i, count - 1 - i);
        const double envelope = segment.waveform == Waveform::Noise ? 1.0 : std::min(1.0, edge / fadeSamples);
        // Value, envelope and level stay within 1 in size, so scaling by 32767 cannot leave the
        // range of qint16.
        samples.push_back(static_cast<qint16>(std::lround(value * envelope * segment.level * 32767.0)));
    }
}

// Writes straight into the buffer, which must already hold offset + 2 bytes.
void PutU16(QByteArray& bytes, int offset, u16 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

void PutU32(QByteArray& bytes, int offset, u32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

// The replace calls below swap in as many bytes as they take out, so the fixed header offsets
// hold.
QByteArray WaveFile(const std::vector<qint16>& samples) {
    const u16 blockAlign = kWaveBitsPerSample / 8;
    const u32 dataLength = static_cast<u32>(samples.size()) * blockAlign;
    QByteArray bytes(kWaveHeaderSize, '\0');
    bytes.replace(0, 4, "RIFF");
    // The RIFF length leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. The 12 ms
    // click has 264 samples, so 528 data bytes and a length of 564.
    PutU32(bytes, 4, 36 + dataLength);
    bytes.replace(8, 8, "WAVEfmt ");
    PutU32(bytes, 16, 16); // format chunk size
    PutU16(bytes, 20, 1);  // PCM
    PutU16(bytes, 22, 1);  // mono
    PutU32(bytes, 24, kWaveSampleRate);
    // Bytes per second: 22050 * 2 = 44100.
    PutU32(bytes, 28, kWaveSampleRate * blockAlign);
    PutU16(bytes, 32, blockAlign);
    PutU16(bytes, 34, kWaveBitsPerSample);
    bytes.replace(36, 4, "data");
    PutU32(bytes, 40, dataLength);
    bytes.resize(kWaveHeaderSize + static_cast<qsizetype>(dataLength));
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], bytes.data() + kWaveHeaderSize + i * blockAlign);
    return bytes;
}

} // namespace

QByteArray SynthesiseWave(int waveId) {
    const auto recipe = std::find_if(std::begin(kRecipes), std::end(kRecipes),
                                     [&](const WaveRecipe& r) { return r.waveId == waveId; });
    if (recipe == std::end(kRecipes)) return {};
    std::vector<qint16> samples;
    double phase = 0.0;
    u32 noiseState = 0x2545F491u;
    for (const ToneSegment& segment : recipe->segments)
        AppendSegment(segment, phase, noiseState, samples);
    return WaveFile(samples);
}

QString WriteWaveFile(int waveId, const QString& directory) {
    const QByteArray wave = SynthesiseWave(waveId);
    if (wave.isEmpty()) return {};
    const QString path = QDir(directory).filePath(QStringLiteral("wave%1.wav").arg(waveId));
    QFile file(path);
    // Truncating removes the tail of a longer earlier file, and a short write counts as failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(wave) != wave.size()) return {};
    file.close();
    // Written bytes may still sit in the file's buffer, so the error state is read after close has
    // passed them on.
    return file.error() == QFileDevice::NoError ? path : QString();
}
