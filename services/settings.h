#pragma once
// The settings file "puzzle.ini" of the current directory, as it is at every access (it
// is parsed again only when it changed). Nothing is reported: an unreadable file reads as
// empty, a failed write is ignored. The file comes into being at the first write.

#include <climits>
#include <string>

// ---- Accessors ----------------------------------------------------------------------

// The key's value as a decimal integer: leading blanks, an optional sign, the leading
// digits ("12abc" gives 12, "abc" 0). The default when the key is absent or empty.
int ReadSettingInt(const char* section, const char* key, int defaultValue);
// Writes the value with "%d", creating the file, section or key as needed.
void WriteSettingInt(const char* section, const char* key, int value);
// The key's text (the default when absent), cut to bufferSize - 1 characters.
std::string ReadSettingString(const char* section, const char* key, int bufferSize,
                              const char* defaultText);

// The current directory followed by "/puzzle.ini", formed again at every access; the bare
// "puzzle.ini" when the directory cannot be obtained or has 260 characters or more.
std::string settingsPath();

// ---- Every setting of the program ---------------------------------------------------

struct Setting {
    const char* section;
    const char* key;
    int defaultValue;
    // What the value read is clamped to, for settings that arithmetic must not overflow.
    int lowest = INT_MIN, highest = INT_MAX;
};

// A family of keys formed by "%s%d" from a stem and a number.
struct IndexedSetting {
    const char* section;
    const char* keyStem;
    int defaultValue;
};

struct ColorSetting {
    Setting red, green, blue;
};

int ReadSetting(const Setting& setting);
void WriteSetting(const Setting& setting, int value);
int ReadSetting(const IndexedSetting& setting, int index);
void WriteSetting(const IndexedSetting& setting, int index, int value);

// Window and options.
inline constexpr Setting kSettingSize{"Common", "size", 0}; // 0: open maximised
inline constexpr Setting kSettingSound{"Common", "sound", 1};
inline constexpr Setting kSettingFill{"Common", "fill", 1};   // piece masks flood-filled
inline constexpr Setting kSettingCount{"Common", "count", 0}; // pieces of the last restart
inline constexpr Setting kSettingKeep{"Common", "keep", 1};   // 0: no game is kept
inline constexpr int kCustomColorCount = 16;
inline constexpr IndexedSetting kSettingCustomColor{"Common", "cc", 0}; // cc0 ... cc15

// Colours, one byte per key.
inline constexpr ColorSetting kSettingBackgroundColor{
    {"Background Color", "r", 128}, {"Background Color", "g", 128}, {"Background Color", "b", 128}};
inline constexpr ColorSetting kSettingCurvesColor{
    {"Curves Color", "r", 0}, {"Curves Color", "g", 0}, {"Curves Color", "b", 0}};
inline constexpr ColorSetting kSettingLastPieceColor{
    {"Last Piece Color", "r", 0}, {"Last Piece Color", "g", 255}, {"Last Piece Color", "b", 0}};
inline constexpr ColorSetting kSettingLastBoxColor{
    {"Last Box Color", "r", 0}, {"Last Box Color", "g", 0}, {"Last Box Color", "b", 128}};

// In pixels; a bar wider than 256 would leave little of a small window for the board.
inline constexpr int kMaxScrollBarSize = 256;
inline constexpr Setting kSettingScrollBarSize{"Scroll Bar", "size", 15, 0, kMaxScrollBarSize};

// Weights of the grayscale template and their divisor. The divisor's default is the sum
// of the three weights just read (here the sum of their defaults), so read all four
// through ReadGrayscaleWeights.
inline constexpr Setting kSettingGrayRed{"Grascale weights", "r", 5};
inline constexpr Setting kSettingGrayGreen{"Grascale weights", "g", 3};
inline constexpr Setting kSettingGrayBlue{"Grascale weights", "b", 1};
inline constexpr Setting kSettingGrayTotal{"Grascale weights", "total", 5 + 3 + 1};

struct GrayscaleWeights {
    int red, green, blue, total;
};
GrayscaleWeights ReadGrayscaleWeights();

// The clock.
inline constexpr Setting kSettingClockMax{"Clock", "max", 1};     // minutes offered
inline constexpr Setting kSettingClockStep{"Clock", "step", 500}; // ms per tick

// Hints. One key "step" of "Move" serves two timers with different defaults.
inline constexpr Setting kSettingBlinkCount{"ShowNeighbour", "count", 3};
inline constexpr Setting kSettingBlinkStep{"ShowNeighbour", "step", 200};
inline constexpr Setting kSettingFetchStep{"Move", "step", 50};
inline constexpr Setting kSettingGlideStep{"Move", "step", 5};
inline constexpr Setting kSettingGlideDelta{"Move", "delta", 10}; // 0 is taken as 1

// Auto solve.
inline constexpr Setting kSettingAutoSolveDelta{"AutoSolve", "delta", 5};
inline constexpr Setting kSettingAutoSolveStep{"AutoSolve", "step", -1}; // slider position
inline constexpr Setting kSettingAutoSolveMin{"AutoSolve", "min", -5};
inline constexpr Setting kSettingAutoSolveMax{"AutoSolve", "max", 0};
inline constexpr Setting kSettingAutoSolveFetchStep{"AutoSolve", "fetch_step", 50};

// The preview window: scales asp0, asp1, ... read until one is 0 or negative.
inline constexpr IndexedSetting kSettingPreviewScale{"Preview", "asp", 0};
inline constexpr Setting kSettingPreviewCurrent{"Preview", "curr", 1};
