/*
 * Shows the window that turns a picture into a playable puzzle file and lists the puzzles already
 * made. LoadPicture reads and scales on a worker thread and posts the result to PictureLoaded;
 * UpdatePlan then works out the grid and file size from the fields, and Make checks the input and
 * writes the file on the same kind of thread, ending in Made. One piece of work runs at a time:
 * busy locks the fields on the UI thread, and cancel is the flag the worker reads. Widgets are
 * touched on the UI thread, so results and stages travel through PostBack.
 */
#include "maker/maker_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "container/zoom.h"
#include "geometry/puzzle_model.h"
#include "maker/puzzles_folder.h"
#include "maker/scaled_picture.h"
#include "platform/image_files.h"
#include "platform/qt_bridge.h"
#include "platform/toolkit_start.h"
#include "platform/ui.h"

namespace {

const char kTitle[] = "Make a jigsaw puzzle";
// The picture shows within this box.
constexpr int kPreviewWidth = 480, kPreviewHeight = 360;

// A static inside the function is built on first use, so the listener can be set at any point of
// program start.
std::function<void(MakeStage)>& StageListener() {
    static std::function<void(MakeStage)> listener;
    return listener;
}

// The switch has no default, so a compiler can warn when a new stage lacks its text; the empty
// string answers a value outside the enum.
const char* StageText(MakeStage stage) {
    switch (stage) {
    case MakeStage::Reading:
        return "Reading the picture...";
    case MakeStage::Scaling:
        return "Scaling the picture...";
    case MakeStage::Cutting:
        return "Cutting the pieces...";
    case MakeStage::Writing:
        return "Writing the puzzle...";
    }
    return "";
}

// Paths and messages are kept as bytes in the system's local encoding and become QString for the
// widgets; ToLocal is the way back. Both directions must use the same encoding, or a path stored
// in a list item would no longer name its file.
QString FromLocal(const std::string& text) {
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

std::string ToLocal(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Units are decimal: 845300 gives "845 kB" and 1540000 gives "1.5 MB". The change comes at exactly
// 1000000, which reads "1.0 MB".
std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes < 1000 * 1000)
        std::snprintf(text, sizeof text, "%.0f kB", double(bytes) / 1000);
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1000 * 1000));
    return text;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string LastPart(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The sample puzzle that comes with the program: installed under libexec, or beside the
// build's bin folder.
std::string SamplePuzzle() {
    const std::string self = ProgramPath();
    const std::string bin = self.substr(0, self.find_last_of('/'));
    // The first place that fits wins, and an empty string means no sample. The file must be
    // executable as well as readable, because a puzzle is played by starting it.
    for (const char* place : {"/../libexec/jigsaw/sample-puzzle", "/../sample-puzzle"}) {
        const std::string path = bin + place;
        if (access(path.c_str(), R_OK | X_OK) == 0) return path;
    }
    return {};
}

// What reading a picture gives the window: the picture to store and how it shows.
struct LoadedPicture {
    std::string path;
    StoredPicture stored;
    QImage preview;
    uint64_t fittedBmpBytes = 0, fullBmpBytes = 0; // the stored picture's size both ways
};

// Lives on the UI thread and deletes itself on closing. The worker's functions hold a plain this,
// which stays valid because the destructor waits for the thread.
class MakerWindow final : public QWidget {
  public:
    explicit MakerWindow(const MakeOptions& preset);
    ~MakerWindow() override;
    void Start(const std::string& picture);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* MakePage();
    QWidget* ListPage();
    void ChoosePicture();
    void LoadPicture(const std::string& path);
    void PictureLoaded(std::shared_ptr<const LoadedPicture> loaded, const std::string& why);
    void UpdatePlan();
    void Make(bool play);
    void Made(bool ok, const std::string& why, const std::string& path, uint32_t seed, bool play);
    void RefreshList();
    void PlaySelected();
    void DeleteSelected();
    void SetBusy(bool busy);
    void ShowStage(MakeStage stage);
    void Say(const std::string& text, bool failure);
    // Runs work on the making thread; what it posts back reaches this window only while
    // it exists.
    void RunAside(std::function<void()> work);
    void PostBack(std::function<void()> work);
    MakeProgress Progress();

    // Starting values from the caller. The full-size box writes its choice back here; the other
    // fields are read when a puzzle is made, and what has no field, such as the player, passes
    // through unchanged.
    MakeOptions preset;
    std::shared_ptr<const LoadedPicture> picture;
    std::thread worker;
    // Atomic because the UI thread sets it while the worker reads it.
    std::atomic<bool> cancel{false};
    bool busy = false;
    size_t ownPuzzles = 0; // listed from the folder, the sample not counted
    // Becomes null when the window is destroyed, which is how work posted earlier learns that it
    // must not run.
    QPointer<MakerWindow> self{this};

    QTabWidget* tabs = nullptr;
    QLabel* pictureView = nullptr;
    QSpinBox* pieces = nullptr;
    QSlider* piecesSlider = nullptr;
    QLabel* grid = nullptr;
    QComboBox* zoomChoice = nullptr;
    QLineEdit* seed = nullptr;
    QCheckBox* saved = nullptr;
    QCheckBox* fullSize = nullptr;
    QLineEdit* name = nullptr;
    QLabel* folder = nullptr;
    QLabel* size = nullptr;
    QLabel* pictureSize = nullptr;
    QLabel* stage = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancelButton = nullptr;
    QLabel* message = nullptr;
    QPushButton* choose = nullptr;
    QPushButton* make = nullptr;
    QPushButton* makeAndPlay = nullptr;
    QListWidget* puzzles = nullptr;
    QPushButton* play = nullptr;
    QPushButton* remove = nullptr;
};

// Both pages must exist before the last two calls, since UpdatePlan and RefreshList write to
// widgets that MakePage and ListPage create.
MakerWindow::MakerWindow(const MakeOptions& options) : preset(options) {
    setObjectName("makerWindow");
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    tabs->addTab(MakePage(), "New puzzle");
    tabs->addTab(ListPage(), "My puzzles");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    UpdatePlan();
    RefreshList();
}

// The thread must be joined before the members go: it uses cancel and self, and destroying a
// joinable std::thread ends the program. Closing during a read waits for the read to finish,
// because that work looks at cancel only afterwards.
MakerWindow::~MakerWindow() {
    cancel = true;
    if (worker.joinable()) worker.join();
}

QWidget* MakerWindow::MakePage() {
    auto* page = new QWidget;
    pictureView = new QLabel("Drop a picture here, or choose one.");
    pictureView->setObjectName("picture");
    pictureView->setAlignment(Qt::AlignCenter);
    pictureView->setMinimumSize(kPreviewWidth, kPreviewHeight);
    pictureView->setFrameShape(QFrame::StyledPanel);
    choose = new QPushButton("Choose a picture...");
    choose->setObjectName("choose");
    connect(choose, &QPushButton::clicked, this, [this] { ChoosePicture(); });

    pieces = new QSpinBox;
    pieces->setObjectName("pieces");
    piecesSlider = new QSlider(Qt::Horizontal);
    piecesSlider->setObjectName("piecesSlider");
    piecesSlider->setRange(kMinPieces, kMaxPieces);
    pieces->setRange(kMinPieces, kMaxPieces);
    // A preset outside the range is clamped, and the slider copies the result, so both controls
    // start equal before they are connected.
    pieces->setValue(std::clamp(preset.pieces, kMinPieces, kMaxPieces));
    piecesSlider->setValue(pieces->value());
    // The two controls drive each other without looping, because setValue emits nothing when the
    // value is already the same.
    connect(piecesSlider, &QSlider::valueChanged, pieces, &QSpinBox::setValue);
    connect(pieces, &QSpinBox::valueChanged, piecesSlider, &QSlider::setValue);
    connect(pieces, &QSpinBox::valueChanged, this, [this] { UpdatePlan(); });
    auto* piecesRow = new QHBoxLayout;
    piecesRow->addWidget(piecesSlider, 1);
    piecesRow->addWidget(pieces);

    grid = new QLabel;
    grid->setObjectName("grid");
    grid->setWordWrap(true);
    zoomChoice = new QComboBox;
    zoomChoice->setObjectName("zoom");
    // The percentage is stored as item data too: PictureLoaded looks it up there, and UpdatePlan
    // and Make read it back as a number.
    for (double step : kZoomSteps)
        zoomChoice->addItem(QString::number(int(step * 100)) + "%", int(step * 100));
    // Connected after the items are added: the first item changes the current index, and
    // UpdatePlan would then run while the size label and the buttons are still null.
    connect(zoomChoice, &QComboBox::currentIndexChanged, this, [this] { UpdatePlan(); });
    seed = new QLineEdit(preset.seed ? QString::number(*preset.seed) : QString());
    seed->setObjectName("seed");
    seed->setPlaceholderText("random");
    saved = new QCheckBox("Saved game");
    saved->setObjectName("saved");
    saved->setChecked(preset.saved);
    saved->setToolTip("The pieces stay where the cut scattered them; otherwise the puzzle "
                      "scatters them anew and asks for a time limit");
    fullSize = new QCheckBox("Keep every pixel");
    fullSize->setObjectName("fullSize");
    fullSize->setChecked(preset.size == StoredSize::Full);
    fullSize->setToolTip("Store the picture at its full size; otherwise a picture larger than "
                         "2560 x 1600 is scaled down to fit, for a smaller file");
    // The stored pixels depend on this choice, so a picture already loaded is read again from its
    // path. Connecting after setChecked keeps the preset itself from setting this off.
    connect(fullSize, &QCheckBox::toggled, this, [this](bool on) {
        preset.size = on ? StoredSize::Full : StoredSize::Fitted;
        if (picture) LoadPicture(picture->path);
    });
    name = new QLineEdit;
    name->setObjectName("name");
    folder = new QLabel(FromLocal(PuzzlesFolder()));
    folder->setObjectName("folder");
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folder->setWordWrap(true);
    size = new QLabel;
    size->setObjectName("size");
    pictureSize = new QLabel;
    pictureSize->setObjectName("pictureSize");

    auto* form = new QFormLayout;
    form->addRow("Picture:", pictureSize);
    form->addRow("Pieces:", piecesRow);
    form->addRow("", grid);
    form->addRow("Opens at:", zoomChoice);
    form->addRow("Seed:", seed);
    form->addRow("", saved);
    form->addRow("", fullSize);
    form->addRow("Name:", name);
    form->addRow("Folder:", folder);
    form->addRow("File size:", size);

    stage = new QLabel;
    stage->setObjectName("stage");
    progress = new QProgressBar;
    progress->setObjectName("progress");
    // ShowStage sets the stage's number plus one, so the first stage already shows some progress
    // and Writing fills the bar.
    progress->setRange(0, int(MakeStage::Writing) + 1);
    progress->setTextVisible(false);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setObjectName("cancel");
    // Only asks for the stop. The window stays busy until the worker posts its result, and the
    // disabled button shows that the request was taken.
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        cancel = true;
        cancelButton->setEnabled(false);
    });
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(stage);
    progressRow->addWidget(progress, 1);
    progressRow->addWidget(cancelButton);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(stage), static_cast<QWidget*>(progress),
                       static_cast<QWidget*>(cancelButton)})
        w->hide();

    message = new QLabel;
    message->setObjectName("message");
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    make = new QPushButton("Make");
    make->setObjectName("make");
    makeAndPlay = new QPushButton("Make and play");
    makeAndPlay->setObjectName("makeAndPlay");
    makeAndPlay->setDefault(true);
    connect(make, &QPushButton::clicked, this, [this] { Make(false); });
    connect(makeAndPlay, &QPushButton::clicked, this, [this] { Make(true); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(choose);
    buttons->addStretch(1);
    buttons->addWidget(make);
    buttons->addWidget(makeAndPlay);

    auto* settings = new QWidget;
    settings->setLayout(form);
    settings->setMinimumWidth(380);
    auto* top = new QHBoxLayout;
    top->addWidget(pictureView, 1);
    top->addWidget(settings);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top, 1);
    layout->addLayout(progressRow);
    layout->addWidget(message);
    layout->addLayout(buttons);
    return page;
}

