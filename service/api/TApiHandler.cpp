/*
 * Routes each API request to its handler and carries the upkeep those handlers share. Handle
 * splits the path, finds the first fitting row of the route table, resolves the signed-in account
 * when the row asks for one, and then calls the row's handler through a member pointer. Refusals
 * made before any handler runs come back through Held, which adds the refusal delay. BodyRule runs
 * the same path and token checks on the head alone, before the body is read. The push timer and
 * its callback live under FContext, so destroying the handler cuts them off.
 */
#include "TApiHandler.h"

#include "ServiceLog.h"
#include "TApiHandlerParts.h"
#include "TextFile.h"
#include "TNotifier.h"

#include <QDir>

using namespace ApiParts;
using namespace ApiText;
using ApiReply::Failure;
using ApiReply::Success;

// One row per request shape: the first segment, the segments that name the operation ("*"
// takes any one segment), how many segments in all (kRest: a name may follow and hold "/"),
// whether it needs a signed-in account, what body it may bring, and its handler. The first
// row that fits a path answers it.
struct TApiHandler::TRoute
{
    // Only Upload changes the body rule: a POST to an Upload row by a signed-in account may bring
    // MaxUploadBytes plus the multipart overhead, and every other request is held to BodyKb.
    enum class TBody
    {
        None,
        Form,  // a small form
        Upload // a file, for a signed-in account
    };
    // Taken as MaxSegments, it means there is no upper bound on the segment count.
    static constexpr int kRest = -1;

    QString Head;
    // Entry i is compared with segment i + 1, because segment 0 is the Head.
    QStringList Operation;
    int MinSegments;
    int MaxSegments;
    bool SignedIn;
    TBody Body;
    TApiReply (TApiHandler::*Call)(TContext&);
};

// The table is built once, on the first call, and order decides ties. "/room/list" has two
// segments and would also fit {"room", {"*"}, 2, 2}, so "list" must come before the wildcard row.
// Likewise, "/room-code" alone must meet the redirect before the page row, which allows 1 to kRest
// segments.
const QList<TApiHandler::TRoute>& TApiHandler::Routes()
{
    using H = TApiHandler;
    using B = TRoute::TBody;
    constexpr int kRest = TRoute::kRest;
    constexpr bool kSigned = true, kAnyone = false;
    // Operation: {} none, {""} the empty segment of a trailing "/".
    static const QList<TRoute> routes = {
        {"", {}, 1, 1, kAnyone, B::None, &H::CheckServer},
        {"user", {"code", "new"}, 4, 4, kAnyone, B::None, &H::CodeNew},
        {"user", {"code", "new_by_email"}, 4, 4, kAnyone, B::None, &H::CodeNewByEMail},
        {"user", {"code", "check"}, 5, 5, kAnyone, B::None, &H::CodeCheck},
        {"user", {"reg_code_by_email"}, 4, 4, kAnyone, B::None, &H::RegCodeByEMail},
        {"user", {"token"}, 3, 3, kSigned, B::None, &H::ConnectionId},
        {"collection", {"count"}, 2, 2, kSigned, B::None, &H::CollectionCount},
        {"collection", {"list"}, 2, 2, kSigned, B::None, &H::CollectionList},
        {"collection", {"new"}, 4, kRest, kSigned, B::None, &H::CollectionNew},
        {"collection", {"setOrder"}, 4, 4, kSigned, B::None, &H::CollectionOrder},
        {"collection", {"get"}, 3, 3, kSigned, B::None, &H::CollectionGet},
        {"collection", {"save"}, 4, 4, kSigned, B::Upload, &H::CollectionSave},
        {"school", {"list"}, 2, 2, kSigned, B::None, &H::SchoolList},
        {"room", {"list"}, 2, 2, kSigned, B::None, &H::RoomList},
        {"room", {"new"}, 3, kRest, kSigned, B::None, &H::RoomNew},
        {"room", {"rename"}, 4, kRest, kSigned, B::None, &H::RoomRename},
        {"room", {"get"}, 3, 3, kSigned, B::None, &H::RoomGet},
        {"room", {"save"}, 4, 4, kSigned, B::Upload, &H::RoomSave},
        {"room", {"users"}, 3, 3, kSigned, B::None, &H::RoomUsers},
        {"room", {"boards"}, 3, 3, kSigned, B::None, &H::RoomBoards},
        {"room", {"*"}, 2, 2, kSigned, B::None, &H::RoomOpen},
        {"workplace", {"active"}, 3, 3, kSigned, B::None, &H::ConnectionActive},
        {"workplace", {"download"}, 3, 3, kSigned, B::None, &H::WorkplaceDownload},
        {"workplace", {"getParameterBoard"}, 4, 4, kSigned, B::None, &H::WorkplaceGetParameter},
        {"workplace", {"setName"}, 4, kRest, kSigned, B::None, &H::WorkplaceSetName},
        {"workplace", {"setParameter"}, 5, kRest, kSigned, B::None, &H::WorkplaceSetParameter},
        {"workplace", {"move"}, 6, 6, kSigned, B::None, &H::WorkplaceMove},
        {"workplace", {"reloadPosition"}, 3, 3, kSigned, B::None, &H::WorkplaceReload},
        {"workplace", {"updateBoard"}, 3, 3, kSigned, B::None, &H::WorkplaceUpdate},
        {"workplace", {"*"}, 2, 2, kSigned, B::None, &H::WorkplaceCheck},
        {"robot", {"move"}, 4, 4, kSigned, B::None, &H::RobotMove},
        {"student", {}, 1, 1, kAnyone, B::None, &H::StudentRedirect},
        {"student", {""}, 2, 2, kAnyone, B::None, &H::StudentPage},
        {"student", {"join"}, 4, kRest, kAnyone, B::None, &H::StudentJoin},
        {"student", {"state"}, 3, 3, kAnyone, B::None, &H::StudentCall},
        {"student", {"alive"}, 3, 3, kAnyone, B::None, &H::StudentCall},
        {"student", {"leave"}, 3, 3, kAnyone, B::None, &H::StudentCall},
        {"student", {"move"}, 4, 4, kAnyone, B::None, &H::StudentCall},
        {"room-code", {}, 1, 1, kAnyone, B::None, &H::RoomCodeRedirect},
        {"room-code", {}, 1, kRest, kAnyone, B::None, &H::RoomCodePage},
        {"web", {}, 1, kRest, kAnyone, B::None, &H::WebFile},
        {"addon_v3", {"update_exe.php"}, 2, 2, kAnyone, B::None, &H::UpdateScript},
        {"addon_v3", {"collections.php"}, 2, 2, kAnyone, B::Form, &H::CollectionScript},
        {"addon_v3", {}, 1, kRest, kAnyone, B::None, &H::NoScript},
    };
    return routes;
}

