#pragma once
// The program's WAVE sounds. One plays at a time; the caller tests FlagSound.

// Stops any sound, then plays WAVE resource `resource` to its end before returning (at
// once when there is no sound server). True when it was heard to its end; false for a
// missing resource, no server, or a sound that StopSound cut short.
bool PlayWave(int resource);
// Ends the sound that is playing, from any thread.
void StopSound();

// Test hook: the observer hears of every resource PlayWave is asked for, on the caller's
// thread, before it plays. Null removes it.
using WaveObserver = void (*)(int resource);
void SetWaveObserver(WaveObserver observer);