QWidget* MakerWindow::ListPage() {
    auto* page = new QWidget;
    puzzles = new QListWidget;
    puzzles->setObjectName("puzzles");
    puzzles->setIconSize(QSize(96, 96));
    puzzles->setSpacing(2);
    connect(puzzles, &QListWidget::itemActivated, this, [this] { PlaySelected(); });
    // The item is null when the list is cleared or empty. The remove button is created a few lines
    // down, which is in time, as the list stays empty until the constructor calls RefreshList.
    connect(puzzles, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        remove->setEnabled(item && item->data(Qt::UserRole + 1).toBool());
    });
    puzzles->installEventFilter(this); // the Delete key
    play = new QPushButton("Play");
    play->setObjectName("play");
    remove = new QPushButton("Delete...");
    remove->setObjectName("delete");
    auto* another = new QPushButton("New puzzle from a picture...");
    connect(play, &QPushButton::clicked, this, [this] { PlaySelected(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(another, &QPushButton::clicked, this, [this] {
        tabs->setCurrentIndex(0);
        ChoosePicture();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(another);
    buttons->addStretch(1);
    buttons->addWidget(remove);
    buttons->addWidget(play);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(puzzles, 1);
    layout->addLayout(buttons);
    return page;
}

// Relies on the count that RefreshList made in the constructor: a given picture is loaded at once,
// someone with puzzles of their own sees the list, and anyone else is asked for a picture.
void MakerWindow::Start(const std::string& picturePath) {
    if (!picturePath.empty()) {
        LoadPicture(picturePath);
    } else if (ownPuzzles > 0) {
        tabs->setCurrentIndex(1);
        puzzles->setFocus();
    } else {
        ChoosePicture();
    }
}

void MakerWindow::ChoosePicture() {
    if (busy) return;
    const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // With no path chosen, the current picture and its settings stay as they are.
    if (auto path = OpenFileDialog("Choose a picture", ToLocal(start), PictureNameFilter()))
        LoadPicture(*path);
}

// Only the first address counts, and it must be a local file. Leaving the event unaccepted makes
// the toolkit refuse the drop.
void MakerWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!busy && !urls.isEmpty() && urls.front().isLocalFile()) event->acceptProposedAction();
}

// Return makes and plays, wherever the focus is on the making page: the fields leave it
// to the window.
void MakerWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The button's enabled state stands for all the conditions at once: a picture is there, the
    // grid fits and nothing is running. Otherwise the key goes on to the base class.
    if (enter && tabs->currentIndex() == 0 && makeAndPlay->isEnabled()) {
        makeAndPlay->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true consumes the key, so the list doesn't handle it as well.
bool MakerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == puzzles && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MakerWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Checked again at the drop, since work may have begun after the drag entered the window.
    if (busy || urls.isEmpty() || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    tabs->setCurrentIndex(0);
    LoadPicture(ToLocal(urls.front().toLocalFile()));
}

// The returned function runs on the making thread. The listener is called right there, while the
// window's own display is posted to the UI thread.
MakeProgress MakerWindow::Progress() {
    return [this](MakeStage s) {
        if (StageListener()) StageListener()(s);
        PostBack([this, s] { ShowStage(s); });
    };
}

// Call on the UI thread while not busy: the join would otherwise freeze the window until the old
// work ended. It can't be left out, because assigning to a joinable std::thread ends the program.
// Clearing cancel keeps an earlier Cancel from stopping the new work.
void MakerWindow::RunAside(std::function<void()> work) {
    if (worker.joinable()) worker.join(); // done already: its result has been posted
    cancel = false;
    SetBusy(true);
    worker = std::thread(std::move(work));
}

void MakerWindow::PostBack(std::function<void()> work) {
    // The pointer is tested when the work runs, on the thread that also destroys the window, so
    // the window can't vanish between test and call.
    PostToUiThread([window = self, work = std::move(work)] {
        if (window) work();
    });
}

void MakerWindow::LoadPicture(const std::string& path) {
    Say("", false);
    // The path and the size choice are captured by value, so the worker never reads preset while
    // the UI thread may change it.
    RunAside([this, path, size = preset.size, progress = Progress()] {
        auto loaded = std::make_shared<LoadedPicture>();
        loaded->path = path;
        std::string why;
        if (ReadPicture(path, loaded->stored, why, size, progress)) {
            // The file is read again for its header alone: the sizes the other choice gives.
            InputFile original;
            PictureSize unused;
            // If this second read fails, both sizes stay 0, which UpdatePlan takes as unknown and
            // leaves out.
            if (ReadInputFile(path, kMaxInputBytes, original, why)) {
                StoredPictureSize(original.bytes, StoredSize::Fitted, unused,
                                  loaded->fittedBmpBytes, why);
                StoredPictureSize(original.bytes, StoredSize::Full, unused, loaded->fullBmpBytes,
                                  why);
            }
            // The picture itself was read, and PictureLoaded treats any text here as a failure, so
            // a reason left by the size estimates must go.
            why.clear();
            // Fitted into the box, never enlarged.
            const BmpLayout& layout = loaded->stored.layout;
            // A picture of 200 × 100 asks for just that size, one of 4000 × 3000 for 480 × 360.
            loaded->preview =
                ScaledPicture(loaded->stored.file.bytes, std::min(layout.width, kPreviewWidth),
                              std::min(layout.height, kPreviewHeight));
        }
        // Cancel overrides any other outcome: even a picture read to the end is then thrown away.
        if (cancel) why = kMakingCancelled;
        PostBack([this, loaded, why] { PictureLoaded(loaded, why); });
    });
}

// Runs on the UI thread. On failure it returns before touching picture, so the one loaded earlier
// stays and can still be made into a puzzle.
void MakerWindow::PictureLoaded(std::shared_ptr<const LoadedPicture> loaded,
                                const std::string& why) {
    SetBusy(false);
    if (!why.empty()) {
        Say(why == kMakingCancelled ? "Cancelled: the picture was not read." : why, true);
        return;
    }
    picture = std::move(loaded);
    pictureView->setPixmap(QPixmap::fromImage(picture->preview));
    const BmpLayout& layout = picture->stored.layout;
    const int percent =
        preset.zoomPercent ? *preset.zoomPercent : StartZoomPercent(layout.width, layout.height);
    // The percentage has to be one of the listed steps; for any other findData gives -1 and the
    // box is left without a choice.
    zoomChoice->setCurrentIndex(zoomChoice->findData(percent));
    pictureSize->setText(QString("%1 × %2 pixels").arg(layout.width).arg(layout.height));
    name->setText(
        FromLocal(LastPart(FreePuzzlePath(PuzzlesFolder(), PuzzleNameOfPicture(picture->path)))));
    setWindowTitle(QString(kTitle) + " - " + FromLocal(LastPart(picture->path)));
    // Needed even after the zoom was set: if the index didn't change, no signal came and the plan
    // would still describe the previous picture.
    UpdatePlan();
    makeAndPlay->setFocus();
}

// Brings the grid text, the file size and both make buttons in line with the fields. It runs when
// the picture, the piece count or the zoom changes and when work ends, and it must cope with
// having no picture yet.
void MakerWindow::UpdatePlan() {
    if (!picture) {
        grid->setText("Choose a picture, or drop one on this window.");
        size->setText("");
        make->setEnabled(false);
        makeAndPlay->setEnabled(false);
        return;
    }
    const GridPlan plan =
        PlanGrid(picture->stored.layout, pieces->value(), zoomChoice->currentData().toInt());
    const bool fits = plan.refusal.empty();
    if (fits)
        grid->setText(QString("%1 × %2 = %3 pieces of %4 × %5 pixels")
                          .arg(plan.columns)
                          .arg(plan.rows)
                          .arg(plan.Pieces())
                          .arg(plan.cellWidth)
                          .arg(plan.cellHeight));
    else
        grid->setText(FromLocal(plan.refusal));
    grid->setStyleSheet(fits ? "" : "color: #b00000");
    struct stat player {};
    const std::string playerPath = preset.player.empty() ? DefaultPlayer() : preset.player;
    // The player's size goes into the estimate. If the player can't be found, a dash stands in for
    // the size, but the buttons still depend on the grid alone.
    if (fits && stat(playerPath.c_str(), &player) == 0) {
        const uint64_t bytes = PuzzleFileSize(uint64_t(player.st_size), picture->stored, plan);
        std::string text = SizeText(bytes);
        // Where the choice matters, the size the other choice would give.
        const bool full = preset.size == StoredSize::Full;
        const uint64_t shown = full ? picture->fullBmpBytes : picture->fittedBmpBytes;
        const uint64_t other = full ? picture->fittedBmpBytes : picture->fullBmpBytes;
        // Zero means unknown, and equal sizes mean the choice makes no difference. Otherwise the
        // picture's share is swapped: a 12 MB file with a 10 MB picture that would take 2 MB
        // scaled down shows "12.0 MB (scaled down: 4.0 MB)".
        if (shown && other && shown != other)
            text += (full ? " (scaled down: " : " (every pixel: ") +
                    SizeText(bytes - shown + other) + ")";
        size->setText(FromLocal(text));
    } else
        size->setText("-");
    make->setEnabled(fits && !busy);
    makeAndPlay->setEnabled(fits && !busy);
}

// Everything that can be refused or asked comes first, on the UI thread; the worker starts once
// the seed, the folder and the name are settled.
void MakerWindow::Make(bool andPlay) {
    if (busy || !picture) return;
    MakeOptions options = preset;
    options.pieces = pieces->value();
    options.zoomPercent = zoomChoice->currentData().toInt();
    options.saved = saved->isChecked();
    // A time limit from the preset is kept for a saved game only; a new game asks for one when it
    // is played.
    if (!options.saved) options.minutes.reset();
    const std::string seedText = ToLocal(seed->text().trimmed());
    // The field replaces the preset's seed, so clearing it leaves the seed unset, as the "random"
    // placeholder says.
    options.seed.reset();
    if (!seedText.empty()) {
        uint32_t value = 0;
        const char* end = seedText.data() + seedText.size();
        const auto [rest, error] = std::from_chars(seedText.data(), end, value);
        // All of the text must be a number that fits 32 bits: "12a" stops at the a, "-1" isn't
        // accepted, and 4294967296 is out of range.
        if (error != std::errc() || rest != end) {
            Say("The seed needs a whole number from 0 to 4294967295, not '" + seedText + "'.",
                true);
            return;
        }
        options.seed = value;
    }
    const std::string folderPath = PuzzlesFolder();
    std::string why;
    if (!MakeFolder(folderPath, why)) {
        Say(why, true);
        return;
    }
    const std::string safeName = SafePuzzleName(ToLocal(name->text()));
    const std::string path = folderPath + "/" + safeName;
    struct stat existing {};
    // lstat looks at the name itself, so a symbolic link counts as taken even when its target is
    // gone.
    if (lstat(path.c_str(), &existing) == 0) {
        const std::string question =
            "There is a puzzle named '" + safeName + "' already. Replace it?";
        if (MessageBox(question.c_str(), kTitle, BoxIcon::Question, BoxButtons::YesNo) != BoxYes)
            return;
    }
    Say("", false);
    // Holding its own share of the picture keeps the pixels alive for the whole run. The pointer
    // to cancel stays valid because the destructor joins the thread.
    RunAside([this, options, path, andPlay, stored = picture, progress = Progress()] {
        std::string failure;
        uint32_t seedUsed = 0;
        const bool ok =
            MakePuzzleFile(stored->stored, options, path, failure, progress, &cancel, &seedUsed);
        PostBack([this, ok, failure, path, seedUsed, andPlay] {
            Made(ok, failure, path, seedUsed, andPlay);
        });
    });
}

// Frees the fields and reloads the list before looking at the outcome, so both also happen after a
// failure or a cancel.
void MakerWindow::Made(bool ok, const std::string& why, const std::string& path, uint32_t seedUsed,
                       bool andPlay) {
    SetBusy(false);
    RefreshList();
    if (!ok) {
        Say(why == kMakingCancelled ? "Cancelled: no puzzle was written." : why, true);
        return;
    }
    if (andPlay) {
        std::string startWhy;
        // The window closes only once the puzzle has started; if it can't start, the window stays
        // to say why, and the finished file is kept.
        if (StartDetached(path, startWhy)) {
            close();
            return;
        }
        Say("The puzzle was made, but " + startWhy, true);
        return;
    }
    Say("Made '" + LastPart(path) + "' (seed " + std::to_string(seedUsed) + ").", false);
    // Worked out again now that the folder holds the new puzzle, ready for another one from the
    // same picture.
    name->setText(
        FromLocal(LastPart(FreePuzzlePath(PuzzlesFolder(), PuzzleNameOfPicture(picture->path)))));
}

void MakerWindow::RefreshList() {
    // Clearing destroys the items, so the selection is remembered by path and found again among
    // the new ones.
    const QString selected =
        puzzles->currentItem() ? puzzles->currentItem()->data(Qt::UserRole).toString() : QString();
    puzzles->clear();
    std::vector<PuzzleEntry> entries = ListPuzzles(PuzzlesFolder(), ThumbnailFolder());
    // Counted before the sample is added at the end, so an index below this number marks a puzzle
    // of the user's own.
    ownPuzzles = entries.size();
    PuzzleEntry sample;
    if (const std::string path = SamplePuzzle();
        !path.empty() && ReadPuzzleEntry(path, ThumbnailFolder(), sample)) {
        sample.name = "Sample puzzle";
        entries.push_back(sample);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const PuzzleEntry& e = entries[i];
        // Passing the list as parent adds the item to it and hands over ownership. The item
        // carries its path under UserRole and whether it may be deleted under UserRole + 1.
        auto* item =
            new QListWidgetItem(QIcon(FromLocal(e.thumbnail)),
                                FromLocal(e.name) + "\n" + QString::number(e.pieces) + " pieces, " +
                                    (e.saved ? "a saved game" : "a new game"),
                                puzzles);
        item->setData(Qt::UserRole, FromLocal(e.path));
        item->setData(Qt::UserRole + 1, i < ownPuzzles); // ours to delete; the sample is not
        if (item->data(Qt::UserRole).toString() == selected) puzzles->setCurrentItem(item);
    }
    // When the remembered puzzle is gone, for instance just deleted, the first row is selected
    // instead.
    if (!puzzles->currentItem() && puzzles->count() > 0) puzzles->setCurrentRow(0);
    play->setEnabled(puzzles->count() > 0);
    remove->setEnabled(puzzles->currentItem() &&
                       puzzles->currentItem()->data(Qt::UserRole + 1).toBool());
}

void MakerWindow::PlaySelected() {
    QListWidgetItem* item = puzzles->currentItem();
    if (!item) return;
    std::string why;
    if (StartDetached(ToLocal(item->data(Qt::UserRole).toString()), why))
        close();
    else
        MessageBox(why.c_str(), kTitle, BoxIcon::Warning);
}

void MakerWindow::DeleteSelected() {
    QListWidgetItem* item = puzzles->currentItem();
    // The button is disabled for the sample, but the Delete key comes here directly, so the mark
    // is checked again.
    if (!item || !item->data(Qt::UserRole + 1).toBool()) return;
    const std::string path = ToLocal(item->data(Qt::UserRole).toString());
    const std::string question = "Delete the puzzle '" + LastPart(path) + "'?";
    if (MessageBox(question.c_str(), kTitle, BoxIcon::Question, BoxButtons::YesNo) != BoxYes)
        return;
    if (unlink(path.c_str()) != 0) {
        const std::string why = "cannot delete '" + path + "': " + std::strerror(errno);
        MessageBox(why.c_str(), kTitle, BoxIcon::Warning);
    }
    // Also after a failure, since the file may have disappeared by other means and the list should
    // match the folder.
    RefreshList();
}

// Locks the fields and the whole list page while work runs, leaving Cancel usable. busy has to
// change first, because UpdatePlan reads it to decide on the make buttons, which is also why they
// aren't simply enabled here.
void MakerWindow::SetBusy(bool nowBusy) {
    busy = nowBusy;
    for (QWidget* w : {static_cast<QWidget*>(stage), static_cast<QWidget*>(progress),
                       static_cast<QWidget*>(cancelButton)})
        w->setVisible(busy);
    cancelButton->setEnabled(busy);
    progress->setValue(0);
    for (QWidget* w : {static_cast<QWidget*>(pieces), static_cast<QWidget*>(piecesSlider),
                       static_cast<QWidget*>(zoomChoice), static_cast<QWidget*>(seed),
                       static_cast<QWidget*>(saved), static_cast<QWidget*>(fullSize),
                       static_cast<QWidget*>(name), static_cast<QWidget*>(choose),
                       static_cast<QWidget*>(tabs->widget(1))})
        w->setEnabled(!busy);
    if (busy) {
        make->setEnabled(false);
        makeAndPlay->setEnabled(false);
    } else {
        UpdatePlan();
    }
}

void MakerWindow::ShowStage(MakeStage s) {
    // A stage that arrives after the work has ended is dropped.
    if (!busy) return;
    stage->setText(StageText(s));
    progress->setValue(int(s) + 1);
    // Once the writing has begun it ends whole: Cancel would leave nothing to take back.
    if (s == MakeStage::Writing) cancelButton->setEnabled(false);
}

void MakerWindow::Say(const std::string& text, bool failure) {
    message->setText(FromLocal(text));
    message->setStyleSheet(failure ? "color: #b00000" : "");
}

} // namespace

// Patterns *.png and *.jpg give "Pictures (*.png *.jpg *.PNG *.JPG)". Each pattern brings a
// leading space; substr(1) removes the first, and the one before the capitals separates the
// halves. At least one pattern is needed for that.
std::string PictureNameFilter() {
    // Each pattern in both cases: a camera's files are often named in capitals.
    std::string lower, upper;
    for (const std::string& pattern : ReadablePictureNameFilters()) {
        lower += " " + pattern;
        std::string capitals = pattern;
        // toupper is undefined for negative values other than EOF, hence the cast.
        for (char& c : capitals)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        upper += " " + capitals;
    }
    return "Pictures (" + lower.substr(1) + upper + ")";
}

// Nobody has to delete the window, as it does so itself on closing. It is shown before Start, so
// that a file dialog opens over a visible window.
void ShowMakerWindow(const std::string& picture, const MakeOptions& preset) {
    auto* window = new MakerWindow(preset);
    SetMainWindow(window);
    window->resize(window->sizeHint().expandedTo(QSize(900, 560)));
    window->show();
    window->Start(picture);
}

// The application object must exist before any widget, and the result is the event loop's exit
// status.
int RunMakerWindow(int argc, char** argv, const std::string& picture, const MakeOptions& preset) {
    HoldToolkitStartMessages(); // no display: one line and status 1, not an abort
    QApplication app(argc, argv);
    ReleaseToolkitStartMessages();
    KeepToolkitSettingsOff();
    ShowMakerWindow(picture, preset);
    return app.exec();
}

// Set the listener while nothing is being read or made: the worker calls it without a lock, on its
// own thread, so it must not touch widgets.
void SetMakingStageListener(std::function<void(MakeStage)> listener) {
    StageListener() = std::move(listener);
}
