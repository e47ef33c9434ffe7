#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

class ILiveRoom;
class QTimer;
class QWebSocket;
class TNameValueList;
class TTVLApiClient;

// One live notification, decoded: Base64 of UTF-8 words separated by single blanks, the first
// naming the event; the word count is checked exactly, and a workplace or room id must be ten
// digits (it goes into a request path later).
struct TLiveMessage
{
    enum class TKind
    {
        None, // anything else
        Active,
        Updated,
        Room,
        Move,
    };
    TKind Kind = TKind::None;
    QString Id;       // the connection (active), workplace (updated) or room (room) id
    QString Position; // move: the position's first four FEN fields, unescaped
    QString Move;     // move: 4 or 5 characters

    static TLiveMessage Decode(const QString& payload);
};

// The program's live link to the board service: a WebSocket to "/ws/" + the connection id, with
// the account's token in the handshake, watched by a timer that asks the service to confirm it
// and reopens it once no confirmation came for a minute.
//
// The socket lives on a reading thread of its own, so that a notification is heard while the UI
// thread is busy: "updated" goes from there straight onto the live room's board queue (under the
// live room's lock, Registry's LiveRoomLock), "active" only stamps the time, and what changes
// rooms, boards or the best-move table is carried out on the UI thread that owns this object.
class TLiveLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWatchIntervalMs = 20000;
    static constexpr int kStaleSeconds = 60;
    // A link that was confirmed and then dropped is tried again this soon, not at the watch's
    // next tick: events that come while it is down are lost.
    static constexpr int kRetryAfterDropMs = 2000;

    // bestMoves: the main window's best-move table, kept for the program's life.
    TLiveLink(TTVLApiClient& client, TNameValueList& bestMoves, QObject* parent = nullptr);
    ~TLiveLink() override;

    // The live room when one is open.
    std::function<ILiveRoom*()> Room;

    // (Re)opens the link and asks for a confirmation; the watch runs on afterwards, also when a
    // step failed.
    void WSReconnect();
    // Shutdown: closes the link and stops the watch.
    void Disconnect();
    bool IsOpen() const;

    // When the service last confirmed the link; invalid until the first confirmation.
    QDateTime LastCheckSocketConnection() const;
    // What the indicator shows: confirmed within the last minute (whole seconds).
    bool Confirmed(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;
    // The address the link opens, without the token.
    QUrl Address() const;

    // One message, as the socket delivers it; any thread.
    void HandleMessage(const QString& payload);

    // The watch's interval, shortened by tests.
    void setWatchInterval(int ms);
    int WatchInterval() const;

signals:
    // The indicator has to be drawn again.
    void IndicatorChanged();
    // The link is confirmed again after it had been lost: what happened meanwhile was not
    // announced.
    void Restored();
    // A message has come, before it is carried out (for measuring the road of a move). Emitted
    // on the thread that read it.
    void messageReceived(const TLiveMessage& message);

private:
    void TimerWSConnectTimer();
    void Dropped();
    void Confirm();
    // What touches rooms, boards and the best-move table, on the UI thread.
    void CarryOut(const TLiveMessage& message);
    // Runs work on the reading thread and waits for it.
    void OnReader(const std::function<void()>& work);

    TTVLApiClient& FClient;
    TNameValueList& FBestMoves;
    QThread FReader;
    QObject* FReaderContext = nullptr; // lives on FReader
    QWebSocket* lSWC = nullptr;        // lives on FReader
    std::atomic<bool> FOpen{false};
    QTimer* TimerWSConnect;
    std::atomic<qint64> FLastCheckMs{0}; // ms since the epoch, UTC; 0 until confirmed
    bool FEverConfirmed = false;
    bool FLost = false; // confirmed once, then reopened
};
