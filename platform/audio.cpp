// WAVE playback through the PulseAudio simple API.
#include "platform/audio.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <pulse/simple.h>

namespace {

struct AudioState {
    std::atomic<uint32_t> stopRequests{0}; // every StopAudio counts one up
    std::atomic<int> playing{0};
};
AudioState audio;

// A small server-side buffer: with the defaults (about two seconds) draining returns
// long after the sound has ended.
constexpr pa_usec_t kBufferUsec = 50'000;
// Written in slices this long, so that a stop request is seen soon.
constexpr pa_usec_t kSliceUsec = 10'000;
constexpr int kMaxSampleRate = 192'000;

uint32_t Little32(std::string_view bytes, size_t at) {
    auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

uint16_t Little16(std::string_view bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// The servers to try, given explicitly: libpulse starts a daemon of its own when it is
// left to choose and finds none, and we want no sound instead. These are the places it
// would look first: $PULSE_SERVER, else the user's and the system's sockets.
std::string ServerList() {
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return server;
    std::string list;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        list = std::string("unix:") + runtime + "/pulse/native ";
    return list + "unix:/var/run/pulse/native";
}

struct PlayingScope {
    PlayingScope() { audio.playing.fetch_add(1); }
    ~PlayingScope() { audio.playing.fetch_sub(1); }
};

} // namespace

bool ParseWave(std::string_view bytes, WaveSound& sound) {
    sound = WaveSound{};
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return false;
    uint32_t riffSize = Little32(bytes, 4);
    if (riffSize < 4 || riffSize > bytes.size() - 8) return false;
    const size_t end = 8 + size_t(riffSize);

    bool haveFormat = false;
    std::string_view data;
    bool haveData = false;
    size_t at = 12;
    while (at + 8 <= end) {
        std::string_view id = bytes.substr(at, 4);
        size_t size = Little32(bytes, at + 4);
        size_t body = at + 8;
        if (size > end - body) return false;
        if (id == "fmt " && !haveFormat) {
            if (size < 16 || Little16(bytes, body) != 1) // PCM only
                return false;
            sound.channels = Little16(bytes, body + 2);
            sound.sampleRate = int(std::min<uint32_t>(Little32(bytes, body + 4), INT32_MAX));
            int blockAlign = Little16(bytes, body + 12);
            sound.bitsPerSample = Little16(bytes, body + 14);
            if (sound.channels < 1 || sound.channels > 2 || sound.sampleRate < 1 ||
                sound.sampleRate > kMaxSampleRate ||
                (sound.bitsPerSample != 8 && sound.bitsPerSample != 16) ||
                blockAlign != sound.channels * sound.bitsPerSample / 8)
                return false;
            haveFormat = true;
        } else if (id == "data" && !haveData) {
            data = bytes.substr(body, size);
            haveData = true;
        }
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    if (!haveFormat || !haveData || at < end) return false;
    size_t frameBytes = size_t(sound.channels * sound.bitsPerSample / 8);
    sound.samples = data.substr(0, data.size() - data.size() % frameBytes);
    return !sound.samples.empty();
}

PlayResult PlayWaveData(std::string_view wavBytes) {
    // Taken before this call counts as playing, so a stop requested once AudioPlaying()
    // is seen always ends this sound.
    const uint32_t stopsBefore = audio.stopRequests.load();
    PlayingScope scope;
    auto stopRequested = [&] { return audio.stopRequests.load() != stopsBefore; };

    WaveSound sound;
    if (!ParseWave(wavBytes, sound)) return PlayResult::Unplayable;
    pa_sample_spec sampleFormat{};
    sampleFormat.format = sound.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sampleFormat.rate = uint32_t(sound.sampleRate);
    sampleFormat.channels = uint8_t(sound.channels);
    pa_buffer_attr buffer{};
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(kBufferUsec, &sampleFormat));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);

    const std::string servers = ServerList();
    int error = 0;
    pa_simple* stream = pa_simple_new(servers.c_str(), "jigsaw", PA_STREAM_PLAYBACK, nullptr,
                                      "sound", &sampleFormat, nullptr, &buffer, &error);
    if (!stream) return PlayResult::NoServer;

    const size_t slice =
        std::max<size_t>(pa_usec_to_bytes(kSliceUsec, &sampleFormat), pa_frame_size(&sampleFormat));
    PlayResult result = PlayResult::Played;
    for (size_t at = 0; at < sound.samples.size() && result == PlayResult::Played;) {
        size_t n = std::min(slice, sound.samples.size() - at);
        if (stopRequested())
            result = PlayResult::Stopped;
        else if (pa_simple_write(stream, sound.samples.data() + at, n, &error) < 0)
            result = PlayResult::NoServer; // the server went away
        at += n;
    }
    if (result == PlayResult::Played && stopRequested()) result = PlayResult::Stopped;
    if (result == PlayResult::Played) {
        if (pa_simple_drain(stream, &error) < 0) result = PlayResult::NoServer;
    } else {
        pa_simple_flush(stream, &error); // silence what is still buffered
    }
    pa_simple_free(stream);
    return result;
}

void StopAudio() {
    audio.stopRequests.fetch_add(1);
}

bool AudioPlaying() {
    return audio.playing.load() > 0;
}
