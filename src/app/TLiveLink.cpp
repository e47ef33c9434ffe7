/*
 * Keeps a websocket to the service's live-link endpoint on a reader thread of its own and turns
 * the events it receives into actions on the live room. A UI-thread timer checks, at every
 * interval, whether an "active" echo of the connection id came recently enough. If none did, the
 * socket is rebuilt; otherwise the client is asked to check the connection again. Sockets are
 * touched only on the reader thread, through blocking OnReader calls, while FOpen and FLastCheckMs
 * carry state between the threads. FEverConfirmed and FLost make the first confirmation after a
 * reconnect emit Restored.
 */
#include "TLiveLink.h"

#include "AppStoreLog.h"
#include "ILiveRoom.h"
#include "TNameValueList.h"
#include "TRegistry.h"
#include "TTVLApiClient.h"
#include "WireText.h"

#include <QMutexLocker>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

TLiveMessage TLiveMessage::Decode(const QString& payload)
{
    // The payload is base64 of words separated by spaces; whatever fails a check below leaves Kind
    // at its default, None.
    TLiveMessage message;
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return message;
    // split always gives at least one word, so first() is valid even for an empty text.
    const QStringList words = QString::fromUtf8(*decoded).split(u' ');
    const QString& event = words.first();
    // An "active" id needs no ten-digit check; HandleMessage compares it with the own connection
    // id instead.
    if (words.size() == 2 && event == u"active") {
        message.Kind = TKind::Active;
        message.Id = words[1];
    } else if (words.size() == 2 && event == u"updated" && TTVLApiClient::Check10Digit(words[1])) {
        message.Kind = TKind::Updated;
        message.Id = words[1];
    } else if (words.size() == 2 && event == u"room" && TTVLApiClient::Check10Digit(words[1])) {
        message.Kind = TKind::Room;
        message.Id = words[1];
    } else if (words.size() == 4 && event == u"move" &&
               (words[3].size() == 4 || words[3].size() == 5)) {
        message.Kind = TKind::Move;
        // The position is unescaped because it has to fit in one word. Word 1 is not used, and the
        // move must be 4 or 5 characters, as in "e2e4" or "e7e8q".
        message.Position = WireText::UnescapePosition(words[2]);
        message.Move = words[3];
    }
    return message;
}

TLiveLink::TLiveLink(TTVLApiClient& client, TNameValueList& bestMoves, QObject* parent)
    : QObject(parent), FClient(client), FBestMoves(bestMoves)
{
    TimerWSConnect = new QTimer(this);
    TimerWSConnect->setObjectName(QStringLiteral("TimerWSConnect"));
    TimerWSConnect->setInterval(kWatchIntervalMs);
    connect(TimerWSConnect, &QTimer::timeout, this, &TLiveLink::TimerWSConnectTimer);

    FReader.setObjectName(QStringLiteral("live link"));
    // It has no parent, so it can be moved to the reader thread. It is deleted when that thread
    // finishes, together with any socket it parents.
    FReaderContext = new QObject;
    FReaderContext->moveToThread(&FReader);
    connect(&FReader, &QThread::finished, FReaderContext, &QObject::deleteLater);
    FReader.start();
}

TLiveLink::~TLiveLink()
{
    // Disconnect needs the reader thread still running for its blocking call, so it comes before
    // quit.
    Disconnect();
    FReader.quit();
    FReader.wait();
}

void TLiveLink::OnReader(const std::function<void()>& work)
{
    // The caller waits until the work has run on the reader thread; calling this from the reader
    // thread itself would deadlock.
    QMetaObject::invokeMethod(FReaderContext, work, Qt::BlockingQueuedConnection);
}

void TLiveLink::setWatchInterval(int ms)
{
    TimerWSConnect->setInterval(ms);
}

int TLiveLink::WatchInterval() const
{
    return TimerWSConnect->interval();
}

QUrl TLiveLink::Address() const
{
    QUrl url = FClient.LiveLinkBase();
    // For connection id 0123456789 the path is "/ws/0123456789" on the live-link base.
    url.setPath(QStringLiteral("/ws/") + FClient.ConnectionID());
    return url;
}

bool TLiveLink::IsOpen() const
{
    return FOpen.load();
}

QDateTime TLiveLink::LastCheckSocketConnection() const
{
    const qint64 ms = FLastCheckMs.load();
    // Zero means no confirmation yet, or one reset by a reconnect or a drop.
    return ms ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime();
}

bool TLiveLink::Confirmed(const QDateTime& now) const
{
    const QDateTime last = LastCheckSocketConnection();
    if (!last.isValid()) return false;
    // qAbs lets a clock jump in either direction still count, as long as it stays within
    // kStaleSeconds.
    return qAbs(last.secsTo(now)) < kStaleSeconds;
}

