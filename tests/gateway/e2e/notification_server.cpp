// For tests: a desktop notification service on the session bus named by
// DBUS_SESSION_BUS_ADDRESS. It answers org.freedesktop.Notifications as a
// desktop's would, records every Notify as one line of the file
// argv[1] ("SUMMARY|BODY|ACTIONS", line breaks in the body as "\n",
// actions joined with ","), then answers as argv[2] says: "close" closes
// the notification (the person dismissed it), "open" invokes its "open"
// action and closes it, "keep" leaves it until CloseNotification. Prints
// "ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

class notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    notifications(QString record, QString answer) : record_(std::move(record)), answer_(std::move(answer)) {}

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("test notification server");
    }

    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        const uint id = ++last_id_;
        QFile file(record_);
        if (file.open(QIODevice::Append)) {
            QString escaped = body;
            escaped.replace(u'\n', QStringLiteral("\\n"));
            file.write((summary + u'|' + escaped + u'|' + actions.join(u',') + u'\n').toUtf8());
        }
        // Answered once the caller has its id, as a person would answer.
        QTimer::singleShot(300, this, [this, id] {
            if (answer_ == QStringLiteral("open"))
                emit ActionInvoked(id, QStringLiteral("open"));
            if (answer_ != QStringLiteral("keep"))
                emit NotificationClosed(id, 2);
        });
        return id;
    }

    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& action_key);

private:
    QString record_;
    QString answer_;
    uint last_id_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: notification_server RECORD close|open|keep\n");
        return 2;
    }
    notifications service(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification_server: %s\n", bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "notification_server.moc"
