// The AUTOSOLVE dialog, built in code with the controls and ids of its layout.
#include "dialogs/auto_solve_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "dialogs/dialog_window_qt.h"
#include "dialogs/progress.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"

namespace {

// A dialog, so that Return presses the default button and Escape cancels; it is shown
// modeless.
class AutoSolveDialog final : public QDialog {
  public:
    AutoSolveDialog(QWidget* owner, const AutoSolveSlider& range, const AutoSolveDialogCalls& calls)
        : QDialog(owner, CaptionlessDialogFlags()), calls_(calls) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFont(QFont("MS Sans Serif", 8));
        setFixedSize(200, 104);

        auto* label = new QLabel("Solving...", this);
        label->setGeometry(8, 6, 184, 16);
        label->setAlignment(Qt::AlignCenter);
        SetControlId(label, kAutoSolveTextControl);

        auto* frame = new QFrame(this);
        frame->setGeometry(10, 26, 180, 18);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken); // etched
        SetControlId(frame, kAutoSolveBarControl);

        // Stop comes first in the tab order, so it has the focus and Space presses it.
        auto* stop = new QPushButton("Stop", this);
        stop->setGeometry(65, 76, 70, 22);
        stop->setDefault(true);
        SetControlId(stop, kAutoSolveStopControl);
        connect(stop, &QPushButton::clicked, this, &QWidget::close);
        stop->setFocus();

        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setGeometry(10, 48, 180, 24);
        slider_->setRange(range.minimum, range.maximum);
        slider_->setValue(range.position);
        slider_->setTickPosition(QSlider::TicksBelow);
        slider_->setTickInterval(1);
        slider_->setPageStep(1);
        slider_->setSingleStep(1);
        SetControlId(slider_, kAutoSolveSliderControl);
        connect(slider_, &QSlider::valueChanged, this, [this](int position) {
            if (calls_.sliderMoved) calls_.sliderMoved(position);
        });
    }

    QSlider* Slider() const { return slider_; }

    // Escape: Stop is the cancel button. A dialog would only hide.
    void reject() override { close(); }

  protected:
    void closeEvent(QCloseEvent* event) override {
        // Closed, the dialog no longer shows the progress; the game learns of the stop.
        Progress_WindowClosed(AsDialogWindow(this));
        if (calls_.stopped && !stopSent_) {
            stopSent_ = true;
            calls_.stopped();
        }
        QWidget::closeEvent(event); // a dialog's own would reject, that is close again
    }

  private:
    AutoSolveDialogCalls calls_;
    QSlider* slider_ = nullptr;
    bool stopSent_ = false;
};

// The dialog shown, if any: a handle from before it closed must not be followed.
QPointer<AutoSolveDialog> shownDialog;

AutoSolveDialog* AsAutoSolveDialog(DialogWindow* dialog) {
    return dialog && AsDialogWindow(shownDialog.data()) == dialog ? shownDialog.data() : nullptr;
}

} // namespace

DialogWindow* CreateAutoSolveDialog(const AutoSolveSlider& slider,
                                    const AutoSolveDialogCalls& calls) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    auto* dialog = new AutoSolveDialog(MainWindow(), slider, calls);
    shownDialog = dialog;
    PlaceDialog(AsDialogWindow(dialog), kPlaceCentred);
    const QPointer<QWidget> alive = dialog;
    PumpMessages();
    return alive ? AsDialogWindow(dialog) : nullptr;
}

AutoSolveSlider AutoSolveSliderOf(DialogWindow* dialog) {
    AutoSolveDialog* d = AsAutoSolveDialog(dialog);
    if (!d) return {0, 0, 0};
    return {d->Slider()->minimum(), d->Slider()->maximum(), d->Slider()->value()};
}

bool MoveAutoSolveSlider(DialogWindow* dialog, int position) {
    AutoSolveDialog* d = AsAutoSolveDialog(dialog);
    if (!d) return false;
    d->Slider()->setValue(position);
    return true;
}

bool PressAutoSolveStop(DialogWindow* dialog) {
    AutoSolveDialog* d = AsAutoSolveDialog(dialog);
    return d && SendCommand(d, kAutoSolveStopControl);
}
