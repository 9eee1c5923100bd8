// The small input dialogs: a prompt, one edit, OK and Cancel.
#include "dialogs/small_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>

#include "dialogs/dialog_window_qt.h"
#include "platform/qt_bridge.h"
#include "platform/ui.h"

namespace {

constexpr int kIntEditControl = 1002;
constexpr int kNameEditControl = 1009;
constexpr int kTimeLimitEditControl = 1021;

constexpr int kNameBufferSize = 128;
constexpr int kMaxNameLength = 16;
constexpr uint32_t kMaxMinutes = 999;

// The value of the open dialog (they are modal, one at a time).
struct SmallDialogState {
    int32_t intValue = 0;
    char name[kNameBufferSize] = {};
    uint32_t minutes = 0;
    std::vector<std::string> editTextsSeen;
};
SmallDialogState state;

bool CanShowDialogs() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && IsUiThread();
}

// An edit read as a number: blanks around decimal digits (with a minus sign where T is
// signed) that fit T; anything else reads as 0.
template <typename T> T ReadEditNumber(const QLineEdit& edit) {
    const std::string text = edit.text().trimmed().toStdString();
    T value{};
    const char* end = text.data() + text.size();
    auto [last, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && last == end ? value : T(0);
}

// Test mode: types the next scripted answer over the edit and presses OK, or Cancel for
// a cancelling answer or none at all. An answer that OK refuses leaves the dialog open for
// the next one.
void AnswerFromScript(QDialog& dialog, QLineEdit& edit, QPushButton& ok, QPushButton& cancel) {
    QTimer::singleShot(0, &dialog, [&dialog, &edit, &ok, &cancel] {
        state.editTextsSeen.push_back(edit.text().toLatin1().toStdString());
        std::optional<std::optional<std::string>> answer = TakeScriptedDialogAnswer();
        if (!answer || !*answer) {
            cancel.click();
            return;
        }
        edit.setText(QString::fromLatin1(**answer));
        ok.click();
        if (dialog.isVisible()) AnswerFromScript(dialog, edit, ok, cancel);
    });
}

// Runs one dialog. onOk decides what OK does: true closes the dialog with success, false
// keeps it open. True when it closed with OK.
bool RunEditDialog(const char* title, const char* prompt, int editId, const QString& text,
                   const std::function<bool(QLineEdit&)>& onOk) {
    if (!CanShowDialogs()) return false;
    QDialog dialog(MainWindow());
    dialog.setWindowTitle(QString::fromLatin1(title));
    dialog.setModal(true);

    auto* label = new QLabel(QString::fromLatin1(prompt));
    auto* edit = new QLineEdit(text);
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    SetControlId(edit, editId);
    SetControlId(ok, kOkControl);
    SetControlId(cancel, kCancelControl);
    ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QGridLayout(&dialog);
    layout->addWidget(label, 0, 0);
    layout->addWidget(edit, 1, 0);
    layout->addLayout(buttons, 2, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog, edit, &onOk] {
        if (onOk(*edit)) dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    edit->setFocus();
    edit->selectAll();

    if (TestScriptEnabled()) AnswerFromScript(dialog, *edit, *ok, *cancel);
    PlaceDialog(AsDialogWindow(&dialog), kPlaceCentred);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

int DlgGetInt(int initial) {
    state.intValue = initial;
    bool entered = RunEditDialog("Get integer", "Variable:", kIntEditControl,
                                 QString::number(initial), [](QLineEdit& edit) {
                                     state.intValue = ReadEditNumber<int32_t>(edit);
                                     return true;
                                 });
    return entered ? state.intValue : -1;
}

int DlgGetName(char* field, int max) {
    std::memset(state.name, 0, sizeof state.name);
    bool entered = RunEditDialog(
        "Box name", "Enter box name, please:", kNameEditControl, QString(), [](QLineEdit& edit) {
            QByteArray text = edit.text().toLatin1().left(kNameBufferSize - 1);
            std::memcpy(state.name, text.constData(), size_t(text.size()));
            state.name[text.size()] = '\0';
            if (text.size() <= kMaxNameLength) return true;
            MessageBox("Please, use names up to 16 characters length!", "Box name",
                       BoxIcon::Warning);
            state.name[kMaxNameLength] = '\0';
            edit.setText(QString::fromLatin1(state.name));
            edit.setFocus();
            return false;
        });
    if (!entered) return 0;
    if (field) {
        const size_t length = std::strlen(state.name);
        const size_t room = size_t(std::max(max, 0));
        const size_t n = length <= room ? length : size_t(std::max(max - 1, 0));
        std::memcpy(field, state.name, n);
        field[n] = '\0';
    }
    return 1;
}

uint32_t DlgGetTimeLimit(uint32_t initialMinutes) {
    state.minutes = initialMinutes;
    bool entered =
        RunEditDialog("Time limit", "Enter time limit in minutes, please:", kTimeLimitEditControl,
                      QString::number(initialMinutes), [](QLineEdit& edit) {
                          uint32_t minutes = ReadEditNumber<uint32_t>(edit);
                          if (minutes <= kMaxMinutes) {
                              state.minutes = minutes;
                              return true;
                          }
                          MessageBox("Too long time! Anybody can solve!", "Time", BoxIcon::Warning);
                          edit.setText(QString::number(kMaxMinutes));
                          edit.setFocus();
                          return false;
                      });
    return entered ? state.minutes : 0;
}

std::vector<std::string> ScriptedEditTexts() {
    return state.editTextsSeen;
}

void ResetSmallDialogs() {
    state = SmallDialogState{};
}
