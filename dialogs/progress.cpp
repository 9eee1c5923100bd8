// The progress display: the PROGRESS dialog, and the bar painter that draws the bar with
// its percentage in two layers and shows it over the bar's frame control.
#include "dialogs/progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "dialogs/dialog_window_qt.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/errors.h"

ProgressDisplay progressDisplay;

namespace {

constexpr const char* kContext = "Progress::Progress";
// The caption of the program's own message boxes, which is empty.
constexpr const char* kAppCaption = "";

constexpr ColorRef kBarColor = Rgb(0, 0, 255);
constexpr ColorRef kBackColor = Rgb(255, 255, 255);
constexpr int kNoPercent = -1;

// The window's DC: what the bar shows, in the window's client coordinates. Either thread
// may draw into it; each change asks the UI thread, without waiting, to repaint the view.
class BarView;
struct BarWindowDC final : DC, SurfaceSink, std::enable_shared_from_this<BarWindowDC> {
    BarWindowDC() { sink = this; }

    bool Create(int width, int height) {
        std::lock_guard lock(mutex);
        Select(CreateBitmap(width, height));
        return GetBitmap() != nullptr;
    }
    void BeginChange() override { mutex.lock(); }
    void EndChange(const Rect& changed) override {
        if (!changed.IsEmpty() && !repaintPosted) {
            repaintPosted = true;
            PostToUiThread([dc = shared_from_this()] { dc->ServeRepaint(); });
        }
        mutex.unlock();
    }
    void ServeRepaint();

    std::mutex mutex; // guards the pixels and repaintPosted
    bool repaintPosted = false;
    QPointer<BarView> view; // UI thread only
};

// Shows the bar: a child of the window lying over the inside of the bar's frame control,
// painting that part of the window's DC.
class BarView final : public QWidget {
  public:
    // area in the window's logical pixels, deviceArea the same in the DC's device pixels.
    BarView(QWidget* window, std::shared_ptr<BarWindowDC> dc, const QRect& area,
            const QRect& deviceArea)
        : QWidget(window), dc_(std::move(dc)), deviceArea_(deviceArea) {
        setGeometry(area);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        raise();
        show();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        std::lock_guard lock(dc_->mutex);
        const Bitmap* bitmap = dc_->GetBitmap();
        if (!bitmap) return;
        painter.drawImage(QPoint(0, 0), ImageOfBitmap(*bitmap, devicePixelRatioF()), deviceArea_);
    }

  private:
    std::shared_ptr<BarWindowDC> dc_;
    QRect deviceArea_;
};

void BarWindowDC::ServeRepaint() {
    {
        std::lock_guard lock(mutex);
        repaintPosted = false;
    }
    if (view) view->update();
}

// The bar painter. The bar is drawn in two layers of the bar's size: the text layer holds
// the percentage in blue on white, the bar layer the blue bar on white; XOR and an
// inversion combine them into the bar with the text blue on white and white on blue.
class Progress {
  public:
    Progress(QWidget* window, int barId);
    ~Progress();
    // Draws value v, with or without the text: 0 when the display is gone, else 1.
    int Draw(int32_t v, bool withText);
    // Empties the bar and erases the text, keeping total and value.
    void Clear();
    bool CanDraw() const {
        return barWindowDC && textLayer && textLayer->GetBitmap() && barLayer &&
               barLayer->GetBitmap();
    }

