#pragma once

#include "TApiReply.h"
#include "TOutbox.h"
#include "TRateLimits.h"
#include "TServiceOptions.h"
#include "TStore.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QObject;
class TEngine;
class TNotifier;
class TStore;
namespace ApiText {
class TJsonObject;
}

// Answers every request of the API: the teacher's endpoints, the students' endpoints and the
// web-site scripts. Every identifier, name and body is checked before it reaches the store;
// every refusal is the failure envelope. The routes are one table (TApiHandler.cpp): each
// request's shape is stated there once. The handlers live by area: TApiSignIn.cpp,
// TApiTeacher.cpp, TApiStudents.cpp (the rules of the board are TStudentBoard's) and
// TApiScripts.cpp.
class TApiHandler
{
public:
    // engine may be null: engine calls then fail, and "stockfish" answers never come.
    TApiHandler(TStore& store, TNotifier& notifier, const TServiceOptions& options,
                TEngine* engine = nullptr);
    ~TApiHandler();

    // Most replies are made at once. An engine call returns a reply marked Deferred and gives
    // the real one to later when the engine has answered; without later it fails at once.
    TApiReply Handle(const TApiRequest& request, TLaterReply later = {});

    struct TBodyRule
    {
        qint64 Limit = 0;           // the largest body the request may bring
        bool TeacherUpload = false; // a POST to an upload route by a signed-in teacher
    };
    // What body the request (its head filled in, no body yet) may bring: an upload of a
    // signed-in account may bring a file, anything else a small form at most.
    TBodyRule BodyRule(const TApiRequest& head);
    // What an upload beyond the limit is told.
    static QString TooLargeText();

    // The port of the live links, which the students' page is told.
    void setWsPort(quint16 port) { FWsPort = port; }

    // The clock, replaceable for tests; seconds since the epoch.
    void setClock(std::function<qint64()> clock) { FClock = std::move(clock); }

    // Hourly upkeep: workplaces that left long ago or went silent are deleted, the rate
    // tables forget what has run out.
    void Prune();

    static constexpr int kMaxCodeTries = 5;
    static constexpr int kMaxRoomNameLength = 150;
    static constexpr int kMaxCollectionNameLength = 250;
    static constexpr int kMaxUserNameLength = 50;
    static constexpr int kMaxParameterLength = 8192;
    // Workplaces of one room, those that left and are not cleaned up yet included.
    static constexpr int kMaxWorkplacesPerRoom = 200;
    // A workplace that left is deleted after this long, one without a sign of life after the
    // second.
    static constexpr int kLeftKeepSeconds = 3600;
    static constexpr int kSilentKeepSeconds = 24 * 3600;
    // A student counts as connected while its last sign of life is this recent.
    static constexpr int kAliveSeconds = 60;
    // A sign of life is written at most this often.
    static constexpr int kTouchSeconds = 5;
    // Pushes to the pages wait this long for more changes of the same burst.
    static constexpr int kPushDelayMs = 10;

    struct TContext;
    struct TRoute;

private:
    static const QList<TRoute>& Routes();
    // The route of the path's segments; null when none fits.
    static const TRoute* Route(const QStringList& segments);

    // --- accounts and sign-in
    TApiReply CheckServer(TContext& c);
    TApiReply CodeNew(TContext& c);
    TApiReply CodeNewByEMail(TContext& c);
    TApiReply CodeCheck(TContext& c);
    TApiReply RegCodeByEMail(TContext& c);
    TApiReply ConnectionId(TContext& c);
    // --- collections and schools
    TApiReply CollectionCount(TContext& c);
    TApiReply CollectionList(TContext& c);
    TApiReply CollectionNew(TContext& c);
    TApiReply CollectionOrder(TContext& c);
    TApiReply CollectionGet(TContext& c);
    TApiReply CollectionSave(TContext& c);
    TApiReply SchoolList(TContext& c);
    // --- rooms
    TApiReply RoomList(TContext& c);
    TApiReply RoomNew(TContext& c);
    TApiReply RoomRename(TContext& c);
    TApiReply RoomGet(TContext& c);
    TApiReply RoomSave(TContext& c);
    TApiReply RoomUsers(TContext& c);
    TApiReply RoomBoards(TContext& c);
    TApiReply RoomOpen(TContext& c);
    // --- the teacher's side of workplaces, and the engine
    TApiReply ConnectionActive(TContext& c);
    TApiReply WorkplaceCheck(TContext& c);
    TApiReply WorkplaceDownload(TContext& c);
    TApiReply WorkplaceGetParameter(TContext& c);
    TApiReply WorkplaceSetName(TContext& c);
    TApiReply WorkplaceSetParameter(TContext& c);
    TApiReply WorkplaceMove(TContext& c);
    TApiReply WorkplaceReload(TContext& c);
    TApiReply WorkplaceUpdate(TContext& c);
    TApiReply RobotMove(TContext& c);
    // --- students and their pages
    TApiReply StudentRedirect(TContext& c);
    TApiReply StudentPage(TContext& c);
    TApiReply StudentJoin(TContext& c);
    TApiReply StudentCall(TContext& c);
    TApiReply RoomCodeRedirect(TContext& c);
    TApiReply RoomCodePage(TContext& c);
    TApiReply WebFile(TContext& c);
    // --- web-site scripts
    TApiReply UpdateScript(TContext& c);
    TApiReply CollectionScript(TContext& c);
    TApiReply NoScript(TContext& c);

