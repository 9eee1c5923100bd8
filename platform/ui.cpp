// Message boxes, cursors, the UI thread's queue and the process services over Qt.
#include "platform/ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "platform/qt_bridge.h"

namespace {

struct UiState {
    // Touched on the UI thread only.
    QPointer<QWidget> mainWindow;
    QPointer<QWidget> cursorWidget;
    std::atomic<CursorKind> cursor{CursorKind::Arrow};

    // The test script and the posted work are reached from both threads.
    std::mutex mutex;
    std::atomic<bool> testScript{false};
    std::deque<int> boxAnswers;
    std::vector<ShownBox> shownBoxes;
    std::deque<std::optional<std::string>> dialogAnswers;
    // Posted work waits here, handed over under our own lock rather than inside Qt's
    // events, so that ThreadSanitizer sees the hand-over.
    std::deque<std::function<void()>> posted;
    bool drainQueued = false; // a call of DrainPosted is queued on the application
};

UiState& State() {
    static UiState state;
    return state;
}

// Without a QApplication the UI thread is the one that started the program.
const std::thread::id mainThreadId = std::this_thread::get_id();

int DefaultAnswer(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::YesNo:
        return BoxNo;
    case BoxButtons::YesNoCancel:
        return BoxCancel;
    default:
        return BoxOk;
    }
}

bool AnswerFits(int answer, BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::YesNo:
        return answer == BoxYes || answer == BoxNo;
    case BoxButtons::YesNoCancel:
        return answer == BoxYes || answer == BoxNo || answer == BoxCancel;
    default:
        return answer == BoxOk;
    }
}

QMessageBox::StandardButtons QtButtons(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

BoxButtons ButtonsOf(QMessageBox::StandardButtons shown) {
    if (shown == QtButtons(BoxButtons::YesNoCancel)) return BoxButtons::YesNoCancel;
    if (shown == QtButtons(BoxButtons::YesNo)) return BoxButtons::YesNo;
    return BoxButtons::Ok;
}

// The next scripted answer if it fits the box, else the box's default.
int TakeBoxAnswer(BoxButtons buttons) {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.boxAnswers.empty()) return DefaultAnswer(buttons);
    int answer = s.boxAnswers.front();
    s.boxAnswers.pop_front();
    return AnswerFits(answer, buttons) ? answer : DefaultAnswer(buttons);
}

void Record(ShownBox box) {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    s.shownBoxes.push_back(std::move(box));
}

// One line per warning or error, so that a program started from a terminal says why it
// stopped; the line starts with the program's name, as command-line tools do.
void PrintBox(const char* text, const char* caption) {
    std::string line = ProgramName() + ": ";
    const char* title = caption ? caption : kDefaultCaption;
    if (*title) line += std::string(title) + ": ";
    line += text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

BoxIcon IconOf(QMessageBox::Icon icon) {
    switch (icon) {
    case QMessageBox::Question:
        return BoxIcon::Question;
    case QMessageBox::Critical:
        return BoxIcon::Stop;
    default:
        return BoxIcon::Warning;
    }
}

QMessageBox::StandardButton QtButton(int result) {
    switch (result) {
    case BoxYes:
        return QMessageBox::Yes;
    case BoxNo:
        return QMessageBox::No;
    case BoxCancel:
        return QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

int ResultOf(QMessageBox::StandardButton button, BoxButtons buttons) {
    switch (button) {
    case QMessageBox::Ok:
        return BoxOk;
    case QMessageBox::Yes:
        return BoxYes;
    case QMessageBox::No:
        return BoxNo;
    case QMessageBox::Cancel:
        return BoxCancel;
    default:
        return DefaultAnswer(buttons); // closed without a button
    }
}

// Runs a real box on the UI thread. In test mode a zero-delay timer clicks the
// scripted answer as soon as the box's own loop starts, and the box is recorded as
// Qt holds it.
int ShowQtBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons) {
    QMessageBox box(QtIcon(icon), QString::fromLatin1(caption ? caption : kDefaultCaption),
                    QString::fromLatin1(text), QtButtons(buttons), State().mainWindow.data());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (buttons != BoxButtons::Ok) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QtButton(DefaultAnswer(buttons)));
    }
    bool scripted = TestScriptEnabled();
    if (scripted) {
        QMessageBox::StandardButton answer = QtButton(TakeBoxAnswer(buttons));
        QTimer::singleShot(0, &box, [&box, answer] { box.button(answer)->click(); });
    }
    box.exec();
    int result = ResultOf(box.standardButton(box.clickedButton()), buttons);
    if (scripted) {
        Record({box.text().toLatin1().toStdString(),
                caption ? std::optional<std::string>(caption) : std::nullopt, IconOf(box.icon()),
                ButtonsOf(box.standardButtons()), result,
                box.windowTitle().toLatin1().toStdString(), box.parentWidget()});
    }
    return result;
}

} // namespace

