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
        // Interval 0: a tick for every pass of the event loop, no clock involved. A
        // timer can't fire again while its own slot runs, so windows that open while
        // the script runs are watched by a second one.
        connect(&m_scriptTimer, &QTimer::timeout, this, &DialogDriver::runScript);
        connect(&m_guardTimer, &QTimer::timeout, this, &DialogDriver::guard);
        m_scriptTimer.start(0);
        m_guardTimer.start(0);
    }

    bool ran() const { return m_ran; }
    // What went wrong: windows the script didn't expect or didn't close.
    const QStringList& problems() const { return m_problems; }

private:
    void runScript()
    {
        auto* dialog = qobject_cast<classlib::OpenPictureFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || m_ran)
            return;
        m_ran = true;
        m_running = true;
        m_script(*dialog);
        m_running = false;
    }

    void guard()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto* dialog = qobject_cast<classlib::OpenPictureFileDialog*>(modal);
        if (!dialog) {
            m_problems << QStringLiteral("unexpected window: %1").arg(modal->windowTitle());
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->reject();
            else
                modal->close();
        } else if (m_ran && !m_running) {
            m_problems << QStringLiteral("the dialog stayed open");
            dialog->reject();
        }
    }

    Script m_script;
    QTimer m_scriptTimer;
    QTimer m_guardTimer;
    bool m_ran = false;
    bool m_running = false;
    QStringList m_problems;
};
