#include "platform/toolkit_start.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/ui.h"

namespace {

struct Held {
    QtMsgType type;
    std::string category, file, function;
    int line;
    QString text;
};

std::vector<Held> held;
QtMessageHandler previous = nullptr;

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held.push_back({type, context.category ? context.category : "",
                        context.file ? context.file : "", context.function ? context.function : "",
                        context.line, text});
        return;
    }
    // The only fatal message of the start is the one of no platform: no window can open.
    const char* display = std::getenv("DISPLAY");
    const std::string which = display && *display ? "DISPLAY is " + std::string(display)
                                                  : std::string("DISPLAY is not set");
    std::fprintf(stderr, "%s: cannot open a window: no usable display (%s)\n",
                 ProgramName().c_str(), which.c_str());
    std::fflush(stderr);
    _exit(1); // the half-made application is not torn down
}

} // namespace

void HoldToolkitStartMessages() {
    previous = qInstallMessageHandler(Hold);
}

void ReleaseToolkitStartMessages() {
    qInstallMessageHandler(previous);
    for (const Held& m : std::exchange(held, {})) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                         m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
}