// ---- Message boxes ----------------------------------------------------------------

int MessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons) {
    if (!text) text = "";
    if (icon != BoxIcon::Question) PrintBox(text, caption);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Nothing can be shown: the box only answers.
        int result = TestScriptEnabled() ? TakeBoxAnswer(buttons) : DefaultAnswer(buttons);
        if (TestScriptEnabled())
            Record({text, caption ? std::optional<std::string>(caption) : std::nullopt, icon,
                    buttons, result, caption ? caption : kDefaultCaption, nullptr});
        return result;
    }
    if (IsUiThread()) return ShowQtBox(text, caption, icon, buttons);
    if (buttons == BoxButtons::Ok) {
        // Its only answer is known: the caller need not wait, and must not, as it may hold
        // the game lock while the UI thread waits for it.
        PostToUiThread([text = std::string(text),
                        caption = caption ? std::optional<std::string>(caption) : std::nullopt,
                        icon] {
            ShowQtBox(text.c_str(), caption ? caption->c_str() : nullptr, icon, BoxButtons::Ok);
        });
        return BoxOk;
    }
    std::promise<int> result;
    std::future<int> answered = result.get_future();
    PostToUiThread([&] { result.set_value(ShowQtBox(text, caption, icon, buttons)); });
    return answered.get();
}

// ---- The file dialogs ---------------------------------------------------------------