const TApiHandler::TRoute* TApiHandler::Route(const QStringList& s)
{
    for (const TRoute& route : Routes()) {
        // Rows are skipped cheaply on segment count and head before the operation words are
        // compared.
        if (s.size() < route.MinSegments ||
            (route.MaxSegments != TRoute::kRest && s.size() > route.MaxSegments) ||
            s[0] != route.Head)
            continue;
        bool fits = true;
        for (qsizetype i = 0; fits && i < route.Operation.size(); ++i)
            fits =
                i + 1 < s.size() && (route.Operation[i] == u"*" || s[i + 1] == route.Operation[i]);
        if (fits) return &route;
    }
    return nullptr;
}

TApiHandler::TApiHandler(TStore& store, TNotifier& notifier, const TServiceOptions& options,
                         TEngine* engine)
    : FStore(store), FNotifier(notifier), FOptions(options),
      FOutbox(QDir(options.DataDir).filePath(QStringLiteral("outbox"))), FEngine(engine),
      FAddressCodes(options.Limits.AddressCodesPerHour),
      FAddressWrongCodes(options.Limits.AddressWrongCodesPerHour),
      FAddressJoins(options.Limits.AddressJoinsPerHour),
      FAddressRoomMisses(options.Limits.AddressRoomMissesPerHour),
      FContext(std::make_unique<QObject>())
{
    // The timer is single shot and is restarted on demand, so changes that arrive within
    // kPushDelayMs are flushed together.
    FPushTimer.setSingleShot(true);
    FPushTimer.setInterval(kPushDelayMs);
    // FContext is the connection's context object, so resetting it in the destructor disconnects
    // this lambda before this handler is gone.
    QObject::connect(&FPushTimer, &QTimer::timeout, FContext.get(), [this] { FlushPushes(); });
}

TApiHandler::~TApiHandler()
{
    FPushTimer.stop();
    // Timers and engine answers that would reach this handler die with their context.
    FContext.reset();
}

TApiReply TApiHandler::Handle(const TApiRequest& request, TLaterReply later)
{
    // The context holds a reference to the request, so the request must outlive every synchronous
    // use of c. Account stays 0 on routes open to anyone.
    TContext c{request, {}, 0, std::move(later)};
    // Requests nobody with a right to ask would make are answered slowly: one who keeps
    // trying is not served at the rate of those who may.
    if (!SplitPath(request.RawPath, c.S)) return Held(Fail(kBadRequest));
    const TRoute* route = Route(c.S);
    if (!route) return Held(Fail(kUnknown));
    if (route->SignedIn) {
        // The account is looked up only for SignedIn rows, which saves a store query on open
        // routes.
        const auto account = Account(request);
        if (!account) return Held(Fail(kNotSignedIn));
        c.Account = *account;
    }
    return (this->*route->Call)(c);
}

