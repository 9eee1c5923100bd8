// One setting read from a settings file of 3.5 MB (some 100,000 keys in 1,000 sections):
// from the file as last parsed, and from a file changed before every read, parsed anew.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/big_settings.h"
#include "services/settings.h"
#include "tests/support/test_support.h"

namespace {

void BM_ReadSettingUnchangedFile(benchmark::State& state) {
    TempDir dir;
    dir.Enter("bench-settings");
    std::ofstream("puzzle.ini", std::ios::binary) << BigSettingsFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSetting(kSettingClockMax));
}
BENCHMARK(BM_ReadSettingUnchangedFile)->Unit(benchmark::kMillisecond);

void BM_ReadSettingChangedFile(benchmark::State& state) {
    TempDir dir;
    dir.Enter("bench-settings");
    const std::string text = BigSettingsFile();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream("puzzle.ini", std::ios::binary) << text << "n=" << n++ << "\n";
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadSetting(kSettingClockMax));
    }
}
BENCHMARK(BM_ReadSettingChangedFile)->Unit(benchmark::kMillisecond);

} // namespace
