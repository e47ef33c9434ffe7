#pragma once

#include "TNotifier.h"
#include "TServiceOptions.h"

#include <optional>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QSslConfiguration>
#include <QString>
#include <QThread>

class TConnectionGate;
class TLiveWorker;

// The live links. A teacher's program opens "/ws/" + its connection id with its token in the
// handshake's "TVLToken" header and receives event words as Base64 text messages; a link whose
// connection id is unknown or not the token's is closed at once, and an address that tries
// too many is refused for a while. A student's page opens "/ws/student/" + its workplace id,
// sends "key " + its student key as its first message, and then receives the workplace's state
// as JSON texts whenever it changes. The links live on a thread of their own, so sending to
// hundreds of them never holds up the API; the hub reads connection ids and keys through its
// own connection to the database. Connections count against the gate shared with the API's
// port; a handshake or a key that does not come in time, a link that sends too much or does
// not read what it is sent is closed.
class TLiveHub : public TNotifier
{
public:
    TLiveHub(const QString& databasePath, int keepAliveSeconds, TConnectionGate& gate,
             const TServiceLimits& limits);
    ~TLiveHub() override;
    TLiveHub(const TLiveHub&) = delete;
    TLiveHub& operator=(const TLiveHub&) = delete;

    // Port listened on, 0 on failure (errorText says why). With a TLS configuration the links
    // are wss.
    quint16 Listen(const QHostAddress& address, quint16 port,
                   const std::optional<QSslConfiguration>& tls, QString* errorText);
    void Close();

    // Both only queue the message for the links' thread.
    void NotifyAccount(qint64 accountId, const QString& words) override;
    void ConfirmConnection(const QString& connectionId) override;
    void NotifyStudent(const QString& workplaceId, const QByteArray& json) override;
    bool StudentLinked(const QString& workplaceId) const override;
    QStringList LinkedWorkplaces() const override;

    // The event words as they travel.
    static QString Encode(const QString& words);

    // Open page links by workplace; written on the links' thread, read from any.
    struct TStudentRegistry
    {
        mutable QMutex Mutex;
        QHash<QString, int> Links;
    };

private:
    QThread FThread;
    TLiveWorker* FWorker = nullptr;
    TStudentRegistry FStudents;
};