    char text[32] = {};
    std::shared_ptr<BarWindowDC> barWindowDC;
    std::unique_ptr<DC> textLayer, barLayer;
    int lastPercent = kNoPercent;
    const ColorRef barBrush = kBarColor;
    const ColorRef backBrush = kBackColor;
    int percent = 0;
    Rect barRect; // its right is its left: only left, top and bottom are used
    double pixelsPerPercent = 0;
    int textX = 0, textY = 0;
    Rect fillRect;
    int innerRight = 0, innerLeft = 0;
    int32_t total = 100;
    int32_t value = 0;
    QPointer<QWidget> window;
};

Progress::Progress(QWidget* shown, int barId) : window(shown) {
    if (QLayout* layout = shown->layout()) layout->activate();
    QRect frame;
    if (QWidget* bar = FindControl(shown, barId))
        frame = QRect(bar->mapTo(shown, QPoint(0, 0)), bar->size());
    // The layers and the window's DC are drawn in device pixels; the frame's inside is
    // what lies within its one logical pixel.
    const double ratio = shown->devicePixelRatioF();
    auto device = [ratio](int logical) { return int(std::lround(logical * ratio)); };
    const int left = device(frame.x() + 1), top = device(frame.y() + 1);
    const int right = device(frame.x() + frame.width() - 1);
    const int bottom = device(frame.y() + frame.height() - 1);
    innerLeft = left;
    innerRight = right;
    barRect = {left, top, left, bottom};
    pixelsPerPercent = (right - left) * 0.01;

    barWindowDC = std::make_shared<BarWindowDC>();
    if (!barWindowDC->Create(device(shown->width()), device(shown->height()))) {
        barWindowDC.reset();
        ReportError(kContext, ErrorGetDC, 134);
        return;
    }
    textLayer.reset(new (std::nothrow) DC);
    if (!textLayer) {
        ReportError(kContext, ErrorCreateDC, 138);
        return;
    }
    barLayer.reset(new (std::nothrow) DC);
    if (!barLayer) {
        ReportError(kContext, ErrorCreateDC, 140);
        return;
    }
    std::unique_ptr<Bitmap> textBitmap = CreateBitmap(right - left, bottom - top);
    if (!textBitmap) {
        ReportError(kContext, ErrorCreateBitmap, 142);
        return;
    }
    std::unique_ptr<Bitmap> barBitmap = CreateBitmap(right - left, bottom - top);
    if (!barBitmap) {
        ReportError(kContext, ErrorCreateBitmap, 144);
        return;
    }
    textLayer->Select(std::move(textBitmap));
    barLayer->Select(std::move(barBitmap));
    barWindowDC->view = new BarView(shown, barWindowDC, frame.adjusted(1, 1, -1, -1),
                                    QRect(left, top, right - left, bottom - top));

    textLayer->bkMode = BkMode::Transparent;
    textLayer->textColor = kBarColor;
    textLayer->textAlign = AlignCenter | AlignTop;

    fillRect = {0, 0, 0, bottom - top};
    textX = (right - left) / 2;
    textY = (bottom - top - GetTextExtent("100%").cy) / 2;
    total = 100;
    value = 0;
    Clear();
}

// On the UI thread (Progress_End sees to it).
Progress::~Progress() {
    if (barWindowDC) delete barWindowDC->view.data();
}

int Progress::Draw(int32_t v, bool withText) {
    value = v;
    if (!progressDisplay.progressWindow) return 0;
    if (total == 0) return 1;
    // Whole percent, exactly: 29 of 100 is 29 %, which a quotient in floating point misses.
    percent = int(std::clamp<int64_t>(int64_t(v) * 100 / total, 0, 100));
    std::snprintf(text, sizeof text, "%d%c", percent, '%');
    if (percent == lastPercent) return 1;

    if (CanDraw()) {
        const int width = innerRight - innerLeft;
        fillRect.right = width;
        FillRect(*textLayer, fillRect, backBrush);
        if (withText) TextOut(*textLayer, textX, textY, text);
        FillRect(*barLayer, fillRect, backBrush);
        fillRect.right = int(pixelsPerPercent * percent + 0.5);
        FillRect(*barLayer, fillRect, barBrush);
        BitBlt(*barLayer, 0, 0, width, fillRect.bottom, textLayer.get(), 0, 0, Rop::SrcInvert);
        BitBlt(*barLayer, 0, 0, width, fillRect.bottom, nullptr, 0, 0, Rop::DstInvert);
        BitBlt(*barWindowDC, barRect.left, barRect.top, width, barRect.bottom - barRect.top,
               barLayer.get(), 0, 0, Rop::SrcCopy);
    }
    lastPercent = percent;
    return 1;
}

void Progress::Clear() {
    const int32_t keptTotal = total, keptValue = value;
    total = 100;
    value = 0;
    // An emptied bar shows no percentage: forgetting the last one makes sure that this
    // draw happens and that the next one writes its text, 0 % included.
    lastPercent = kNoPercent;
    Draw(0, false);
    lastPercent = kNoPercent;
    total = keptTotal;
    value = keptValue;
}

// The PROGRESS dialog: no caption, "Working...", the bar's black frame and Stop. Stop,
// or any other close, ends the display as far as the work is concerned.
class ProgressDialog final : public QWidget {
  public:
    explicit ProgressDialog(QWidget* owner) : QWidget(owner, CaptionlessDialogFlags()) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFont(QFont("Verdana", 10));
        setFixedSize(240, 92);

        auto* label = new QLabel("Working...", this);
        label->setGeometry(8, 8, 224, 18);
        label->setAlignment(Qt::AlignCenter);
        SetControlId(label, kProgressTextControl);

        auto* frame = new QFrame(this);
        frame->setGeometry(12, 32, 216, 20);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        QPalette black = frame->palette();
        black.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(black);
        SetControlId(frame, kProgressBarControl);

        auto* stop = new QPushButton("Stop", this);
        stop->setGeometry(85, 60, 70, 24);
        stop->setDefault(true);
        SetControlId(stop, kProgressStopControl);
        connect(stop, &QPushButton::clicked, this, &QWidget::close);
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        Progress_WindowClosed(AsDialogWindow(this));
        QWidget::closeEvent(event);
    }
};

