// The solved notice: a label in the board area that hides itself at the next mouse press or
// key press anywhere in the program, letting that press go on to do what it does.
#include "view/solved_notice.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <cstdio>

#include "board/joining.h"
#include "platform/ui.h"
#include "view/board_widget.h"

namespace {

constexpr int kMargin = 24;

class SolvedNotice final : public QLabel {
  public:
    explicit SolvedNotice(QWidget* parent) : QLabel(parent) {
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("QLabel { background: rgb(255, 255, 224); color: black;"
                                     " border: 2px solid #404040; border-radius: 8px;"
                                     " padding: 12px 24px; font-size: 20pt; font-weight: bold; }"));
    }

    // Every press in the program is watched only while the notice is shown.
    void Show() {
        qApp->installEventFilter(this);
        show();
    }
    void Hide() {
        hide();
        qApp->removeEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) Hide();
        return QLabel::eventFilter(watched, event);
    }
};

QPointer<SolvedNotice> notice;

void PostNotice(uint32_t playMs) {
    PostToUiThread([playMs] { ShowSolvedNotice(playMs); });
}

} // namespace

std::string SolvedNoticeText(uint32_t playMs) {
    const uint32_t s = playMs / 1000, m = s / 60, h = m / 60;
    char text[48];
    if (h)
        std::snprintf(text, sizeof text, "Solved in %u:%02u:%02u", h, m % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "Solved in %u:%02u", m, s % 60);
    return text;
}

void InstallSolvedNotice() {
    SetSolvedListener(PostNotice);
}

void UninstallSolvedNotice() {
    SetSolvedListener(nullptr);
    HideSolvedNotice();
}

void ShowSolvedNotice(uint32_t playMs) {
    QWidget* area = BoardArea();
    if (!area) return;
    if (!notice || notice->parentWidget() != area) {
        delete notice.data();
        notice = new SolvedNotice(area);
    }
    notice->setText(QString::fromLatin1(SolvedNoticeText(playMs)));
    notice->adjustSize();
    notice->move((area->width() - notice->width()) / 2, kMargin);
    notice->raise();
    notice->Show();
}

void HideSolvedNotice() {
    if (notice) notice->Hide();
}

std::string ShownSolvedNotice() {
    return notice && !notice->isHidden() ? notice->text().toStdString() : std::string();
}
