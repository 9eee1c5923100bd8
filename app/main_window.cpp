#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QStyle>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app/commands.h"
#include "app/drawn_board_report.h"
#include "board/background.h"
#include "board/board_window.h"
#include "board/screen.h"
#include "boxes/boxes.h"
#include "container/container_reader.h"
#include "container/kept_game.h"
#include "container/picture.h"
#include "dialogs/progress.h"
#include "geometry/piece_image.h"
#include "geometry/random.h"
#include "hints/neighbours.h"
#include "input/mouse.h"
#include "platform/qt_bridge.h"
#include "platform/signals.h"
#include "platform/ui.h"
#include "resources/menus.h"
#include "resources/resource_data.h"
#include "resources/strings.h"
#include "services/settings.h"
#include "services/sound.h"
#include "services/state_flags.h"
#include "timers/clock.h"
#include "timers/timer.h"
#include "view/board_widget.h"
#include "view/clock_window.h"
#include "view/preview_window.h"
#include "view/solved_notice.h"

#ifndef JIGSAW_VERSION
#error "JIGSAW_VERSION must be defined by the build (the project version)"
#endif

char appCaption[kAppCaptionSize] = "";
char messageText[kMessageTextSize] = "";

namespace {

constexpr uint32_t kAnimationWaitMs = 500;
constexpr uint32_t kShowWaitMs = 1000;

class PuzzleWindow final : public QMainWindow {
  protected:
    void closeEvent(QCloseEvent* event) override;
};

// The shell's state: the window, its menu items by command, and what start-up began.
struct Shell {
    QPointer<PuzzleWindow> window;
    std::map<int, QAction*> items;
    std::map<int, bool> checked; // the check marks as the commands set them
    bool maximised = true;
    bool timersStarted = false;
    bool running = false;      // started, not yet shut down
    bool inLoop = false;       // inside the message loop
    std::string containerPath; // empty: the program's own file
    void (*exitAfterSignal)(int status) = std::_Exit;
};
Shell shell;

void BuildMenuBar(QMainWindow& window) {
    QMenuBar* bar = window.menuBar();
    for (const MenuPopupEntry& popup : MainMenu()) {
        QAction* action;
        if (popup.items.empty()) {
            action = bar->addAction(QString::fromLatin1(popup.text));
            shell.items[popup.command] = action;
            const int id = popup.command;
            QObject::connect(action, &QAction::triggered, [id] { OnCommand(id); });
            continue;
        }
        QMenu* menu = bar->addMenu(QString::fromLatin1(popup.text));
        for (const MenuItemEntry& item : popup.items) {
            action = menu->addAction(QString::fromStdString(MenuItemText(item)));
            shell.items[item.command] = action;
            const int id = item.command;
            // The toolkit flips a checkable item by itself; the command decides instead,
            // so the mark is put back to what the commands last set.
            QObject::connect(action, &QAction::triggered, [id] {
                OnCommand(id);
                if (shell.items.count(id)) CheckMenuItem(id, MenuItemChecked(id));
            });
        }
    }
}

void InstallAccelerators(QMainWindow& window) {
    for (const AcceleratorEntry& key : MainAccelerators()) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.keys)), &window);
        shortcut->setContext(Qt::WindowShortcut);
        const int id = key.command;
        QObject::connect(shortcut, &QShortcut::activated, [id] { OnCommand(id); });
    }
}

// The piece popup menu 5213 at a client position of the board (device pixels), tracked
// until a command is chosen or the menu is dismissed; the command goes to the dispatcher.
void ShowPieceMenu(int clientX, int clientY) {
    QWidget* board = BoardWidget();
    if (!board) return;
    QMenu menu(shell.window);
    for (const MenuItemEntry& item : PiecePopupMenu())
        menu.addAction(QString::fromStdString(MenuItemText(item)))->setData(item.command);
    const QPointF logical = QPointF(clientX, clientY) / board->devicePixelRatioF();
    const QAction* chosen = menu.exec(board->mapToGlobal(logical.toPoint()));
    if (chosen) OnCommand(chosen->data().toInt());
}

void ForwardMouse(MouseMessage message, int x, int y) {
    static constexpr int kCodes[] = {MouseMove, MouseLeftDown, MouseLeftUp, MouseLeftDoubleClick,
                                     MouseRightDown};
    OnMouse(kCodes[int(message)], PackMousePosition(x, y));
    // A press or release may have moved, boxed or turned something; a move alone is
    // followed by the release.
    if (message != MouseMessage::Move) KeepGameSoon();
}

