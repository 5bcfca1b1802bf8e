#pragma once

#include "shell/connect_flow.h"

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

// Answers the message boxes that the code under test runs modally. A timer of its own looks for the
// active modal box from inside whatever loop runs, the box's own included; each box is recorded,
// held open until `holdUntil` is true (or holdLimitMs has passed) and then answered with `answer`.
class ModalBoxCloser : public QObject {
public:
    struct Seen {
        QString objectName;
        QString title;
        QString text;
        bool heldConditionMet = false;
    };

    ModalBoxCloser() {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
        m_poll.start();
    }

    std::function<void(QMessageBox&)> onShow; // runs once per box, when it is first seen
    std::function<bool()> holdUntil;
    int holdLimitMs = 5000;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::vector<Seen> seen;

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (box != m_current) {
            m_current = box;
            m_held.start();
            seen.push_back({box->objectName(), box->windowTitle(), box->text(), false});
            if (onShow) onShow(*box);
        }
        const bool met = !holdUntil || holdUntil();
        if (!met && m_held.elapsed() < holdLimitMs) return;
        seen.back().heldConditionMet = met;
        QAbstractButton* button = box->button(answer);
        if (button)
            button->click();
        else
            box->reject();
        m_current = nullptr;
    }

    QTimer m_poll;
    QPointer<QMessageBox> m_current;
    QElapsedTimer m_held;
};

// A connect dialog that the user cancels at once, so that start-up ends without a modal dialog.
inline std::optional<ConnectChoices> CancelConnectDialog(QWidget*) {
    return std::nullopt;
}
