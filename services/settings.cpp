// The settings file, through the platform's profile files.
#include "services/settings.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/profile.h"

namespace {

constexpr const char* kSettingsFile = "puzzle.ini";
// Directories of this length or more do not fit the path buffer the settings were
// designed around.
constexpr size_t kMaxDirectoryLength = 260;

// The classic profile-integer reading: blanks, a sign, then digits as far as they go.
// Digits beyond the range of int wrap around as in a 32-bit accumulator.
int ParseProfileInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + uint32_t(text[i] - '0');
    return int32_t(negative ? 0u - value : value);
}

std::string IndexedKey(const IndexedSetting& setting, int index) {
    return std::string(setting.keyStem) + std::to_string(index);
}

} // namespace

std::string settingsPath() {
    std::optional<std::string> directory = CurrentDirectory();
    if (!directory || directory->size() >= kMaxDirectoryLength) return kSettingsFile;
    return *directory + "/" + kSettingsFile;
}

int ReadSettingInt(const char* section, const char* key, int defaultValue) {
    std::optional<std::string> text = ReadProfileString(settingsPath(), section, key);
    if (!text || text->empty()) return defaultValue;
    return ParseProfileInt(*text);
}

void WriteSettingInt(const char* section, const char* key, int value) {
    WriteProfileString(settingsPath(), section, key, std::to_string(value));
}

std::string ReadSettingString(const char* section, const char* key, int bufferSize,
                              const char* defaultText) {
    if (bufferSize <= 0) return {};
    std::string text =
        ReadProfileString(settingsPath(), section, key).value_or(defaultText ? defaultText : "");
    if (text.size() > size_t(bufferSize - 1)) text.resize(size_t(bufferSize - 1));
    return text;
}

int ReadSetting(const Setting& setting) {
    return std::clamp(ReadSettingInt(setting.section, setting.key, setting.defaultValue),
                      setting.lowest, setting.highest);
}

void WriteSetting(const Setting& setting, int value) {
    WriteSettingInt(setting.section, setting.key, value);
}

int ReadSetting(const IndexedSetting& setting, int index) {
    return ReadSettingInt(setting.section, IndexedKey(setting, index).c_str(),
                          setting.defaultValue);
}

void WriteSetting(const IndexedSetting& setting, int index, int value) {
    WriteSettingInt(setting.section, IndexedKey(setting, index).c_str(), value);
}

GrayscaleWeights ReadGrayscaleWeights() {
    GrayscaleWeights weights{};
    weights.red = ReadSetting(kSettingGrayRed);
    weights.green = ReadSetting(kSettingGrayGreen);
    weights.blue = ReadSetting(kSettingGrayBlue);
    // Wrapping sum: the weights come from a file that anyone may edit.
    unsigned sum = unsigned(weights.red) + unsigned(weights.green) + unsigned(weights.blue);
    weights.total = ReadSettingInt(kSettingGrayTotal.section, kSettingGrayTotal.key, int(sum));
    return weights;
}
