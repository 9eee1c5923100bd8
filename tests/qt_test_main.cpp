// Entry point of every test program: the offscreen display unless one is chosen, one
// QApplication for the whole run, modal boxes answered from the test script, and a state
// folder of each test's own.
#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "tests/hooks/platform.h"

namespace {

// The offscreen display warns about window hints on every dialog; nothing of ours.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints")) return;
    qt_message_output(type, context, message);
}

// Kept games go to a state folder of each test's own, which goes with the test: none
// reaches the real home, and none leaks into the next test to be offered at its start.
class StateFolderPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        std::string pattern = std::filesystem::temp_directory_path() / "jigsaw-test-state-XXXXXX";
        if (mkdtemp(pattern.data())) {
            folder = pattern;
            setenv("XDG_STATE_HOME", folder.c_str(), 1);
        }
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
    std::string folder;
};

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
    testing::UnitTest::GetInstance()->listeners().Append(new StateFolderPerTest);
    return RUN_ALL_TESTS();
}
