// Error reports: a code's text from the string table, in a box with the stop icon.
#include "services/errors.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ui.h"
#include "resources/strings.h"

namespace {

// Codes whose string-table entry of the same number is their text.
constexpr int kTabledCodes[] = {ErrorMutex,        ErrorObjectsTree,
                                ErrorSomeObject,   ErrorAllocate,
                                ErrorReallocate,   ErrorGetDC,
                                ErrorCreateWindow, ErrorCreateDC,
                                ErrorCreateBitmap, ErrorLoadAccelerators,
                                ErrorLoadBitmap,   ErrorDeleteObject,
                                ErrorDeleteDC,     ErrorLoadPalette,
                                ErrorGetDIBits,    ErrorCreateTimer,
                                ErrorCreateBrush,  ErrorOpenFile,
                                ErrorReadFile,     ErrorCreateMapFile,
                                ErrorMapView,      ErrorStringNotLoaded};
// Texts are loaded into a buffer of this size.
constexpr int kMessageTextSize = 128;
// A context this long or longer would overflow the caption buffer, so it gets none.
constexpr size_t kMaxContextLength = 1000;

} // namespace

const char* ErrorText(int code) {
    if (code == ErrorThreadNotCreated) return "Thread not created!";
    if (std::find(std::begin(kTabledCodes), std::end(kTabledCodes), code) != std::end(kTabledCodes))
        return LoadString(code);
    return LoadString(ErrorUnknown);
}

int ReportError(const char* context, int code, int line) {
    std::string text(ErrorText(code));
    if (text.size() > size_t(kMessageTextSize - 1)) text.resize(size_t(kMessageTextSize - 1));
    return ShowErrorBox(context, text.c_str(), line);
}

int ShowErrorBox(const char* context, const char* text, int line) {
    if (!text || !*text) return 0;
    std::string caption;
    bool hasCaption = context && *context && std::strlen(context) < kMaxContextLength;
    if (hasCaption) {
        caption = context;
        if (line != 0) caption += ". Line " + std::to_string(line) + ".";
    }
    return MessageBox(text, hasCaption ? caption.c_str() : nullptr, BoxIcon::Stop, BoxButtons::Ok);
}
