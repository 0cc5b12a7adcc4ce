#pragma once

// Answers the picture-open dialog from inside its own modal loop, so a test that
// calls Execute never waits on a window: whatever the script leaves open, and any
// other modal window, is closed and reported.

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "open_picture_dialog.h"

class DialogDriver : public QObject {
public:
    using Script = std::function<void(classlib::OpenPictureFileDialog& dialog)>;

    explicit DialogDriver(Script script) : m_script(std::move(script))
    {
        // Interval 0: a tick for every pass of the event loop, no clock involved.
        connect(&m_timer, &QTimer::timeout, this, &DialogDriver::tick);
        m_timer.start(0);
    }

    bool ran() const { return m_ran; }
    // What went wrong: windows the script didn't expect or didn't close.
    const QStringList& problems() const { return m_problems; }

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_running)
            return;
        auto* dialog = qobject_cast<classlib::OpenPictureFileDialog*>(modal);
        if (!dialog || m_ran) {
            m_problems << (dialog ? QStringLiteral("the dialog stayed open")
                                  : QStringLiteral("unexpected window: %1").arg(modal->windowTitle()));
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->reject();
            else
                modal->close();
            return;
        }
        m_ran = true;
        m_running = true;  // the script may spin the event loop itself
        m_script(*dialog);
        m_running = false;
    }

    Script m_script;
    QTimer m_timer;
    bool m_ran = false;
    bool m_running = false;
    QStringList m_problems;
};