void TLiveLink::WSReconnect()
{
    TimerWSConnect->stop();
    // After any confirmation, every reconnect marks the link as lost, so the next confirmation
    // emits Restored.
    if (FEverConfirmed) FLost = true;
    const QString id = FClient.ConnectionID();
    QNetworkRequest request(Address());
    // The service hands a teacher's events only to the holder of the account's token.
    request.setRawHeader("TVLToken", FClient.Token().toUtf8());
    // Without a ten-digit id, any old socket is still torn down, but no new one is opened.
    const bool open = TTVLApiClient::Check10Digit(id);
    OnReader([this, request, open] {
        if (lSWC) {
            // The old socket may still deliver; it is gone before anything else happens.
            lSWC->disconnect();
            lSWC->abort();
            lSWC->deleteLater();
            lSWC = nullptr;
            // What it confirmed does not hold for the new one: events may be lost in between,
            // so the new socket's first confirmation has to count as a restoration.
            FLastCheckMs = 0;
        }
        FOpen = false;
        if (!open) return;
        lSWC = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, FReaderContext);
        QWebSocket* socket = lSWC;
        connect(socket, &QWebSocket::textMessageReceived, FReaderContext,
                [this](const QString& payload) { HandleMessage(payload); });
        connect(socket, &QWebSocket::connected, FReaderContext, [this] { FOpen = true; });
        connect(socket, &QWebSocket::disconnected, FReaderContext, [this, socket] {
            FOpen = false;
            // Only the current socket's drop is reported, and Dropped is queued to this object's
            // thread.
            if (socket == lSWC) QMetaObject::invokeMethod(this, [this] { Dropped(); });
        });
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                FReaderContext, [this, socket](QAbstractSocket::SocketError) {
            // The indicator says it; a box every 20 s while the service is away would say
            // nothing more and block the teacher.
            qCInfo(lcAppStore) << "live link:" << socket->errorString();
            emit IndicatorChanged();
        });
        socket->open(request);
    });
    if (open)
        FClient.CheckActiveConnection();
    else
        qCInfo(lcAppStore) << "live link: no connection id yet";
    emit IndicatorChanged();
    // Restarted last, so the next check comes a full interval after this reconnect.
    TimerWSConnect->start();
}

void TLiveLink::Dropped()
{
    // A closed socket hears nothing more: the link is no longer confirmed, whatever the clock.
    const bool wasConfirmed = Confirmed();
    FLastCheckMs = 0;
    if (wasConfirmed) {
        // Only a link that was confirmed gets a quick retry. It runs only if the link is still
        // unconfirmed and the watch timer still runs, that is, it was not stopped by Disconnect.
        QTimer::singleShot(kRetryAfterDropMs, this, [this] {
            if (!Confirmed() && TimerWSConnect->isActive()) WSReconnect();
        });
    }
    emit IndicatorChanged();
}

void TLiveLink::Disconnect()
{
    TimerWSConnect->stop();
    // A blocking call into a thread that is not running would never return.
    if (!FReader.isRunning()) return;
    OnReader([this] {
        if (!lSWC) return;
        lSWC->disconnect();
        lSWC->close();
        lSWC->deleteLater();
        lSWC = nullptr;
        FOpen = false;
    });
}

void TLiveLink::TimerWSConnectTimer()
{
    // Stopped and started again, so each interval counts from the end of this handler.
    TimerWSConnect->stop();
    if (!Confirmed())
        WSReconnect(); // starts the timer again
    else {
        FClient.CheckActiveConnection();
        TimerWSConnect->start();
    }
    emit IndicatorChanged();
}

void TLiveLink::HandleMessage(const QString& payload)
{
    // Runs on the reader thread, so messageReceived is emitted from there.
    const TLiveMessage message = TLiveMessage::Decode(payload);
    emit messageReceived(message);
    switch (message.Kind) {
    case TLiveMessage::TKind::Active:
        // Only the echo of the own connection id confirms; active messages for other ids are
        // ignored.
        if (message.Id == FClient.ConnectionID()) {
            const bool wasConfirmed = Confirmed();
            FLastCheckMs = QDateTime::currentMSecsSinceEpoch();
            // Confirm runs only when the link turns confirmed, and it is queued to this object's
            // thread.
            if (!wasConfirmed) QMetaObject::invokeMethod(this, [this] { Confirm(); });
            emit IndicatorChanged();
        }
        break;
    case TLiveMessage::TKind::Updated: {
        // Straight onto the board queue, whatever the UI thread is doing; the polling thread
        // takes it from there.
        QMutexLocker lock(&LiveRoomLock());
        // Room may be unset, or may return none; then the event is dropped.
        if (ILiveRoom* room = Room ? Room() : nullptr) room->AddQueueBoard(message.Id);
        break;
    }
    case TLiveMessage::TKind::Room:
    case TLiveMessage::TKind::Move:
        // When already on this object's thread, the message is carried out at once; otherwise it
        // is queued there.
        if (QThread::currentThread() == thread())
            CarryOut(message);
        else
            QMetaObject::invokeMethod(this, [this, message] { CarryOut(message); });
        break;
    case TLiveMessage::TKind::None:
        break;
    }
}

void TLiveLink::Confirm()
{
    FEverConfirmed = true;
    if (FLost) {
        FLost = false;
        emit Restored();
    }
}

void TLiveLink::CarryOut(const TLiveMessage& message)
{
    ILiveRoom* room = Room ? Room() : nullptr;
    if (message.Kind == TLiveMessage::TKind::Room) {
        if (room && room->RoomID() == message.Id) room->UpdateUsersInRoom();
        return;
    }
    // The best move is stored even without a room. Boards match by prefix, so the position "… w
    // KQkq -" matches a board FEN "… w KQkq - 0 1".
    FBestMoves.SetValue(message.Position, message.Move);
    if (room)
        for (int i = 0; i < room->BoardCount(); ++i)
            if (room->BoardCurrentFEN(i).startsWith(message.Position)) room->ShowBestMoveArrow(i);
}
