#include "TLiveLink.h"

#include "AppStoreLog.h"
#include "ILiveRoom.h"
#include "TNameValueList.h"
#include "TTVLApiClient.h"

#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

TLiveMessage TLiveMessage::Decode(const QString& payload)
{
    TLiveMessage message;
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return message;
    const QStringList words = QString::fromUtf8(*decoded).split(u' ');
    const QString& event = words.first();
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
        message.Position = QString(words[2]).replace(u'_', u' ').replace(u'~', u'/');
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
}

TLiveLink::~TLiveLink()
{
    Disconnect();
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
    url.setPath(QStringLiteral("/ws/") + FClient.ConnectionID());
    return url;
}

bool TLiveLink::IsOpen() const
{
    return lSWC && lSWC->state() == QAbstractSocket::ConnectedState;
}

bool TLiveLink::Confirmed(const QDateTime& now) const
{
    if (!FLastCheckSocketConnection.isValid()) return false;
    return qAbs(FLastCheckSocketConnection.secsTo(now)) < kStaleSeconds;
}

void TLiveLink::WSReconnect()
{
    TimerWSConnect->stop();
    if (FEverConfirmed) FLost = true;
    if (lSWC) {
        // The old socket may still deliver; it is gone before anything else happens.
        lSWC->disconnect(this);
        lSWC->abort();
        lSWC.reset();
    }
    lSWC = std::make_unique<QWebSocket>();
    connect(lSWC.get(), &QWebSocket::textMessageReceived, this, &TLiveLink::HandleMessage);
    connect(lSWC.get(), &QWebSocket::disconnected, this, &TLiveLink::Dropped);
    connect(lSWC.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
        // The indicator says it; a box every 20 s while the service is away would say nothing
        // more and block the teacher.
        if (lSWC) qCInfo(lcAppStore) << "live link:" << lSWC->errorString();
        emit IndicatorChanged();
    });

    const QString id = FClient.ConnectionID();
    if (TTVLApiClient::Check10Digit(id)) {
        QNetworkRequest request(Address());
        // The service hands a teacher's events only to the holder of the account's token.
        request.setRawHeader("TVLToken", FClient.Token().toUtf8());
        lSWC->open(request);
        FClient.CheckActiveConnection();
    } else {
        qCInfo(lcAppStore) << "live link: no connection id yet";
    }
    emit IndicatorChanged();
    TimerWSConnect->start();
}

void TLiveLink::Dropped()
{
    // A closed socket hears nothing more: the link is no longer confirmed, whatever the clock.
    const bool wasConfirmed = Confirmed();
    FLastCheckSocketConnection = QDateTime();
    if (wasConfirmed) {
        QTimer::singleShot(kRetryAfterDropMs, this, [this] {
            if (!Confirmed() && TimerWSConnect->isActive()) WSReconnect();
        });
    }
    emit IndicatorChanged();
}

void TLiveLink::Disconnect()
{
    TimerWSConnect->stop();
    if (lSWC) {
        lSWC->disconnect(this);
        lSWC->close();
        lSWC.reset();
    }
}

void TLiveLink::TimerWSConnectTimer()
{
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
    const TLiveMessage message = TLiveMessage::Decode(payload);
    emit messageReceived(message);
    ILiveRoom* room = Room ? Room() : nullptr;
    switch (message.Kind) {
    case TLiveMessage::TKind::Active:
        if (message.Id == FClient.ConnectionID()) {
            const bool wasConfirmed = Confirmed();
            FLastCheckSocketConnection = QDateTime::currentDateTimeUtc();
            FEverConfirmed = true;
            emit IndicatorChanged();
            if (!wasConfirmed && FLost) {
                FLost = false;
                emit Restored();
            }
        }
        break;
    case TLiveMessage::TKind::Updated:
        if (room) room->AddQueueBoard(message.Id);
        break;
    case TLiveMessage::TKind::Room:
        if (room && room->RoomID() == message.Id) room->UpdateUsersInRoom();
        break;
    case TLiveMessage::TKind::Move:
        FBestMoves.SetValue(message.Position, message.Move);
        if (room)
            for (int i = 0; i < room->BoardCount(); ++i)
                if (room->BoardCurrentFEN(i).startsWith(message.Position))
                    room->ShowBestMoveArrow(i);
        break;
    case TLiveMessage::TKind::None:
        break;
    }
}
