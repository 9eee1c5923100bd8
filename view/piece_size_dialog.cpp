// The piece-size dialog: a QDialog with the slider, the labels and a framed preview whose
// sample piece is composed with our raster calls from the "mask" bitmap and the picture.
#include "view/piece_size_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "board/background.h"
#include "dialogs/dialog_window_qt.h"
#include "geometry/puzzle_model.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "resources/strings.h"
#include "services/bitmap_resources.h"
#include "services/errors.h"
#include "services/state_flags.h"

namespace {

constexpr int kPreviewControl = 1007;
constexpr int kSizeLabelControl = 1008;
constexpr int kSliderControl = 1012;
constexpr int kLowLabelControl = 1013;
constexpr int kHighLabelControl = 1014;
constexpr int kMaxPercent = 400;
constexpr int kPreviewSide = 242;          // the framed area; the sample is drawn inside the frame
constexpr double kMaskPixelsPerCell = 160; // of the mask, for one cell at zoom 1

// The preview buffers: made on first use, released when the dialog closes.
struct SizePreview {
    std::unique_ptr<DC> compose, picture, mask;
    double sx = 0, sy = 0; // cell at zoom 1 per 160 mask pixels
    bool drawn = false;
};

struct PieceSizeState {
    int sizePercent = 100;
    int32_t samplePiece = 0;
    SizePreview preview;
    PieceSizeDialogSeen seen;
};
PieceSizeState state;

// The framed static area; it shows the compose buffer inside its one-pixel frame.
class PreviewFrame final : public QFrame {
  public:
    PreviewFrame() {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setFixedSize(kPreviewSide, kPreviewSide);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        const Bitmap* b = state.preview.compose ? state.preview.compose->GetBitmap() : nullptr;
        if (!b) return;
        QPainter painter(this);
        painter.drawImage(1, 1, ImageOfBitmap(*b, devicePixelRatioF()));
    }
};

void ReleasePreview() {
    state.preview.compose.reset();
    state.preview.picture.reset();
    state.preview.mask.reset();
}

bool MakePreviewBuffers(int w, int h) {
    SizePreview& p = state.preview;
    if (!p.compose) p.compose = std::make_unique<DC>(CreateBitmap(w, h));
    if (!p.picture) p.picture = std::make_unique<DC>(CreateBitmap(w, h));
    if (!p.compose->GetBitmap() || !p.picture->GetBitmap()) {
        ReportError(nullptr, ErrorCreateBitmap, __LINE__);
        ReleasePreview();
        return false;
    }
    if (!p.mask) {
        p.mask = std::make_unique<DC>(LoadBitmapResource("mask"));
        if (!p.mask->GetBitmap()) {
            ReportError(nullptr, ErrorLoadBitmap, __LINE__);
            ReleasePreview();
            return false;
        }
        p.sx = cellWidth / (zoom * kMaskPixelsPerCell);
        p.sy = cellHeight / (zoom * kMaskPixelsPerCell);
    }
    return true;
}

// The sample piece at factor (fx, fy) of the picture at zoom 1, composed and shown.
void DrawSizePreview(QWidget* frame, bool release, int32_t piece, double fx, double fy) {
    if (release) {
        ReleasePreview();
        return;
    }
    if (!frame || !IsValidPiece(piece) || fx <= 0 || fy <= 0) return;
    // The sample is composed on the device pixels inside the frame.
    const double ratio = frame->devicePixelRatioF();
    const int w = int(std::ceil((frame->width() - 2) * ratio));
    const int h = int(std::ceil((frame->height() - 2) * ratio));
    if (!MakePreviewBuffers(w, h)) return;
    SizePreview& p = state.preview;
    DC& mask = *p.mask;
    const int mw = mask.Width(), mh = mask.Height();
    const int dw = int(mw * fx * p.sx), dh = int(mh * p.sy * fy);
    StretchBlt(*p.picture, 0, 0, dw, dh, mask, 0, 0, mw, mh, Rop::NotSrcCopy);
    FillRect(*p.compose, {0, 0, w, h}, backgroundBrush.value_or(backgroundColor));
    // The same part of the picture whatever the current zoom: what the piece will show.
    const int sw = int(dw * zoom / fx), sh = int(dh * zoom / fy);
    StretchBlt(*p.picture, 0, 0, dw, dh, pictureDC, (pictureWidth - sw) >> 1,
               (pictureHeight - sh) >> 1, sw, sh, Rop::SrcPaint);
    StretchBlt(*p.compose, 0, 0, dw, dh, mask, 0, 0, mw, mh, Rop::SrcPaint);
    BitBlt(*p.compose, 0, 0, dw, dh, p.picture.get(), 0, 0, Rop::SrcAnd);
    p.drawn = true;
    frame->update();
}

QString SizeText(int percent) {
    char text[64];
    std::snprintf(text, sizeof text, "%s: %d%c", LoadString(StringSize), percent, '%');
    return QString::fromLatin1(text);
}

QString PercentText(int percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%c", percent, '%');
    return QString::fromLatin1(text);
}

// Test mode: notes what the dialog shows, moves the slider to the scripted percent and
// presses OK; Cancel without an answer.
void AnswerFromScript(QDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog] {
        auto* slider = static_cast<QSlider*>(FindControl(&dialog, kSliderControl));
        PieceSizeDialogSeen& seen = state.seen;
        seen.low =
            FindControl(&dialog, kLowLabelControl)->property("text").toString().toStdString();
        seen.high =
            FindControl(&dialog, kHighLabelControl)->property("text").toString().toStdString();
        seen.size =
            FindControl(&dialog, kSizeLabelControl)->property("text").toString().toStdString();
        seen.minimum = slider->minimum();
        seen.maximum = slider->maximum();
        seen.position = slider->value();
        seen.previewDrawn = state.preview.drawn;
        seen.preview.clear();
        if (const DC* compose = state.preview.compose.get(); compose && compose->GetBitmap()) {
            const Bitmap& b = *compose->GetBitmap();
            seen.previewWidth = b.Width();
            seen.previewHeight = b.Height();
            seen.preview.assign(b.Pixels(), b.Pixels() + size_t(b.Width()) * b.Height());
        }
        const std::optional<std::optional<std::string>> answer = TakeScriptedDialogAnswer();
        if (!answer || !*answer) {
            SendCommand(&dialog, kCancelControl);
            return;
        }
        int percent = 0;
        const std::string& text = **answer;
        std::from_chars(text.data(), text.data() + text.size(), percent);
        slider->setValue(percent);
        SendCommand(&dialog, kOkControl);
    });
}

} // namespace

