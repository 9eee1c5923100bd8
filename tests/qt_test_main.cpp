// Entry point of every test program: the offscreen display unless one is chosen, one
// QApplication for the whole run, and modal boxes answered from the test script.
#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/qt_bridge.h"
#include "platform/ui.h"

namespace {

// The offscreen display warns about window hints on every dialog; nothing of ours.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints")) return;
    qt_message_output(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!getenv("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = (QDir::tempPath() + "/jigsaw-test-runtime").toLocal8Bit();
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 0);
    }
    qInstallMessageHandler(QuietHandler);
    QApplication app(argc, argv);
    KeepToolkitSettingsOff();
    EnableTestScript();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
