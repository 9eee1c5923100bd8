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

// The displays Qt tried and why each failed, from its messages: what it says about a
// platform comes before its "Could not load the Qt platform plugin "<name>"". A display
// whose variable is not set is no display that failed.
std::string FailedDisplays() {
    const QString pluginFailed = QStringLiteral("Could not load the Qt platform plugin \"");
    std::string displays;
    QString reason;
    for (const Held& m : held) {
        if (!m.text.startsWith(pluginFailed)) {
            reason = m.text.trimmed();
            continue;
        }
        const QString plugin = m.text.mid(pluginFailed.size()).section('"', 0, 0);
        const char* variable = plugin.startsWith("wayland") ? "WAYLAND_DISPLAY"
                               : plugin == "xcb"            ? "DISPLAY"
                                                            : nullptr;
        const char* value = variable ? std::getenv(variable) : nullptr;
        if (value && *value)
            displays += (displays.empty() ? "" : "; ") + std::string(variable) + " is " + value +
                        ": " + reason.toStdString();
        reason.clear();
    }
    return displays.empty() ? "DISPLAY is not set" : displays;
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held.push_back({type, context.category ? context.category : "",
                        context.file ? context.file : "", context.function ? context.function : "",
                        context.line, text});
        return;
    }
    // The only fatal message of the start is the one of no platform: no window can open.
    std::fprintf(stderr, "%s: cannot open a window: no usable display (%s)\n",
                 ProgramName().c_str(), FailedDisplays().c_str());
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