// Creates the main window: empty title, the menu bar, the icon, the board as its client
// area, and the owner of every message box.
bool CreateMainWindow() {
    shell.window = new PuzzleWindow;
    PuzzleWindow& window = *shell.window;
    window.setWindowTitle(QString());
    QIcon icon;
    for (std::string_view path : MainIconPaths())
        icon.addFile(QString::fromLatin1(path.data(), qsizetype(path.size())));
    window.setWindowIcon(icon);
    QWidget* board = CreateBoardWidget(&window);
    if (!board) return false;
    window.setCentralWidget(board);
    SetMainWindow(&window);
    SetCursorWidget(board);
    SetMouseHandler(ForwardMouse);
    SetPieceMenuShower(ShowPieceMenu);
    InstallClockWindow();
    SetGrayTemplateListener([](bool shown) { CheckMenuItem(CmdGrayTemplate, shown); });
    SetPreviewRedraw(RepaintPreview);
    InstallSolvedNotice();
    return true;
}

// Three quarters of the available screen, centred: the window's size when started not
// maximised, and the one it comes back to when un-maximised.
void PlaceNormalWindow(QWidget& window) {
    const QRect available = window.screen()->availableGeometry();
    const QSize size(available.width() * 3 / 4, available.height() * 3 / 4);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

bool IsExposed(QWidget& window) {
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// The window goes with its board; message boxes are owned by no window afterwards.
void DestroyMainWindow() {
    StopWatchingQuitSignals();
    SetClockWindowCalls({});
    UninstallSolvedNotice();
    SetGrayTemplateListener(nullptr);
    SetPreviewRedraw(nullptr);
    SetMouseHandler(nullptr);
    SetPieceMenuShower(nullptr);
    SetCursorWidget(nullptr);
    SetMainWindow(nullptr);
    shell.items.clear();
    shell.checked.clear();
    DestroyBoardWidget();
    delete shell.window.data();
}

void PuzzleWindow::closeEvent(QCloseEvent* event) {
    if (!QueryExit()) {
        event->ignore();
        return;
    }
    event->accept();
    hide();
    ShutdownApplication();
    // Destroying the window ends the loop; outside it an exit request would end the next
    // modal loop instead.
    if (shell.inLoop) QCoreApplication::exit(0);
}

// "Resume the game you left on 3 March 2025 at 14:05?": the kept file's time, local.
std::string ResumeQuestion(int64_t left) {
    const QString when =
        QDateTime::fromSecsSinceEpoch(left).toString(QStringLiteral("d MMMM yyyy 'at' HH:mm"));
    return "Resume the game you left on " + when.toStdString() + "?";
}

// The container read at start. A game kept from an earlier run is offered first, before
// any other question; taken up, it is read in place of the container's own record, and
// declined, it goes and the puzzle starts as it always did.
int ReadStartingGame() {
    const std::string path = shell.containerPath.empty() ? ProgramPath() : shell.containerPath;
    if (const std::optional<int64_t> left = BeginKeeping(path.c_str())) {
        if (MessageBox(ResumeQuestion(*left).c_str(), LoadString(StringCaption),
                       BoxIcon::Question, BoxButtons::YesNo) == BoxYes)
            return ReadKeptGame(path.c_str());
        DiscardKeptGame();
    }
    return ReadContainerFrom(path.c_str());
}

// A quitting signal: the game is kept at once, and the program ends without the exit
// question, as nobody may be there to answer it. A modal box or a making may be under
// way, so nothing is unwound; nothing but the kept game needs writing.
void QuitOnSignal(int) {
    EndKeeping();
    shell.exitAfterSignal(0);
}

// Everything start-up began, taken down again after a failure.
void AbandonStartUp() {
    if (shell.running) ShutdownApplication();
    DestroyMainWindow();
}

} // namespace

int StartApplication(const char* containerPath) {
    shell.containerPath = containerPath ? containerPath : "";

    ReadBackgroundColor();
    // Nothing is registered with the toolkit, so the unknown-error box of a failed
    // registration has no cause here.
    shell.maximised = ReadSetting(kSettingSize) == 0;
    if (!CreateMainWindow()) {
        DestroyMainWindow();
        return 0;
    }
    shell.running = true;
    if (!InitApplication()) {
        AbandonStartUp();
        return 0;
    }
    UpdateTitle();
    // The picture is read and decoded while the window manager maps the window.
    PrefetchContainerPicture(shell.containerPath.empty() ? nullptr : shell.containerPath.c_str());
    PlaceNormalWindow(*shell.window);
    // Showing lays the window out at its normal size first, and the window manager's answer
    // brings the size it is shown at: buffers and paints for the first would only hold up
    // the request to map the window.
    HoldBoardSize(true);
    if (shell.maximised)
        shell.window->showMaximized();
    else
        shell.window->showNormal();
    HoldBoardSize(false);
    // The empty board is painted before the container is read. A window manager maps and
    // sizes the window a round trip later, so wait (a second at most) until it is exposed:
    // making then lays the board out for the window's real size, which the board has by
    // then even when no size came after showing.
    const uint32_t shown = TimeGetTime();
    while (!IsExposed(*shell.window) && TimeGetTime() - shown < kShowWaitMs) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SyncBoardSize();
    PumpMessages();
    RepaintWindow();
    const int read = ReadStartingGame();
    DropPrefetchedPicture(); // what the read did not take
    if (!read) {
        AbandonStartUp();
        return 0;
    }
    InstallAccelerators(*shell.window);
    WatchQuitSignals(QuitOnSignal);
    // The desktop session ending: the game is kept now, the session may end us any moment.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, shell.window,
                     [](QSessionManager&) { KeepGameNow(); });
    return 1;
}

