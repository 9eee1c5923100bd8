#pragma once
// WAVE sounds played through the desktop's sound server, one call per sound, blocking
// until the sound has played to its end.

#include <string_view>

// The PCM sound of a WAVE file; samples points into the file's bytes.
struct WaveSound {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;    // 8 (unsigned) or 16 (signed, little-endian)
    std::string_view samples; // whole frames only
};

// Reads the RIFF chunks of a WAVE file. False for anything but PCM of 8 or 16 bits, one
// or two channels, with at least one frame, and for malformed bytes.
bool ParseWave(std::string_view bytes, WaveSound& sound);

enum class PlayResult {
    Played,     // every frame was played
    Stopped,    // StopAudio ended it early
    NoServer,   // no sound server could be reached (or it went away): nothing more played
    Unplayable, // not a WAVE file we can play: nothing played
};

// Plays the WAVE file's bytes and returns when they have been heard, or at once when
// there is no sound server. Callable from any thread.
PlayResult PlayWaveData(std::string_view wavBytes);
// Ends every sound that is playing now, from any thread; sounds started later play.
void StopAudio();
// Whether some PlayWaveData call is under way (from its start until it returns).
bool AudioPlaying();
