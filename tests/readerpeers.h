// The companion reader as the tests meet it: its processes, its name on the session bus, and a
// stand-in that takes the reader's name and only counts the messages it gets.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ortavina::test {

QString readerProgram();

// Running processes of the reader program.
QList<qint64> readerProcesses();
// The reader that owns the bus name: its process, or 0.
qint64 readerOwnerPid();
bool readerNameOwned();
// Waits until the name is owned (or not), processing events.
bool waitForReaderName(bool owned, int ms);
QStringList commandLineOf(qint64 pid);
QString workingDirectoryOf(qint64 pid);
QStringList environmentOf(qint64 pid);
// Sends the reader the close message, as the user's close box would close it.
void closeReaderWindow();

// Takes the reader's name on a connection of its own and records every message sent to it.
class StandInReader : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ortavina.TVelmaDoc")
public:
    StandInReader();
    ~StandInReader() override;
    bool published = false;
    QList<QList<int>> messages;

public slots:
    Q_SCRIPTABLE int SendMessage(uint message, int wParam, int lParam);

private:
    QDBusConnection bus_;
};

} // namespace ortavina::test
