#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

// A notification on the desktop through org.freedesktop.Notifications on
// the session bus, offering an "Open" action when the service has actions.
//
//   if (auto shown = desktop_notification::show("PDF stored", "Report (DB!1001.1)")) {
//       if (shown->wait_for_open(std::chrono::minutes(5)))
//           open_the_pdf();
//   } else {
//       // no notification service: show it in a window instead
//   }
class desktop_notification : public QObject {
    Q_OBJECT

public:
    // Shows `summary` with `body`; null when no notification service
    // answered (no session bus, no service, an error reply).
    static std::unique_ptr<desktop_notification> show(const QString& summary, const QString& body);

    // Waits, serving the windows, until the person chooses Open (true), the
    // notification is closed, or `limit` passes (false; the notification is
    // then withdrawn, so no Open stays that nobody answers). False at once
    // when the service offers no actions.
    bool wait_for_open(std::chrono::milliseconds limit);

signals:
    // The person answered or the notification closed.
    void ended();

private slots:
    void on_action(uint id, const QString& action);
    void on_closed(uint id, uint reason);

private:
    desktop_notification(uint id, bool has_actions);

    uint id_;
    bool has_actions_;
    bool ended_ = false;
    bool opened_ = false;
};
