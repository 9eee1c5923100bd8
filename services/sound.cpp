// Sounds: the WAVE resources, through the platform's audio.
#include "services/sound.h"

#include <atomic>

#include "platform/audio.h"
#include "resources/resource_data.h"

namespace {
std::atomic<WaveObserver> waveObserver{nullptr};
} // namespace

void SetWaveObserver(WaveObserver observer) {
    waveObserver.store(observer);
}

bool PlayWave(int resource) {
    if (WaveObserver observer = waveObserver.load()) observer(resource);
    StopSound();
    std::string_view wave = WaveResource(resource);
    if (wave.empty()) return false;
    return PlayWaveData(wave) == PlayResult::Played;
}

void StopSound() {
    StopAudio();
}
