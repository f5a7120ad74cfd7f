/*
 * Declares the two adaptors through which QtDBus exposes the MPRIS interfaces on one plain
 * QObject. The Q_PROPERTY names, the public slots and the signal are the bus interface itself, so
 * renaming one or changing its types changes what clients see. Both classes reach the program
 * through a shared MprisServer and hold no playback state.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

namespace ortavina {

class MprisServer;

// org.mpris.MediaPlayer2: who the player is; Raise and Quit.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // The object becomes the adaptor's parent and deletes it; QtDBus finds adaptors among the
    // children of the object registered.
    MprisRootAdaptor(QObject* object, MprisServer& server);

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const;
    // A book is a folder, not something a player opens by address.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    // Takes no message because it is never refused: it is what brings an open prompt into view.
    void Raise();
    // QtDBus fills in a trailing QDBusMessage itself; it is not part of the method's signature on
    // the bus. The slot needs it to answer with an error.
    void Quit(const QDBusMessage& call);

private:
    MprisServer& server_;
};

// org.mpris.MediaPlayer2.Player: the transport, the fragment playing and the volume.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    MprisPlayerAdaptor(QObject* object, MprisServer& server);

    QString PlaybackStatus() const;
    double Rate() const;
    // A property write brings no message to answer, so it does not go through refused.
    void setRate(double rate);
    double MinimumRate() const;
    double MaximumRate() const;
    QVariantMap Metadata() const;
    double Volume() const;
    void setVolume(double volume);
    qlonglong Position() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    // Constant, since MPRIS clients treat the other abilities as absent when this is false.
    bool CanControl() const { return true; }

public slots:
    void Next(const QDBusMessage& call);
    void Previous(const QDBusMessage& call);
    void Pause();
    void PlayPause(const QDBusMessage& call);
    void Stop();
    void Play(const QDBusMessage& call);
    void Seek(qlonglong offsetUs, const QDBusMessage& call);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs,
                     const QDBusMessage& call);
    // No address schemes are offered: a book is a folder.
    void OpenUri(const QString& uri, const QDBusMessage& call);

signals:
    // Emitting this on the adaptor is enough: QtDBus relays it to the bus. MprisServer does so
    // when the position jumps.
    void Seeked(qlonglong positionUs);

private:
    // Answers the call with the error when the program takes no such call now.
    bool refused(const QDBusMessage& call);

    // The adaptors are deleted by QObject's destructor, after the server's own members are gone,
    // so a destructor added here must not use this reference.
    MprisServer& server_;
};

} // namespace ortavina