    // The room of the account named by segment index; empty (and reply set) when it is not.
    std::optional<TRoom> OwnRoom(TContext& c, int index, bool withContent, TApiReply& reply);
    // The workplace of the account named by segment index, likewise.
    std::optional<TWorkplace> OwnWorkplace(TContext& c, int index, TApiReply& reply);
    // What the student's page shows of the workplace, as members of out.
    void AddStudentState(ApiText::TJsonObject& out, const TWorkplace& w);
    // With the workplace's parameters already read.
    void AddStudentState(ApiText::TJsonObject& out, const TWorkplace& w,
                         const QList<QPair<QString, QString>>& parameters);
    TApiReply StudentMove(const TWorkplace& w, const QString& move);
    // Sends the workplace's state to its open page links soon; changes in a burst (a task's
    // parameters) go out once.
    void PushStudent(const QString& workplaceId);
    void FlushPushes();
    // Asks the engine to answer on the workplace after the usual pause; tries counts the
    // answers that failed before.
    void ScheduleEngine(const TWorkplace& w, const QString& fen, int tries = 0);
    void AskEngine(const QString& workplaceId, const QString& fen, int tries);
    void EngineAnswered(const QString& workplaceId, const QString& fen, const QString& move,
                        int tries);
    bool EngineOn() const;
    // An open page link, or a sign of life lately.
    bool Connected(const TWorkplace& w, qint64 now) const;
    // Announces a move played from fen on the workplace or connection id.
    void NotifyMove(qint64 owner, const QString& id, const QString& fen, const QString& move);
    void NotifyUpdated(qint64 owner, const QString& workplaceId);
    // The workplace changed in the store: its teacher hears so, its page gets the new state.
    void AnnounceWorkplace(const TWorkplace& w);
    // The reply to a change of the workplace, announced when the store took it.
    TApiReply WorkplaceChanged(const TWorkplace& w, bool stored);
    void NotifyRoom(qint64 owner, const QString& roomId);

    // Sign-in: the key codes are kept under, the code's mail, the check and its limits.
    static QString AccountKey(qint64 accountId);
    TApiReply IssueCode(const QString& key, const QString& email, const QByteArray& peer);
    // Checks the code for the key; accepted gives the account's token reply through make.
    TApiReply CheckCode(const QString& key, const QString& code, const QByteArray& peer,
                        const std::function<TApiReply()>& accepted);
    // Seconds the key's tries must still wait because of strangers' wrong codes; 0 for none.
    int AccountWait(const QString& key, const QByteArray& peer);
    void RecordWrongCode(const QString& key);
    TApiReply NewToken(qint64 accountId, const QString& regCode, bool withRegCode);
    // The reply held back for a while: one who keeps trying gets answers slowly.
    TApiReply Held(TApiReply reply) const;
    // The signed-in account of the request; empty when the token is missing or unknown.
    std::optional<qint64> Account(const TApiRequest& request);
    struct TAccess
    {
        bool Read = false;
        bool Write = false; // never without Read
    };
    // What the account may do with the collection: see its own ones and its schools' ones,
    // change its own ones and those of the schools it administers.
    TAccess CollectionAccess(qint64 account, const TCollection& col);
    // The collection named by segment 2, readable by the account (writable when write).
    std::optional<TCollection> ReachableCollection(TContext& c, bool write, TApiReply& reply);
    TApiReply SaveUpload(TContext& c, bool room);
    // Stores col as a new, empty collection last among its siblings; false when the store failed.
    bool CreateEmptyCollection(TCollection& col);
    qint64 Now() const { return FClock ? FClock() : QDateTime::currentSecsSinceEpoch(); }

    TStore& FStore;
    TNotifier& FNotifier;
    TServiceOptions FOptions;
    TOutbox FOutbox;
    std::function<qint64()> FClock;
    TEngine* FEngine;
    quint16 FWsPort = 0;
    QSet<QString> FPushPending;
    // Workplaces whose engine answer is asked for or on its way.
    QSet<QString> FEngineAsked;
    QTimer FPushTimer;
    // Per-address limits.
    TBuckets FAddressCodes;
    TBuckets FAddressWrongCodes;
    TBuckets FAddressJoins;
    TBuckets FAddressRoomMisses;
    // Wrong codes per key in the last hour, oldest first.
    QHash<QString, std::deque<qint64>> FWrongCodes;
    // Owns the engine's callbacks and the answer timers: they end with the handler.
    std::unique_ptr<QObject> FContext;
};
