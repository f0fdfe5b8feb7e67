/*
 * Shows one desktop notification over D-Bus and lets the caller wait for the person's answer. show
 * first asks the service for its capabilities, offers an "open" action only when "actions" is
 * listed, sends Notify, and subscribes the returned object to the service's ActionInvoked and
 * NotificationClosed signals. Those handlers set ended_ (and opened_ for Open) and emit ended.
 * wait_for_open spins a local event loop until ended fires or its deadline runs out, and withdraws
 * a notification that is still up.
 */
#include "ZeltiManageAddon_UI/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "ConvUtils/diag_log.h"

namespace {

constexpr char service[] = "org.freedesktop.Notifications";
constexpr char path[] = "/org/freedesktop/Notifications";
constexpr char interface[] = "org.freedesktop.Notifications";
constexpr char open_action[] = "open";
// A service that does not answer within this is taken as absent.
constexpr int call_timeout_ms = 5000;

}  // namespace

std::unique_ptr<desktop_notification> desktop_notification::show(const QString& summary, const QString& body) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        diag_log(1, "desktop_notification: no session bus: %s",
                 QDBusConnection::sessionBus().lastError().message().toUtf8().constData());
        return nullptr;
    }
    QDBusInterface proxy(service, path, interface, QDBusConnection::sessionBus());
    proxy.setTimeout(call_timeout_ms);
    // A failed or late reply counts as no actions, so the notification is still shown, only
    // without Open.
    const QDBusReply<QStringList> capabilities = proxy.call(QStringLiteral("GetCapabilities"));
    const bool has_actions = capabilities.isValid() && capabilities.value().contains(QStringLiteral("actions"));
    // Actions are key/label pairs: "open" is what comes back in ActionInvoked, and "Open" is what
    // the person sees.
    const QStringList actions =
        has_actions ? QStringList{QString::fromUtf8(open_action), QObject::tr("Open")} : QStringList{};
    // Arguments: application name, replaces id 0 (a new notification), no icon, summary, body,
    // actions, no hints, and expiry -1 (the server's default).
    const QDBusReply<uint> id = proxy.call(QStringLiteral("Notify"), QStringLiteral("Zentrik PDF"), 0u, QString(),
                                           summary, body, actions, QVariantMap(), -1);
    if (!id.isValid()) {
        diag_log(1, "desktop_notification: Notify: %s", id.error().message().toUtf8().constData());
        return nullptr;
    }
    std::unique_ptr<desktop_notification> shown(new desktop_notification(id.value(), has_actions));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // These signals arrive for every notification on the bus, so each handler checks the id.
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), shown.get(), SLOT(on_action(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), shown.get(),
                SLOT(on_closed(uint, uint)));
    return shown;
}

desktop_notification::desktop_notification(uint id, bool has_actions) : id_(id), has_actions_(has_actions) {}

bool desktop_notification::wait_for_open(std::chrono::milliseconds limit) {
    if (!has_actions_)
        return false;
    // If the notification has already ended, no loop is run and the stored answer is returned.
    if (!ended_) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &desktop_notification::ended, &loop, &QEventLoop::quit);
        deadline.start(limit);
        loop.exec();
    }
    // Only the timeout case gets here with ended_ unset, and the notification is withdrawn then.
    if (!ended_) {
        QDBusInterface proxy(service, path, interface, QDBusConnection::sessionBus());
        proxy.setTimeout(call_timeout_ms);
        proxy.call(QStringLiteral("CloseNotification"), id_);
    }
    return opened_;
}

void desktop_notification::on_action(uint id, const QString& action) {
    if (id != id_)
        return;
    // Once true, opened_ stays true if a later action arrives.
    opened_ = opened_ || action == QString::fromUtf8(open_action);
    ended_ = true;
    emit ended();
}

void desktop_notification::on_closed(uint id, uint) {
    if (id != id_)
        return;
    ended_ = true;
    emit ended();
}
