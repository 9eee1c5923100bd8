// Sounds: the WAVE resources, through the platform's audio.
#include "app/sound.h"

#include "platform/audio.h"
#include "resources/resource_data.h"

bool PlayWave(int resource) {
    StopSound();
    std::string_view wave = WaveResource(resource);
    if (wave.empty()) return false;
    return PlayWaveData(wave) == PlayResult::Played;
}

void StopSound() {
    StopAudio();
}