// The bar painter and the window it was shown in, next to progressDisplay.
struct PainterState {
    std::mutex mutex;              // guards progress against the timer thread's steps
    Progress* progress = nullptr;  // the current bar painter
    QPointer<QWidget> shownWindow; // UI thread only: progressWindow, while it lives
};
PainterState barPainter;

// Steps come far faster than frames: pumping on each one costs more than the work.
constexpr auto kPumpInterval = std::chrono::milliseconds(16);
std::chrono::steady_clock::time_point lastPump; // UI thread only

void PumpOnUiThread() {
    if (!IsUiThread()) return;
    PumpMessages();
    lastPump = std::chrono::steady_clock::now();
}

// At most once a frame, which still lets the bar repaint and Stop be pressed.
void PumpOnUiThreadOncePerFrame() {
    if (IsUiThread() && std::chrono::steady_clock::now() - lastPump >= kPumpInterval)
        PumpOnUiThread();
}

} // namespace

int Progress_Begin(DialogWindow* parent, const char* text, int barId, int textId,
                   uint32_t placement) {
    Progress_End(); // one display at a time
    progressDisplay.barControl = barId;
    progressDisplay.textControl = textId;
    QWidget* window = AsWidget(parent);
    if (progressDisplay.ownDialog)
        window = qobject_cast<QApplication*>(QCoreApplication::instance())
                     ? new ProgressDialog(MainWindow())
                     : nullptr;
    barPainter.shownWindow = window;
    progressDisplay.progressWindow = AsDialogWindow(window);
    if (!window) return 0;
    if (QWidget* stop = FindControl(window, kProgressStopControl))
        stop->setEnabled(!progressDisplay.stopDisabled);
    // Pumping lets Stop be pressed, which deletes the dialog: look again after each pump.
    const QPointer<QWidget> alive = window;
    Progress_SetText(text);
    PumpOnUiThread();
    if (!alive) return 0;
    PlaceDialog(AsDialogWindow(window), placement);

    auto* made = new (std::nothrow) Progress(window, barId);
    if (!made) {
        // Reported in the way that shows no box: the text as context, the empty caption as
        // the text.
        ShowErrorBox(LoadString(ErrorCreateProgress), kAppCaption, 235);
        return 0;
    }
    {
        std::lock_guard lock(barPainter.mutex);
        barPainter.progress = made;
    }
    PumpOnUiThread();
    return 1;
}

void Progress_SetText(const char* text) {
    if (!progressDisplay.progressWindow) return;
    auto set = [id = progressDisplay.textControl, line = QString::fromLatin1(text ? text : "")] {
        if (QWidget* control = FindControl(barPainter.shownWindow, id))
            control->setProperty("text", line);
    };
    if (!IsUiThread()) return PostToUiThread(set);
    set();
    PumpOnUiThread();
}

void Progress_SetTotal(int32_t total) {
    std::lock_guard lock(barPainter.mutex);
    if (!barPainter.progress) return;
    barPainter.progress->total = total;
    barPainter.progress->Draw(0, true);
}

int Progress_Step(int32_t value) {
    if (!progressDisplay.progressWindow) return 0;
    PumpOnUiThreadOncePerFrame();
    std::lock_guard lock(barPainter.mutex);
    return barPainter.progress ? barPainter.progress->Draw(value, true) : 0;
}

void Progress_End() {
    DialogWindow* window = progressDisplay.progressWindow.exchange(nullptr);
    Progress* ended = nullptr;
    {
        std::lock_guard lock(barPainter.mutex);
        std::swap(ended, barPainter.progress);
    }
    // The window is the UI thread's: from the timer thread the rest is handed over there
    // without waiting.
    auto finish = [window, ended] {
        if (window && AsDialogWindow(barPainter.shownWindow) == window)
            SendCommand(barPainter.shownWindow, kProgressStopControl);
        delete ended;
    };
    if (IsUiThread())
        finish();
    else
        PostToUiThread(finish);
}

void Progress_DisableStop(uint32_t flag) {
    progressDisplay.stopDisabled = flag;
}

void Progress_WindowClosed(DialogWindow* window) {
    progressDisplay.progressWindow.compare_exchange_strong(window, nullptr);
}

void ResetProgressDisplay() {
    Progress_End();
    progressDisplay.ownDialog = 0;
    progressDisplay.stopDisabled = 0;
    progressDisplay.barControl = 0;
    progressDisplay.textControl = 0;
}

DC* ProgressWindowDC() {
    std::lock_guard lock(barPainter.mutex);
    return barPainter.progress && barPainter.progress->CanDraw()
               ? barPainter.progress->barWindowDC.get()
               : nullptr;
}

Rect ProgressBarRect() {
    std::lock_guard lock(barPainter.mutex);
    if (!barPainter.progress || !barPainter.progress->CanDraw()) return {};
    const Progress& p = *barPainter.progress;
    return {p.innerLeft, p.barRect.top, p.innerRight, p.barRect.bottom};
}