namespace {

// The file a dialog ends with, or none. Under the test script the scripted path is taken
// as typed, whatever the dialog would make of it; done() skips the dialog's own questions.
std::optional<std::string> ChosenFile(QFileDialog& dialog) {
    if (TestScriptEnabled()) {
        std::optional<std::string> answer;
        if (auto scripted = TakeScriptedDialogAnswer()) answer = *scripted;
        QTimer::singleShot(0, &dialog, [&dialog, &answer] {
            static_cast<QDialog&>(dialog).done(answer ? QDialog::Accepted : QDialog::Rejected);
        });
        dialog.exec();
        return answer;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toLocal8Bit().toStdString();
}

} // namespace

std::optional<std::string> SaveFileDialog(const char* caption, const std::string& proposedPath) {
    const QFileInfo proposed(QString::fromLocal8Bit(proposedPath));
    QFileDialog dialog(State().mainWindow.data(), QString::fromLatin1(caption),
                       proposed.absolutePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(proposed.fileName());
    return ChosenFile(dialog);
}

std::optional<std::string> OpenFileDialog(const char* caption, const std::string& folder,
                                          const std::string& nameFilter) {
    QFileDialog dialog(State().mainWindow.data(), QString::fromLatin1(caption),
                       QString::fromLocal8Bit(folder), QString::fromLocal8Bit(nameFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return ChosenFile(dialog);
}

// ---- Cursors ----------------------------------------------------------------------

void SetCursor(CursorKind kind) {
    State().cursor = kind;
    auto apply = [kind] {
        UiState& s = State();
        QWidget* widget = s.cursorWidget ? s.cursorWidget.data() : s.mainWindow.data();
        if (!widget) return;
        static constexpr Qt::CursorShape shapes[] = {Qt::ArrowCursor, Qt::WaitCursor,
                                                     Qt::SizeHorCursor, Qt::SizeVerCursor,
                                                     Qt::UpArrowCursor};
        widget->setCursor(shapes[int(kind)]);
    };
    if (IsUiThread())
        apply();
    else
        PostToUiThread(apply);
}

CursorKind CurrentCursor() {
    return State().cursor;
}

// ---- The UI thread ----------------------------------------------------------------

namespace {

// On the UI thread: runs what was posted up to now, in order. Work that posts more
// queues another drain.
void DrainPosted() {
    std::deque<std::function<void()>> work;
    {
        UiState& s = State();
        std::lock_guard lock(s.mutex);
        work.swap(s.posted);
        s.drainQueued = false;
    }
    for (auto& w : work)
        w();
}

// Asks the application, if there is one yet, to drain the queue. Called under the lock.
void QueueDrain(UiState& s) {
    if (s.drainQueued || s.posted.empty() || !QCoreApplication::instance()) return;
    s.drainQueued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &DrainPosted, Qt::QueuedConnection);
}

} // namespace

void PostToUiThread(std::function<void()> work) {
    if (!work) return;
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    s.posted.push_back(std::move(work));
    QueueDrain(s);
}

void PostCloseRequest() {
    PostToUiThread([] {
        if (QWidget* window = MainWindow()) window->close();
    });
}

void SetMainWindowTitle(const std::string& title) {
    auto set = [text = QString::fromLatin1(title)] {
        if (QWidget* window = MainWindow()) window->setWindowTitle(text);
    };
    if (IsUiThread())
        set();
    else
        PostToUiThread(set);
}

void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    {
        UiState& s = State();
        std::lock_guard lock(s.mutex);
        QueueDrain(s); // work posted before the application existed
    }
    QCoreApplication::processEvents();
}

namespace {

// Swallows what the user does while installed on the application.
class InputDropper final : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            return event->spontaneous(); // the close box; the program's own closes go on
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

void WaitDroppingInput(uint32_t ms) {
    auto* app = QCoreApplication::instance();
    if (!app || !IsUiThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    InputDropper dropper;
    app->installEventFilter(&dropper);
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
    app->removeEventFilter(&dropper);
}

bool IsUiThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == mainThreadId;
}

// ---- The process ------------------------------------------------------------------

std::string ProgramPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string own = n > 0 ? std::string(path, size_t(n)) : std::string();
    // A file saved over the running program leaves the old one unlinked, so marked.
    constexpr std::string_view kDeleted = " (deleted)";
    if (own.ends_with(kDeleted)) own.resize(own.size() - kDeleted.size());
    return own;
}

std::string ProgramName() {
    const std::string path = ProgramPath();
    return path.substr(path.find_last_of('/') + 1);
}

bool StartDetached(const std::string& path, std::string& why) {
    QProcess process;
    process.setProgram(QString::fromLocal8Bit(path));
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached()) return true;
    why = "cannot start '" + path + "': " + process.errorString().toStdString();
    return false;
}

uint32_t TimeGetTime() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Test hooks -------------------------------------------------------------------

void EnableTestScript() {
    State().testScript = true;
}
bool TestScriptEnabled() {
    return State().testScript;
}

void ScriptBoxAnswer(int result) {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    s.boxAnswers.push_back(result);
}

std::vector<ShownBox> ShownBoxes() {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    return s.shownBoxes;
}

void ClearTestScript() {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    s.boxAnswers.clear();
    s.shownBoxes.clear();
    s.dialogAnswers.clear();
}

void ScriptDialogAnswer(std::optional<std::string> answer) {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    s.dialogAnswers.push_back(std::move(answer));
}

std::optional<std::optional<std::string>> TakeScriptedDialogAnswer() {
    UiState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.dialogAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(s.dialogAnswers.front());
    s.dialogAnswers.pop_front();
    return answer;
}

// ---- Qt-side hooks ----------------------------------------------------------------

void KeepToolkitSettingsOff() {
    // A folder that can never be made: Qt's settings then read as empty and never save.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QStringLiteral("/dev/null/jigsaw"));
}

void SetMainWindow(QWidget* window) {
    UiState& s = State();
    s.mainWindow = window;
    std::lock_guard lock(s.mutex);
    QueueDrain(s); // work posted before the application existed
}

QWidget* MainWindow() {
    return State().mainWindow.data();
}

void SetCursorWidget(QWidget* widget) {
    State().cursorWidget = widget;
}