int InitApplication() {
    BuildMenuBar(*shell.window);
    const int haveWindowDC = GetWindowDC();
    std::strncpy(appCaption, LoadString(StringCaption, kAppCaptionSize).c_str(),
                 kAppCaptionSize - 1);
    if (!haveWindowDC) return 0;
    if (ReadSetting(kSettingSound) != 0) SetFlags(FlagSound);
    SetCursor(CursorKind::Arrow);
    SeedRandom(uint32_t(std::time(nullptr)));
    if (!InitViewDCs()) return 0;
    if (!Timer_Begin()) return 0;
    shell.timersStarted = true;
    if (!InitBoxes()) return 0;
    return 1;
}

void ShutdownApplication() {
    if (!shell.running) return;
    shell.running = false;
    EndKeeping();
    ClearFlags(FlagSound);
    EndClocksWithoutWindow(); // its destructor clears the stop request: end it first
    SetFlags(FlagStopClock);
    Progress_End();
    const uint32_t start = TimeGetTime();
    while (busyCount.load() != 0 && TimeGetTime() - start < kAnimationWaitMs)
        std::this_thread::yield();
    if (shell.timersStarted) {
        Timer_End();
        shell.timersStarted = false;
    }
    StopSound();
    busyCount.store(0);
    ReleasePuzzle();
    lastNeighbour = -1;
    FreeBoxes();
    ReleaseViewDCs();
    ReleaseWindowDC();
}

int RunApplication() {
    if (!StartApplication(nullptr)) return 1; // the failing step has told the user why
    ReportFirstDrawnBoard();
    shell.inLoop = true;
    QApplication::exec();
    shell.inLoop = false;
    // Whatever ended the loop, the timer thread is stopped before the process ends.
    ShutdownApplication();
    DestroyMainWindow();
    return 0;
}

const char* ContainerPath() {
    return shell.containerPath.empty() ? nullptr : shell.containerPath.c_str();
}

void CheckMenuItem(int command, bool checked) {
    shell.checked[command] = checked;
    auto it = shell.items.find(command);
    if (it == shell.items.end()) return;
    // Unchecked items show no box at all, as a plain menu item does.
    it->second->setCheckable(checked);
    it->second->setChecked(checked);
}

bool MenuItemChecked(int command) {
    auto it = shell.checked.find(command);
    return it != shell.checked.end() && it->second;
}

void ShowAboutBox() {
    const QString text = QStringLiteral("Jigsaw ") + QStringLiteral(JIGSAW_VERSION);
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(appCaption), text,
                    QMessageBox::Ok, MainWindow());
    box.exec();
}

bool StartedMaximised() {
    return shell.maximised;
}

void DestroyMainWindowForTest() {
    ShutdownApplication();
    DestroyMainWindow();
}

void SetExitAfterSignalForTest(void (*exit)(int status)) {
    shell.exitAfterSignal = exit ? exit : std::_Exit;
}
