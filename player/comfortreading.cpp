#include "player/comfortreading.h"

#include "platform/nativepath.h"
#include "platform/readerprotocol.h"
#include "player/readerlaunch.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace ortavina {
namespace {

constexpr int kDaemonMs = 500;
// While the old reader is asked to go and the new one to come, the bus reports the name's
// changes at once; the check on this timer only backs that up.
constexpr int kNameCheckMs = 100;
constexpr int kCloseRepeatMs = 250;

const QString kDaemon = QStringLiteral("org.freedesktop.DBus");
const QString kDaemonPath = QStringLiteral("/org/freedesktop/DBus");

} // namespace

ComfortReading::ComfortReading(QString readerProgram, ComfortReadingHost host,
                               const QDBusConnection& bus, Timing timing, QObject* parent)
    : QObject(parent), program_(std::move(readerProgram)), host_(std::move(host)), bus_(bus),
      timing_(timing),
      watcher_(new QDBusServiceWatcher(QLatin1String(reader::kBusName), bus_,
                                       QDBusServiceWatcher::WatchForOwnerChange, this)) {
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &ComfortReading::onOwnerChanged);
    connect(&poll_, &QTimer::timeout, this, &ComfortReading::poll);
}

ComfortReading::~ComfortReading() = default;

QString ComfortReading::besideExecutable() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ortavina-reader");
}

bool ComfortReading::ReaderExists() const {
    if (!bus_.isConnected())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(kDaemon, kDaemonPath, kDaemon,
                                                      QStringLiteral("NameHasOwner"));
    ask.setArguments({QLatin1String(reader::kBusName)});
    const QDBusMessage answer = bus_.call(ask, QDBus::Block, kDaemonMs);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().front().toBool();
}

void ComfortReading::SendClose() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(reader::kBusName), QLatin1String(reader::kObjectPath),
        QLatin1String(reader::kInterface), QLatin1String(reader::kSendMessage));
    message.setArguments(
        {QVariant::fromValue(reader::kCloseMessage), reader::kCloseParam, reader::kCloseParam});
    message.setAutoStartService(false);
    bus_.send(message);
}

void ComfortReading::setOn(int on) {
    const bool changed = (on != 0) != (ReaderOn != 0);
    ReaderOn = on;
    if (changed)
        emit readerOnChanged(on != 0);
}

void ComfortReading::ToolButton16Click() {
    toggle(false);
}

void ComfortReading::toggle(bool byPlayer) {
    cancelLaunch(); // this press replaces a launch still under way
    quiet_ = byPlayer;
    setOn(1 - ReaderOn);
    if (ReaderOn == 0) {
        // Asked once; the mode does not wait for the reader to go.
        if (ReaderExists())
            SendClose();
        ReaderLaunching = 0;
        return;
    }
    ReaderLaunching = 1;
    const auto text = readerTextFor(host_.fragmentPath ? host_.fragmentPath() : QString());
    // A text that is not there starts nothing; the check after the launch ends the mode unless
    // an earlier reader is still open.
    if (!text || !isRegularFile(*text)) {
        endLaunch();
        return;
    }
    const ReaderLaunch launch = splitReaderText(*text);
    folder_ = launch.folder;
    fileName_ = launch.fileName;
    phase_ = Phase::Length;
    phaseClock_.start();
    poll_.start(timing_.pollMs);
    poll();
}

void ComfortReading::Relaunch() {
    if (ReaderOn != 1)
        return;
    ReaderLaunching = 1;
    ReaderOn = 0; // the toggle turns it on again and starts the reader for the new fragment
    toggle(true);
}

void ComfortReading::cancelLaunch() {
    if (phase_ == Phase::Idle)
        return;
    // A reader started for the launch given up has no window yet: it is ended, not left behind.
    if (phase_ == Phase::Starting && started_)
        started_->end();
    started_.reset();
    phase_ = Phase::Idle;
    poll_.stop();
}

void ComfortReading::endLaunch() {
    phase_ = Phase::Idle;
    poll_.stop();
    started_.reset(); // from now on it is the reader, closed by its message
    ReaderLaunching = 0;
    emit launchEnded();
    QTimer::singleShot(0, this, &ComfortReading::checkReader);
}

void ComfortReading::poll() {
    switch (phase_) {
    case Phase::Idle:
        poll_.stop();
        return;
    case Phase::Length: {
        const int length = host_.length ? host_.length() : 0;
        if (length >= 0 || phaseClock_.elapsed() >= timing_.lengthWaitMs) {
            length_ = length;
            beginClosing();
        }
        return;
    }
    case Phase::Closing:
        if (!ReaderExists() || phaseClock_.elapsed() >= timing_.closeWaitMs) {
            startReader();
        } else if (closeSent_.elapsed() >= kCloseRepeatMs) {
            SendClose();
            closeSent_.start();
        }
        return;
    case Phase::Starting:
        if (ReaderExists() || phaseClock_.elapsed() >= timing_.startWaitMs ||
            (started_ && !started_->running()))
            endLaunch();
        return;
    }
}

void ComfortReading::beginClosing() {
    phase_ = Phase::Closing;
    phaseClock_.start();
    poll_.start(kNameCheckMs);
    // A reader that is still open goes before the new one starts.
    if (!ReaderExists()) {
        startReader();
        return;
    }
    SendClose();
    closeSent_.start();
}

void ComfortReading::startReader() {
    const int position = host_.position ? host_.position() : 0;
    const int perMille = readerPerMille(position, length_);
    const QString home = host_.homePath ? host_.homePath() : QString();
    const QString player = host_.playerBusName ? host_.playerBusName() : QString();
    const QByteArray mpris = QByteArray(reader::kMprisNameVariable) + '=' + player.toUtf8();
    const quint64 owner = host_.ownerWindow ? host_.ownerWindow() : 0;
    const QByteArray ownerWindow =
        QByteArray(reader::kOwnerWindowVariable) + '=' + (owner ? QByteArray::number(owner) : "");
    const QByteArray quiet = QByteArray(reader::kQuietVariable) + '=' + (quiet_ ? "1" : "0");
    const QRect bounds = host_.playerBounds ? host_.playerBounds() : QRect();
    const QMargins frame = host_.playerFrame ? host_.playerFrame() : QMargins();
    QByteArray place = QByteArray(reader::kPlayerPlaceVariable) + '=';
    if (!bounds.isNull()) {
        for (const int v : {bounds.x(), bounds.y(), bounds.width(), bounds.height(), frame.left(),
                            frame.top(), frame.right(), frame.bottom()})
            place += QByteArray::number(v) + ',';
        place.chop(1);
    }
    started_ = startProgramIn(program_, readerArguments(fileName_, perMille, length_, home),
                              folder_, {mpris, ownerWindow, quiet, place});
    if (!started_) {
        // Nothing was started, so nothing can come: the launch ends now rather than after
        // the full wait.
        endLaunch();
        return;
    }
    phase_ = Phase::Starting;
    phaseClock_.start();
    poll_.start(kNameCheckMs);
}

void ComfortReading::checkReader() {
    if (ReaderOn != 0 && ReaderLaunching == 0 && !ReaderExists())
        setOn(0);
}

void ComfortReading::onOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    if (phase_ == Phase::Closing || phase_ == Phase::Starting)
        poll();
    else if (newOwner.isEmpty())
        checkReader(); // closed by hand: the mode ends at once
}

} // namespace ortavina
