// A settings file of 3.5 MB: some 100,000 keys in 1,000 sections, then "[Clock]" "max".
#pragma once

#include <string>

inline std::string BigSettingsFile() {
    std::string text;
    for (int s = 0; s < 1000; ++s) {
        text += "[Section " + std::to_string(s) + "]\n";
        for (int k = 0; k < 100; ++k)
            text +=
                "key" + std::to_string(k) + "=value number " + std::to_string(s * 100 + k) + "\n";
    }
    return text + "[Clock]\nmax=7\n";
}