int PieceSizeMinimum(double atZoom, int width, int height) {
    if (width <= 0 || height <= 0) return 10;
    const int least = std::max(int(atZoom / width * 1800), int(atZoom / height * 1800));
    return least > 10 ? least : 10;
}

int32_t SamplePiece(int gridRows, int gridColumns) {
    return ((gridRows - 1) >> 1) * gridColumns + ((gridColumns - 1) >> 1);
}

int PieceSizeDialog(double& factor) {
    if (!HasPuzzle()) return 0;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !IsUiThread()) return 0;
    state.samplePiece = SamplePiece(rows, columns);
    state.preview.drawn = false;
    const int minimum = PieceSizeMinimum(zoom, pictureWidth, pictureHeight);
    state.sizePercent = int(zoom * 100);

    QDialog dialog(MainWindow());
    dialog.setObjectName("DlgPieceSize");
    dialog.setWindowTitle(QString::fromLatin1(LoadString(StringSize)));
    dialog.setModal(true);
    auto* preview = new PreviewFrame;
    auto* size = new QLabel(SizeText(state.sizePercent));
    auto* slider = new QSlider(Qt::Horizontal);
    auto* low = new QLabel(PercentText(minimum));
    auto* high = new QLabel(PercentText(kMaxPercent));
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    SetControlId(preview, kPreviewControl);
    SetControlId(size, kSizeLabelControl);
    SetControlId(slider, kSliderControl);
    SetControlId(low, kLowLabelControl);
    SetControlId(high, kHighLabelControl);
    SetControlId(ok, kOkControl);
    SetControlId(cancel, kCancelControl);
    slider->setRange(minimum, kMaxPercent);
    slider->setValue(state.sizePercent);
    slider->setTickInterval(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setPageStep(1);
    ok->setDefault(true);

    auto* range = new QHBoxLayout;
    range->addWidget(low);
    range->addStretch();
    range->addWidget(high);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QGridLayout(&dialog);
    layout->addWidget(preview, 0, 0, Qt::AlignHCenter);
    layout->addWidget(size, 1, 0);
    layout->addWidget(slider, 2, 0);
    layout->addLayout(range, 3, 0);
    layout->addLayout(buttons, 4, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(slider, &QSlider::valueChanged, &dialog, [slider, size, preview] {
        const int percent = slider->value();
        if (percent == state.sizePercent) return;
        state.sizePercent = percent;
        size->setText(SizeText(percent));
        const double f = percent * 0.01;
        DrawSizePreview(preview, false, state.samplePiece, f, f);
    });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    const double f = state.sizePercent * 0.01;
    DrawSizePreview(preview, false, state.samplePiece, f, f);
    if (TestScriptEnabled()) AnswerFromScript(dialog);
    PlaceDialog(AsDialogWindow(&dialog), kPlaceCentred);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    DrawSizePreview(nullptr, true, 0, 0, 0);
    // The dialog opens during an animation, but a re-cut would pull the pieces from under it.
    if (!accepted || busyCount.load() != 0) return 0;
    factor = state.sizePercent * 0.01;
    return 1;
}

PieceSizeDialogSeen LastPieceSizeDialog() {
    return state.seen;
}