TApiHandler::TBodyRule TApiHandler::BodyRule(const TApiRequest& head)
{
    // The token is looked at before a large body is read: a stranger's upload is refused
    // before it takes any memory.
    QStringList segments;
    // Only a POST whose path splits and routes is considered for the larger limit; anything else
    // gets the small form limit.
    const TRoute* route =
        head.Method == "POST" && SplitPath(head.RawPath, segments) ? Route(segments) : nullptr;
    // The token is checked on the head alone, so a request without a valid account never gets the
    // upload limit.
    if (route && route->Body == TRoute::TBody::Upload && Account(head))
        return {FOptions.MaxUploadBytes + kMultipartOverhead, true};
    // The cast to qint64 comes before the multiplication, so the product is computed in 64 bits.
    return {qint64(FOptions.Limits.BodyKb) * 1024, false};
}

QString TApiHandler::TooLargeText()
{
    return QStringLiteral("The file is too large");
}

std::optional<qint64> TApiHandler::Account(const TApiRequest& request)
{
    // A token that is not UUID-shaped is refused without a store query. The store is searched by
    // the token's SHA-256 rather than by the token itself.
    const QString token = QString::fromLatin1(request.Token).trimmed();
    if (!CheckUUID(token)) return std::nullopt;
    return FStore.AccountByToken(HashSecret(token), Now());
}

bool TApiHandler::CreateEmptyCollection(TCollection& col)
{
    // The order comes after the existing collections visible to the owner that share its school
    // code and parent, so the new one sorts last among them.
    col.OrderId =
        NextCollectionOrder(FStore.CollectionsVisibleTo(col.OwnerId), col.SchoolCode, col.ParentId);
    // An empty collection as the application writes one.
    col.Content = TextFile::EncodeUtf8Bom(QStringList{u'#' + col.Name, QStringLiteral("#EPD")});
    col.Md5 = Md5Hex(col.Content);
    // Each candidate id is written into col before the store call, so the stored row carries it.
    // An empty id afterwards means every attempt failed.
    col.Id = InsertWithNewId(13, [&](const QString& id) {
        col.Id = id;
        return FStore.CreateCollection(col, Now());
    });
    return !col.Id.isEmpty();
}

void TApiHandler::NotifyUpdated(qint64 owner, const QString& workplaceId)
{
    FNotifier.NotifyAccount(owner, QStringLiteral("updated ") + workplaceId);
}

void TApiHandler::AnnounceWorkplace(const TWorkplace& w)
{
    NotifyUpdated(w.OwnerId, w.Id);
    // The teacher hears "updated <id>" and the student's page gets its state pushed, in that
    // order.
    PushStudent(w.Id);
}

TApiReply TApiHandler::WorkplaceChanged(const TWorkplace& w, bool stored)
{
    // Nothing is announced when the store refused the change, so pages never show state that was
    // not kept.
    if (!stored) return Fail(kStoreError);
    AnnounceWorkplace(w);
    return Success();
}

void TApiHandler::NotifyRoom(qint64 owner, const QString& roomId)
{
    FNotifier.NotifyAccount(owner, QStringLiteral("room ") + roomId);
}

void TApiHandler::Prune()
{
    const qint64 now = Now();
    // A page that holds its link open is alive even when it has not called for a while.
    FStore.TouchWorkplaces(FNotifier.LinkedWorkplaces(), now);
    // Two cutoffs apply. With now = 100000, workplaces that left before 96400 and those silent
    // since before 13600 are deleted.
    const int gone = FStore.PruneWorkplaces(now - kLeftKeepSeconds, now - kSilentKeepSeconds);
    if (gone > 0) qCInfo(lcService) << gone << "workplaces that left or went silent deleted";
    const qint64 ms = SteadyMs();
    for (TBuckets* buckets :
         {&FAddressCodes, &FAddressWrongCodes, &FAddressJoins, &FAddressRoomMisses})
        buckets->Prune(ms);
    // Wrong-code times are steady-clock seconds, the same clock the buckets use. For example, with
    // ms = 7200000, hourAgo is 3600.
    const qint64 hourAgo = ms / 1000 - 3600;
    for (auto it = FWrongCodes.begin(); it != FWrongCodes.end();) {
        // Each deque is oldest first, so popping from the front stops at the first entry still
        // inside the hour.
        while (!it->empty() && it->front() < hourAgo)
            it->pop_front();
        // A key whose deque empties is dropped, and erase hands back the next iterator.
        it = it->empty() ? FWrongCodes.erase(it) : std::next(it);
    }
}

TApiReply TApiHandler::Held(TApiReply reply) const
{
    // This overwrites any delay already set on the reply.
    reply.DelayMs = FOptions.Limits.RefusalDelayMs;
    return reply;
}

TApiReply TApiHandler::CheckServer(TContext&)
{
    return Success();
}
