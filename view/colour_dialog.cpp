// The colour dialog, and the background colour chosen with it.
#include "view/colour_dialog.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QTimer>

#include <cstdio>
#include <sstream>
#include <string>

#include "board/background.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"
#include "services/settings.h"
#include "timers/timer.h"

namespace {

QColor ToQColor(ColorRef c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

ColorRef FromQColor(const QColor& c) {
    return Rgb(c.red(), c.green(), c.blue());
}

// "#rrggbb", optionally followed by "@n": the colour, and the custom slot the user put
// it into (-1 for none). False for anything else.
bool ParseColourAnswer(const std::string& text, QColor& colour, int& slot) {
    std::istringstream in(text);
    std::string name, extra;
    in >> name >> extra;
    colour = QColor(QString::fromLatin1(name));
    slot = -1;
    if (!extra.empty() && (extra[0] != '@' || std::sscanf(extra.c_str() + 1, "%d", &slot) != 1))
        return false;
    return colour.isValid() && slot < kCustomColourCount;
}

} // namespace

int ChooseCustomColour(ColorRef& colour) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !IsUiThread()) return 0;
    for (int i = 0; i < kCustomColourCount && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, ToQColor(customColours[i]));
    QColorDialog dialog(ToQColor(colour), MainWindow());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (TestScriptEnabled()) {
        // The scripted answer picks the colour (and maybe a custom slot) and presses OK;
        // none, or one that is not a colour, presses Cancel.
        QTimer::singleShot(0, &dialog, [&dialog] {
            std::optional<std::optional<std::string>> answer = TakeScriptedDialogAnswer();
            QColor chosen;
            int slot = -1;
            if (!answer || !*answer || !ParseColourAnswer(**answer, chosen, slot)) {
                dialog.reject();
                return;
            }
            dialog.setCurrentColor(chosen);
            if (slot >= 0) QColorDialog::setCustomColor(slot, chosen);
            dialog.accept();
        });
    }
    const bool chosen = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < kCustomColourCount && i < QColorDialog::customCount(); ++i)
        customColours[i] = FromQColor(QColorDialog::customColor(i));
    if (!chosen) return 0;
    colour = FromQColor(dialog.selectedColor());
    return 1;
}

void ChooseBackground() {
    if (!ChooseCustomColour(backgroundColor)) return;
    {
        TimerListGuard guard;
        PaintBackground(true);
        const Rect client = ClientRect();
        RedrawWindowRect(client);
        Present(OffsetRect(client, scrollX, scrollY));
    }
    WriteSetting(kSettingBackgroundColor.red, RedOf(backgroundColor));
    WriteSetting(kSettingBackgroundColor.green, GreenOf(backgroundColor));
    WriteSetting(kSettingBackgroundColor.blue, BlueOf(backgroundColor));
    for (int i = 0; i < kCustomColourCount; ++i)
        WriteSetting(kSettingCustomColor, i, int(customColours[i]));
}
