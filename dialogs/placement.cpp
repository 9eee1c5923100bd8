// Dialog placement, and the control ids that the dialog layouts give their widgets.
#include "dialogs/placement.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include "dialogs/dialog_window_qt.h"
#include "platform/qt_bridge.h"

namespace {

constexpr const char* kControlIdProperty = "controlId";

} // namespace

PlacementPoint PlacementOrigin(int clientWidth, int clientHeight, int dialogWidth, int dialogHeight,
                               uint32_t flags) {
    const int W = clientWidth, H = clientHeight;
    const int w2 = dialogWidth >> 1, h2 = dialogHeight >> 1;
    PlacementPoint p;
    if (flags & PlaceQuarterDown) p.y = (H >> 2) - h2;
    if (flags & PlaceMiddleDown) p.y = (H >> 1) - h2;
    if (flags & PlaceThreeQuartersDown) p.y = H - (H >> 2) - h2;
    if (flags & PlaceBottom) p.y = H - 2 * h2;
    if (flags & PlaceLeft) p.x = 0;
    if (flags & PlaceQuarterAcross) p.x = (W >> 2) - w2;
    if (flags & PlaceMiddleAcross) p.x = (W >> 1) - w2;
    if (flags & PlaceThreeQuartersAcross) p.x = W - (W >> 2) - w2;
    if (flags & PlaceRight) p.x = W - 2 * w2;
    return p;
}

bool PlaceDialog(DialogWindow* dialog, uint32_t flags) {
    QWidget* widget = AsWidget(dialog);
    if (!widget) return false;
    // A window that was never sized gets its natural size now, as showing it would.
    if (!widget->testAttribute(Qt::WA_Resized)) widget->adjustSize();
    const QSize size = widget->frameGeometry().size();

    // The client area is what lies below the menu bar: the central widget of a main window.
    QWidget* client = MainWindow();
    if (auto* main = qobject_cast<QMainWindow*>(client); main && main->centralWidget())
        client = main->centralWidget();
    QRect area;
    if (client) {
        area = QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    PlacementPoint p =
        PlacementOrigin(area.width(), area.height(), size.width(), size.height(), flags);
    widget->move(area.topLeft() + QPoint(p.x, p.y));
    widget->show();
    return true;
}

DialogWindow* AsDialogWindow(QWidget* window) {
    return reinterpret_cast<DialogWindow*>(window);
}

QWidget* AsWidget(DialogWindow* window) {
    return reinterpret_cast<QWidget*>(window);
}

void SetControlId(QWidget* control, int id) {
    if (control) control->setProperty(kControlIdProperty, id);
}

Qt::WindowFlags CaptionlessDialogFlags() {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        flags |= Qt::FramelessWindowHint;
    return flags;
}

QWidget* FindControl(QWidget* window, int id) {
    if (!window) return nullptr;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        bool ok = false;
        if (child->property(kControlIdProperty).toInt(&ok) == id && ok) return child;
    }
    return nullptr;
}

bool SendCommand(QWidget* window, int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(window, id));
    if (!button) return false;
    emit button->clicked(false);
    return true;
}
