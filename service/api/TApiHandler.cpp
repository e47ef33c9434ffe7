#include "TApiHandler.h"

#include "ApiText.h"
#include "ServiceLog.h"
#include "TEngine.h"
#include "TextFile.h"
#include "TFENData.h"
#include "TGameRules.h"
#include "TNotifier.h"
#include "TStudentBoard.h"
#include "TWebAssets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <zlib.h>

using namespace ApiText;
using ApiReply::Failure;
using ApiReply::Success;

namespace {

const QString kOwn = QStringLiteral("Own");
const QString kPlaceholderWorkplace = QStringLiteral("0000000000");

const char* const kBadRequest = "Bad request";
const char* const kNoAccess = "Access denied";
const char* const kNotSignedIn = "Not signed in";
const char* const kBadId = "Bad identifier";
const char* const kNotFound = "Not found";
const char* const kStoreError = "Storage error";
const char* const kUnknown = "Unknown request";

// Room for the multipart frame around an uploaded file.
constexpr qint64 kMultipartOverhead = 64 * 1024;

TApiReply Fail(const char* description)
{
    return Failure(QString::fromLatin1(description));
}

// The file text as the application keeps it: UTF-8 with or without a byte-order mark.
bool DecodeFileText(const QByteArray& bytes, QString& text)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(view);
    return !decoder.hasError() && !text.contains(QChar(0));
}

// The segments from index on, joined again: a value that held an unescaped "/" stays whole.
QString Rest(const QStringList& s, int index)
{
    return index < s.size() ? s.mid(index).join(u'/') : QString();
}

QString CodeFailure(TCodeResult result)
{
    switch (result) {
    case TCodeResult::Wrong:
        return QStringLiteral("Wrong code");
    case TCodeResult::Expired:
        return QStringLiteral("The code has expired; ask for a new one");
    case TCodeResult::TooManyTries:
        return QStringLiteral("Too many wrong codes; ask for a new one");
    default:
        return QStringLiteral("No code was asked for; ask for a new one");
    }
}

// The students' pages and their files are read, never posted to.
bool PageMethod(const TApiRequest& request)
{
    return request.Method == "GET" || request.Method == "HEAD";
}

} // namespace

struct TApiHandler::TContext
{
    const TApiRequest& Request;
    QStringList S;      // path segments
    qint64 Account = 0; // the signed-in account, on routes that need one
    TLaterReply Later;
};

// One row per request shape: the first segment, the segments that name the operation ("*"
// takes any one segment), how many segments in all (kRest: a name may follow and hold "/"),
// whether it needs a signed-in account, what body it may bring, and its handler. The first
// row that fits a path answers it.
struct TApiHandler::TRoute
{
    enum class TBody
    {
        None,
        Form,  // a small form
        Upload // a file, for a signed-in account
    };
    static constexpr int kRest = -1;

    QString Head;
    QStringList Operation;
    int MinSegments;
    int MaxSegments;
    bool SignedIn;
    TBody Body;
    TApiReply (TApiHandler::*Call)(TContext&);
};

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
    FPushTimer.setSingleShot(true);
    FPushTimer.setInterval(kPushDelayMs);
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
    TContext c{request, {}, 0, std::move(later)};
    // Requests nobody with a right to ask would make are answered slowly: one who keeps
    // trying is not served at the rate of those who may.
    if (!SplitPath(request.RawPath, c.S)) return Held(Fail(kBadRequest));
    const TRoute* route = Route(c.S);
    if (!route) return Held(Fail(kUnknown));
    if (route->SignedIn) {
        const auto account = Account(request);
        if (!account) return Held(Fail(kNotSignedIn));
        c.Account = *account;
    }
    return (this->*route->Call)(c);
}

qint64 TApiHandler::BodyLimit(const TApiRequest& head)
{
    const qint64 small = qint64(FOptions.Limits.BodyKb) * 1024;
    QStringList segments;
    if (!SplitPath(head.RawPath, segments)) return small;
    const TRoute* route = Route(segments);
    // The token is looked at before a large body is read: a stranger's upload is refused
    // before it takes any memory.
    if (route && route->Body == TRoute::TBody::Upload && head.Method == "POST" && Account(head))
        return FOptions.MaxUploadBytes + kMultipartOverhead;
    return small;
}

std::optional<qint64> TApiHandler::Account(const TApiRequest& request)
{
    const QString token = QString::fromLatin1(request.Token).trimmed();
    if (!CheckUUID(token)) return std::nullopt;
    return FStore.AccountByToken(HashSecret(token), Now());
}

QString TApiHandler::NewId(int digits)
{
    // Never a leading zero, so the id reads the same as a number and as a text.
    const quint64 low = digits == 13 ? 1000000000000ULL : 1000000000ULL;
    const quint64 id = low + QRandomGenerator::system()->bounded(quint64(9) * low);
    return QString::number(id);
}

QString TApiHandler::InsertWithNewId(int digits,
                                     const std::function<TInsertResult(const QString&)>& insert)
{
    // A clash with an existing id is unlikely and simply tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString id = NewId(digits);
        const TInsertResult result = insert(id);
        if (result == TInsertResult::Ok) return id;
        if (result == TInsertResult::Failed) break;
    }
    return {};
}

bool TApiHandler::CreateEmptyCollection(TCollection& col)
{
    int order = 0;
    for (const TCollection& sibling : FStore.CollectionsVisibleTo(col.OwnerId))
        if (sibling.SchoolCode == col.SchoolCode && sibling.ParentId == col.ParentId)
            order = qMax(order, sibling.OrderId);
    col.OrderId = order + 1;
    // An empty collection as the application writes one.
    col.Content = TextFile::EncodeUtf8Bom(QStringList{u'#' + col.Name, QStringLiteral("#EPD")});
    col.Md5 = Md5Hex(col.Content);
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

void TApiHandler::NotifyRoom(qint64 owner, const QString& roomId)
{
    FNotifier.NotifyAccount(owner, QStringLiteral("room ") + roomId);
}

void TApiHandler::Prune()
{
    const qint64 now = Now();
    // A page that holds its link open is alive even when it has not called for a while.
    for (const QString& id : FNotifier.LinkedWorkplaces())
        FStore.TouchWorkplace(id, now);
    const int gone = FStore.PruneWorkplaces(now - kLeftKeepSeconds, now - kSilentKeepSeconds);
    if (gone > 0) qCInfo(lcService) << gone << "workplaces that left or went silent deleted";
    const qint64 ms = SteadyMs();
    for (TBuckets* buckets :
         {&FAddressCodes, &FAddressWrongCodes, &FAddressJoins, &FAddressRoomMisses})
        buckets->Prune(ms);
    const qint64 hourAgo = ms / 1000 - 3600;
    for (auto it = FWrongCodes.begin(); it != FWrongCodes.end();) {
        while (!it->empty() && it->front() < hourAgo)
            it->pop_front();
        it = it->empty() ? FWrongCodes.erase(it) : std::next(it);
    }
}

TApiReply TApiHandler::Held(TApiReply reply) const
{
    reply.DelayMs = FOptions.Limits.RefusalDelayMs;
    return reply;
}

TApiReply TApiHandler::CheckServer(TContext&)
{
    return Success();
}

// ---------------------------------------------------------------- accounts and sign-in

QString TApiHandler::AccountKey(qint64 accountId)
{
    return QStringLiteral("account:%1").arg(accountId);
}

TApiReply TApiHandler::IssueCode(const QString& key, const QString& email, const QByteArray& peer)
{
    const qint64 now = Now();
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
    // Mailed first: a code that never left is never stored, and the earlier one stays good.
    if (!FOutbox.SendCode(email, code, FOptions.CodeTtlSeconds)) {
        FAddressCodes.Give(peer);
        return Failure(QStringLiteral("The code could not be delivered"));
    }
    if (!FStore.PutCode(key, code, now, now + FOptions.CodeTtlSeconds, peer))
        return Fail(kStoreError);
    if (FOptions.LogCodes)
        qCInfo(lcService).noquote() << "confirmation code for" << email << "is" << code;
    else
        qCInfo(lcService).noquote() << "confirmation code sent to" << email;
    return Success();
}

int TApiHandler::AccountWait(const QString& key, const QByteArray& peer)
{
    const int free = FOptions.Limits.AccountWrongCodes;
    const auto it = FWrongCodes.find(key);
    if (free <= 0 || it == FWrongCodes.end()) return 0;
    const qint64 now = SteadyMs() / 1000;
    while (!it->empty() && it->front() < now - 3600)
        it->pop_front();
    const int wrong = int(it->size());
    if (wrong < free) return 0;
    // Whoever asked for the newest code types it in from where they asked: strangers' wrong
    // guesses do not hold them up.
    const auto live = FStore.LiveCode(key, Now());
    if (live && !peer.isEmpty() && live->Address == peer) return 0;
    // Five seconds after the first one too many, twice as long after each further one.
    const qint64 wait =
        qMin<qint64>(FOptions.Limits.AccountWaitSeconds, qint64(5) << qMin(wrong - free, 30));
    return int(qMax<qint64>(0, wait - (now - it->back())));
}

void TApiHandler::RecordWrongCode(const QString& key)
{
    auto& log = FWrongCodes[key];
    log.push_back(SteadyMs() / 1000);
    // Enough to know the count of an hour; older ones no longer matter.
    while (log.size() > 4096)
        log.pop_front();
}

TApiReply TApiHandler::CheckCode(const QString& key, const QString& code, const QByteArray& peer,
                                 const std::function<TApiReply()>& accepted)
{
    const qint64 ms = SteadyMs();
    if (!FAddressWrongCodes.Has(peer, ms))
        return Held(
            Failure(QStringLiteral("Too many wrong codes from this address; try again later")));
    if (const int wait = AccountWait(key, peer))
        return Held(
            Failure(QStringLiteral("Too many wrong codes; try again in %1 seconds").arg(wait)));
    const TCodeResult result = FStore.CheckCode(key, code, Now(), kMaxCodeTries);
    if (result == TCodeResult::Accepted) return accepted();
    FAddressWrongCodes.Take(peer, ms);
    if (result == TCodeResult::Wrong || result == TCodeResult::TooManyTries) RecordWrongCode(key);
    return Held(Failure(CodeFailure(result)));
}

TApiReply TApiHandler::NewToken(qint64 accountId, const QString& regCode, bool withRegCode)
{
    const QString token = NewUuid();
    if (!FStore.AddToken(accountId, HashSecret(token), Now())) return Fail(kStoreError);
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    if (withRegCode) reply.Add(QStringLiteral("reg_code"), regCode);
    reply.Add(QStringLiteral("token"), token);
    return ApiReply::Json(reply.Text());
}

// Whether an account exists is nobody's business but its owner's: asking for a code answers
// the same either way, and only the account's own address gets a mail.
TApiReply TApiHandler::CodeNew(TContext& c)
{
    const QString regCode = c.S[3];
    if (!CheckUUID(regCode)) return Fail(kBadId);
    if (!FAddressCodes.Take(c.Request.Peer, SteadyMs()))
        return Held(
            Failure(QStringLiteral("Too many codes asked for from this address; try again later")));
    const auto account = FStore.AccountByRegCode(regCode.toLower());
    if (!account || account->EMail.isEmpty()) return Success();
    return IssueCode(AccountKey(account->Id), account->EMail, c.Request.Peer);
}

TApiReply TApiHandler::CodeNewByEMail(TContext& c)
{
    const QString email = c.S[3].trimmed();
    if (!CheckEMail(email)) return Failure(QStringLiteral("Bad e-mail address"));
    if (!FAddressCodes.Take(c.Request.Peer, SteadyMs()))
        return Held(
            Failure(QStringLiteral("Too many codes asked for from this address; try again later")));
    const auto account = FStore.AccountByEMail(email);
    if (!account && !FOptions.OpenRegistration) return Success();
    // One account, one line of codes: both ways in count the same tries.
    const QString key =
        account ? AccountKey(account->Id) : QStringLiteral("email:") + email.toLower();
    return IssueCode(key, email, c.Request.Peer);
}

TApiReply TApiHandler::CodeCheck(TContext& c)
{
    const QString regCode = c.S[3], code = c.S[4];
    if (!CheckUUID(regCode)) return Fail(kBadId);
    if (!ApiText::CheckCode(code)) return Failure(QStringLiteral("Bad code"));
    const auto account = FStore.AccountByRegCode(regCode.toLower());
    if (!account) {
        // Counted like a wrong code: nothing tells the two apart.
        if (!FAddressWrongCodes.Take(c.Request.Peer, SteadyMs()))
            return Held(
                Failure(QStringLiteral("Too many wrong codes from this address; try again later")));
        return Held(Failure(CodeFailure(TCodeResult::Wrong)));
    }
    return CheckCode(AccountKey(account->Id), code, c.Request.Peer,
                     [&] { return NewToken(account->Id, account->RegCode, false); });
}

TApiReply TApiHandler::RegCodeByEMail(TContext& c)
{
    const QString email = c.S[2].trimmed(), code = c.S[3];
    if (!CheckEMail(email)) return Failure(QStringLiteral("Bad e-mail address"));
    if (!ApiText::CheckCode(code)) return Failure(QStringLiteral("Bad code"));
    auto account = FStore.AccountByEMail(email);
    if (!account && !FOptions.OpenRegistration) {
        if (!FAddressWrongCodes.Take(c.Request.Peer, SteadyMs()))
            return Held(
                Failure(QStringLiteral("Too many wrong codes from this address; try again later")));
        return Held(Failure(CodeFailure(TCodeResult::Wrong)));
    }
    const QString key =
        account ? AccountKey(account->Id) : QStringLiteral("email:") + email.toLower();
    return CheckCode(key, code, c.Request.Peer, [&]() -> TApiReply {
        if (!account) {
            for (int attempt = 0; attempt < 5 && !account; ++attempt) {
                if (FStore.CreateAccount(NewUuid(), email, Now()) == TInsertResult::Failed) break;
                account = FStore.AccountByEMail(email);
            }
            if (!account) return Fail(kStoreError);
            qCInfo(lcService).noquote() << "account registered for" << email;
        }
        return NewToken(account->Id, account->RegCode, true);
    });
}

TApiReply TApiHandler::ConnectionId(TContext& c)
{
    if (!CheckUUID(c.S[2])) return Fail(kBadId);
    const auto owner = FStore.AccountByRegCode(c.S[2].toLower());
    if (!owner || owner->Id != c.Account) return Fail(kNoAccess);
    const QString id = InsertWithNewId(10, [&](const QString& candidate) {
        return FStore.CreateConnection(candidate, c.Account, Now());
    });
    if (id.isEmpty()) return Fail(kStoreError);
    return ApiReply::Json(TJsonObject()
                              .Add(QStringLiteral("success"), 1)
                              .Add(QStringLiteral("connection_id"), id)
                              .Text());
}

// ---------------------------------------------------------------- collections and schools

bool TApiHandler::MayReadCollection(qint64 account, const QString& schoolCode, qint64 owner)
{
    if (schoolCode == kOwn) return owner == account;
    for (const TSchool& school : FStore.SchoolsOf(account))
        if (school.Code == schoolCode) return true;
    return false;
}

bool TApiHandler::MayWriteCollection(qint64 account, qint64 schoolId, qint64 owner)
{
    if (owner == account) return true;
    if (schoolId == 0) return false;
    for (const TSchool& school : FStore.SchoolsOf(account))
        if (school.Id == schoolId) return school.IsAdmin;
    return false;
}

std::optional<TCollection> TApiHandler::ReachableCollection(TContext& c, bool write,
                                                            TApiReply& reply)
{
    if (!Check13Digit(c.S[2])) {
        reply = Fail(kBadId);
        return std::nullopt;
    }
    auto col = FStore.Collection(c.S[2], !write);
    if (!col || !MayReadCollection(c.Account, col->SchoolCode, col->OwnerId)) {
        reply = Fail(kNotFound);
        return std::nullopt;
    }
    if (write && !MayWriteCollection(c.Account, col->SchoolId, col->OwnerId)) {
        reply = Fail(kNoAccess);
        return std::nullopt;
    }
    return col;
}

TApiReply TApiHandler::CollectionCount(TContext& c)
{
    return ApiReply::Json(
        TJsonObject()
            .Add(QStringLiteral("success"), 1)
            .Add(QStringLiteral("count"), qint64(FStore.CollectionsVisibleTo(c.Account).size()))
            .Text());
}

TApiReply TApiHandler::CollectionList(TContext& c)
{
    const QList<TCollection> all = FStore.CollectionsVisibleTo(c.Account);
    QHash<QString, const TCollection*> byId;
    for (const TCollection& col : all)
        byId.insert(col.Id, &col);
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    for (const TCollection& col : all) {
        // The path of names from the school down; a broken chain ends it.
        QStringList path{col.Name};
        int level = 1;
        for (const TCollection* up = byId.value(col.ParentId); up && level < 64;
             up = byId.value(up->ParentId), ++level)
            path.prepend(up->Name);
        path.prepend(col.SchoolName);
        TJsonObject item;
        item.Add(QStringLiteral("collection_id"), col.Id)
            .Add(QStringLiteral("parent_id"), col.ParentId)
            .Add(QStringLiteral("name_collection"), col.Name)
            .Add(QStringLiteral("code_school"), col.SchoolCode)
            .Add(QStringLiteral("is_owner"), col.OwnerId == c.Account ? "1" : "0")
            .Add(QStringLiteral("level_collection"), QString::number(level))
            .Add(QStringLiteral("full_path_collection"), path.join(u'.'))
            .Add(QStringLiteral("order_id"), QString::number(col.OrderId))
            .Add(QStringLiteral("md5_hash"), col.Md5);
        reply.Add(col.Id, item);
    }
    return ApiReply::Json(reply.Text());
}

TApiReply TApiHandler::CollectionNew(TContext& c)
{
    const QString parent = c.S[2];
    QString name;
    if (!CleanName(Rest(c.S, 3), kMaxCollectionNameLength, name))
        return Failure(QStringLiteral("Bad name"));
    TCollection col;
    col.OwnerId = c.Account;
    col.Name = name;
    col.ParentId = QStringLiteral("0");
    if (Check13Digit(parent)) {
        const auto up = FStore.Collection(parent, false);
        if (!up || !MayReadCollection(c.Account, up->SchoolCode, up->OwnerId))
            return Fail(kNotFound);
        if (!MayWriteCollection(c.Account, up->SchoolId, up->OwnerId)) return Fail(kNoAccess);
        col.SchoolId = up->SchoolId;
        col.SchoolCode = up->SchoolCode;
        col.ParentId = parent;
    } else if (parent == kOwn) {
        col.SchoolCode = kOwn;
    } else {
        bool admin = false, member = false;
        for (const TSchool& school : FStore.SchoolsOf(c.Account)) {
            if (school.Code == parent) {
                member = true;
                admin = school.IsAdmin;
                col.SchoolId = school.Id;
                col.SchoolCode = school.Code;
            }
        }
        if (!member) return Fail(kNotFound);
        if (!admin) return Fail(kNoAccess);
    }
    if (!CreateEmptyCollection(col)) return Fail(kStoreError);
    return ApiReply::Json(TJsonObject()
                              .Add(QStringLiteral("success"), 1)
                              .Add(QStringLiteral("collection_id"), col.Id)
                              .Text());
}

TApiReply TApiHandler::CollectionOrder(TContext& c)
{
    TApiReply refused;
    const auto col = ReachableCollection(c, true, refused);
    if (!col) return refused;
    bool ok = false;
    const int order = c.S[3].toInt(&ok);
    if (!ok || c.S[3].size() > 9) return Failure(QStringLiteral("Bad order"));
    return FStore.SetCollectionOrder(col->Id, order) ? Success() : Fail(kStoreError);
}

TApiReply TApiHandler::CollectionGet(TContext& c)
{
    TApiReply refused;
    const auto col = ReachableCollection(c, false, refused);
    return col ? ApiReply::Text(col->Content) : refused;
}

TApiReply TApiHandler::CollectionSave(TContext& c)
{
    TApiReply refused;
    return ReachableCollection(c, true, refused) ? SaveUpload(c, false) : refused;
}

TApiReply TApiHandler::SaveUpload(TContext& c, bool room)
{
    const QStringList& s = c.S;
    if (c.Request.Method != "POST") return Failure(QStringLiteral("An upload is a POST"));
    if (!CheckMd5(s[3])) return Failure(QStringLiteral("Bad MD5 digest"));
    if (c.Request.Body.size() > FOptions.MaxUploadBytes + kMultipartOverhead)
        return Failure(QStringLiteral("The file is too large"));
    QList<TFormPart> parts;
    if (!ParseMultipart(c.Request.ContentType, c.Request.Body, parts))
        return Failure(QStringLiteral("Bad upload"));
    const TFormPart* file = nullptr;
    for (const TFormPart& part : parts)
        if (part.Name == u"file") file = &part;
    if (!file) return Failure(QStringLiteral("The upload has no part \"file\""));
    if (file->Data.size() > FOptions.MaxUploadBytes)
        return Failure(QStringLiteral("The file is too large"));
    const QString md5 = Md5Hex(file->Data);
    if (md5 != s[3].toLower())
        return Failure(QStringLiteral("The MD5 digest does not match the file"));
    QString text;
    if (!DecodeFileText(file->Data, text))
        return Failure(QStringLiteral("The file is not UTF-8 text"));
    bool ok;
    if (room) {
        ok = FStore.SaveRoomContent(s[2], file->Data, md5, Now());
    } else {
        // A collection is named by its title line; a renamed collection arrives that way.
        QString name;
        const QString first = text.section(u'\n', 0, 0).trimmed();
        if (first.startsWith(u'#')) CleanName(first.mid(1), kMaxCollectionNameLength, name);
        ok = FStore.SaveCollectionContent(s[2], file->Data, md5, name, Now());
    }
    return ok ? Success() : Fail(kStoreError);
}

TApiReply TApiHandler::SchoolList(TContext& c)
{
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    reply.Add(kOwn, TJsonObject()
                        .Add(QStringLiteral("school_name"), kOwn)
                        .Add(QStringLiteral("is_admin"), "1"));
    for (const TSchool& school : FStore.SchoolsOf(c.Account))
        reply.Add(school.Code, TJsonObject()
                                   .Add(QStringLiteral("school_name"), school.Name)
                                   .Add(QStringLiteral("is_admin"), school.IsAdmin ? "1" : "0"));
    return ApiReply::Json(reply.Text());
}

// ---------------------------------------------------------------- rooms

std::optional<TRoom> TApiHandler::OwnRoom(TContext& c, int index, bool withContent,
                                          TApiReply& reply)
{
    const QString& id = c.S[index];
    if (!Check10Digit(id)) {
        reply = Fail(kBadId);
        return std::nullopt;
    }
    auto room = FStore.Room(id, withContent);
    if (!room || room->OwnerId != c.Account) {
        reply = Fail(kNotFound);
        return std::nullopt;
    }
    return room;
}

TApiReply TApiHandler::RoomList(TContext& c)
{
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    for (const TRoom& room : FStore.RoomsOf(c.Account))
        reply.Add(room.Id, TJsonObject()
                               .Add(QStringLiteral("room_id"), room.Id)
                               .Add(QStringLiteral("type_room"), room.Type)
                               .Add(QStringLiteral("name_room"), room.Name)
                               .Add(QStringLiteral("md5_hash"), room.Md5));
    return ApiReply::Json(reply.Text());
}

TApiReply TApiHandler::RoomNew(TContext& c)
{
    QString name;
    if (!CleanName(Rest(c.S, 2), kMaxRoomNameLength, name))
        return Failure(QStringLiteral("Bad name"));
    TRoom room;
    room.OwnerId = c.Account;
    room.Name = name;
    // The one-line room file the application writes for a new room.
    room.Content = TextFile::EncodeUtf8Bom(QStringList{QStringLiteral("NameRoom=") + name});
    room.Md5 = Md5Hex(room.Content);
    room.Id = InsertWithNewId(10, [&](const QString& id) {
        room.Id = id;
        return FStore.CreateRoom(room, Now());
    });
    if (room.Id.isEmpty()) return Fail(kStoreError);
    return ApiReply::Json(TJsonObject()
                              .Add(QStringLiteral("success"), 1)
                              .Add(QStringLiteral("RoomId"), room.Id)
                              .Text());
}

TApiReply TApiHandler::RoomOpen(TContext& c)
{
    TApiReply refused;
    const auto room = OwnRoom(c, 1, false, refused);
    if (!room) return refused;
    return FStore.MarkRoomOpened(room->Id, Now()) ? Success() : Fail(kStoreError);
}

TApiReply TApiHandler::RoomRename(TContext& c)
{
    TApiReply refused;
    const auto room = OwnRoom(c, 2, false, refused);
    if (!room) return refused;
    QString name;
    if (!CleanName(Rest(c.S, 3), kMaxRoomNameLength, name))
        return Failure(QStringLiteral("Bad name"));
    return FStore.RenameRoom(room->Id, name) ? Success() : Fail(kStoreError);
}

TApiReply TApiHandler::RoomGet(TContext& c)
{
    TApiReply refused;
    const auto room = OwnRoom(c, 2, true, refused);
    return room ? ApiReply::Text(room->Content) : refused;
}

TApiReply TApiHandler::RoomSave(TContext& c)
{
    TApiReply refused;
    return OwnRoom(c, 2, false, refused) ? SaveUpload(c, true) : refused;
}

TApiReply TApiHandler::RoomUsers(TContext& c)
{
    TApiReply refused;
    const auto room = OwnRoom(c, 2, false, refused);
    if (!room) return refused;
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    // The room's own board: its value is a language key the application translates.
    reply.Add(kPlaceholderWorkplace, "RoomBoard");
    for (const TWorkplace& w : FStore.WorkplacesOfRoom(room->Id))
        reply.Add(w.Id, w.UserName);
    return ApiReply::Json(reply.Text());
}

TApiReply TApiHandler::RoomBoards(TContext& c)
{
    TApiReply refused;
    const auto room = OwnRoom(c, 2, false, refused);
    if (!room) return refused;
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    const qint64 now = Now();
    for (const TWorkplace& w : FStore.WorkplacesOfRoom(room->Id))
        reply.Add(w.Id, TJsonObject()
                            .Add(QStringLiteral("user_name"), w.UserName)
                            .Add(QStringLiteral("current_position"), EscapeSnapshot(w.Position))
                            .Add(QStringLiteral("status"), w.Status)
                            .Add(QStringLiteral("moves"), EscapeSnapshot(w.Moves))
                            .Add(QStringLiteral("connected"), Connected(w, now) ? "1" : "0"));
    return ApiReply::Json(reply.Text());
}

// ---------------------------------------------------------------- workplaces

std::optional<TWorkplace> TApiHandler::OwnWorkplace(TContext& c, int index, TApiReply& reply)
{
    const QString id = c.S[index].trimmed();
    if (!Check10Digit(id)) {
        reply = Fail(kBadId);
        return std::nullopt;
    }
    auto w = FStore.Workplace(id);
    if (!w || w->OwnerId != c.Account) {
        reply = Fail(kNotFound);
        return std::nullopt;
    }
    return w;
}

TApiReply TApiHandler::ConnectionActive(TContext& c)
{
    if (!Check10Digit(c.S[2])) return Fail(kBadId);
    const auto owner = FStore.ConnectionOwner(c.S[2]);
    if (!owner || *owner != c.Account) return Fail(kNotFound);
    FNotifier.ConfirmConnection(c.S[2]);
    return Success();
}

TApiReply TApiHandler::WorkplaceCheck(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 1, refused);
    if (!w) return refused;
    // "current" minus "mark" is how long ago the student last showed life; a student who is
    // gone has no mark, so the application reads the board as disconnected. An open page
    // link is life at this very moment.
    const qint64 now = Now();
    const bool linked = FNotifier.StudentLinked(w->Id);
    const bool connected = Connected(*w, now);
    return ApiReply::Json(TJsonObject()
                              .Add(QStringLiteral("success"), 1)
                              .Add(QStringLiteral("current"), now)
                              .Add(QStringLiteral("connected"), connected ? "1" : "0")
                              .Add(QStringLiteral("mark"), linked      ? now
                                                           : connected ? w->LastSeen
                                                                       : 0)
                              .Text());
}

TApiReply TApiHandler::WorkplaceDownload(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    return ApiReply::Json(
        TJsonObject()
            .Add(QStringLiteral("success"), 1)
            .Add(QStringLiteral("data"),
                 TJsonObject()
                     .Add(QStringLiteral("current_position"), EscapeSnapshot(w->Position))
                     .Add(QStringLiteral("status"), w->Status)
                     .Add(QStringLiteral("moves"), EscapeSnapshot(w->Moves)))
            .Text());
}

TApiReply TApiHandler::WorkplaceGetParameter(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    if (!CheckParameterName(c.S[3])) return Failure(QStringLiteral("Bad parameter name"));
    const auto value = FStore.Parameter(w->Id, c.S[3]);
    if (!value) return Failure(QStringLiteral("No such parameter"));
    return ApiReply::Json(TJsonObject()
                              .Add(QStringLiteral("success"), 1)
                              .Add(QStringLiteral("value"), *value)
                              .Text());
}

TApiReply TApiHandler::WorkplaceSetName(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    QString name;
    if (!CleanName(Rest(c.S, 3), kMaxUserNameLength, name))
        return Failure(QStringLiteral("Bad name"));
    if (!FStore.SetWorkplaceName(w->Id, name)) return Fail(kStoreError);
    NotifyRoom(w->OwnerId, w->RoomId);
    PushStudent(w->Id);
    return Success();
}

TApiReply TApiHandler::WorkplaceSetParameter(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    if (!CheckParameterName(c.S[3])) return Failure(QStringLiteral("Bad parameter name"));
    const QString value = UnescapeParameter(Rest(c.S, 4));
    if (!CheckFreeText(value, kMaxParameterLength))
        return Failure(QStringLiteral("Bad parameter value"));
    if (!FStore.SetParameter(w->Id, c.S[3], value)) return Fail(kStoreError);
    NotifyUpdated(w->OwnerId, w->Id);
    PushStudent(w->Id);
    return Success();
}

TApiReply TApiHandler::WorkplaceReload(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    if (!FStore.ReloadWorkplace(w->Id)) return Fail(kStoreError);
    // The task as the rules read it: a position of four fields gets its counters.
    const auto fresh = FStore.Workplace(w->Id);
    QString normalised;
    if (fresh && CheckFEN(fresh->Position, normalised) && normalised != fresh->Position)
        FStore.SetWorkplaceState(w->Id, {normalised, {}, {}, {}, 0});
    NotifyUpdated(w->OwnerId, w->Id);
    PushStudent(w->Id);
    return Success();
}

TApiReply TApiHandler::WorkplaceUpdate(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    if (!FStore.BumpWorkplaceUpdate(w->Id)) return Fail(kStoreError);
    NotifyUpdated(w->OwnerId, w->Id);
    PushStudent(w->Id);
    return Success();
}

TApiReply TApiHandler::WorkplaceMove(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    const QString &move = c.S[3], &flag = c.S[5];
    const auto parsed = TGameRules::ParseCoordinates(move);
    if (!CheckMove(move) || !parsed) return Failure(QStringLiteral("Bad move"));
    QString fen;
    if (!CheckFEN(UnescapePosition(c.S[4]), fen)) return Failure(QStringLiteral("Bad position"));
    if (flag != u"0" && flag != u"1") return Fail(kBadRequest);
    // The teacher answers the position on the screen; when the student has moved on since,
    // the answer no longer fits.
    if (!w->Position.isEmpty() &&
        TStudentBoard::FirstFields(w->Position, 4) != TStudentBoard::FirstFields(fen, 4))
        return Failure(QStringLiteral("The position has changed"));
    if (TStudentBoard::GameOver(w->Status)) return Failure(QStringLiteral("The game is over"));
    const auto played = TGameRules::Play(fen, *parsed);
    if (!played) return Failure(QStringLiteral("Illegal move"));
    const TGameState state = TStudentBoard::StateAfter(*w, fen, *parsed, *played, w->StudentMoves);
    if (!FStore.SetWorkplaceState(w->Id, state, {{QStringLiteral("disable_next_move"), flag}}))
        return Fail(kStoreError);
    NotifyUpdated(w->OwnerId, w->Id);
    PushStudent(w->Id);
    return Success();
}

TApiReply TApiHandler::RobotMove(TContext& c)
{
    const QString connection = c.S[2];
    if (!Check10Digit(connection)) return Fail(kBadId);
    const auto owner = FStore.ConnectionOwner(connection);
    if (!owner || *owner != c.Account) return Fail(kNotFound);
    QString fen, engineFen;
    if (!CheckFEN(UnescapePosition(c.S[3]), fen)) return Failure(QStringLiteral("Bad position"));
    if (!EngineOn() || !c.Later) return Failure(QStringLiteral("The engine is not available"));
    if (!TGameRules::EnginePosition(fen, &engineFen))
        return Failure(QStringLiteral("The engine cannot play this position"));
    if (TGameRules::Result(TFENData(fen)) != TGameRules::TGameResult::None)
        return Failure(QStringLiteral("The game is over"));
    // The move comes back in the reply and is announced to the account's programs too.
    const qint64 accountId = c.Account;
    TLaterReply later = c.Later;
    FEngine->BestMove(engineFen, FContext.get(),
                      [this, accountId, connection, fen, later](QString move) {
                          if (move.isEmpty()) {
                              later(Failure(QStringLiteral("The engine gave no move")));
                              return;
                          }
                          later(ApiReply::Json(TJsonObject()
                                                   .Add(QStringLiteral("success"), 1)
                                                   .Add(QStringLiteral("move"), move)
                                                   .Text()));
                          NotifyMove(accountId, connection, fen, move);
                      },
                      {accountId, QStringLiteral("robot")});
    return ApiReply::Deferred();
}

bool TApiHandler::EngineOn() const
{
    return FEngine && FEngine->Available();
}

// ---------------------------------------------------------------- students

TApiReply TApiHandler::StudentRedirect(TContext& c)
{
    return TWebAssets::Redirect("/student/", c.Request.RawQuery);
}

TApiReply TApiHandler::StudentPage(TContext& c)
{
    return TWebAssets::Reply(QStringLiteral("student.html"), FWsPort, c.Request.IfNoneMatch);
}

TApiReply TApiHandler::StudentJoin(TContext& c)
{
    const QStringList& s = c.S;
    if (!Check10Digit(s[2])) return Fail(kBadId);
    QString name;
    if (!CleanName(Rest(s, 3), kMaxUserNameLength, name))
        return Failure(QStringLiteral("Bad name"));
    // Room codes are not to be found by trying: an address that names rooms that are not
    // there is stopped, and so is one that seats student after student.
    const QByteArray& peer = c.Request.Peer;
    const qint64 ms = SteadyMs();
    if (!FAddressRoomMisses.Has(peer, ms))
        return Held(Failure(
            QStringLiteral("Too many wrong room codes from this address; try again later")));
    if (!FAddressJoins.Has(peer, ms))
        return Held(
            Failure(QStringLiteral("Too many students joined from this address; try again later")));
    const auto room = FStore.Room(s[2], false);
    if (!room) {
        FAddressRoomMisses.Take(peer, ms);
        return Held(Fail(kNotFound));
    }
    // Those who left count until they are cleaned up: leaving and joining again does not
    // make a room any larger.
    if (FStore.CountWorkplaces(room->Id) >= kMaxWorkplacesPerRoom)
        return Failure(QStringLiteral("The room is full"));
    const QString key = NewUuid();
    TWorkplace w;
    w.RoomId = room->Id;
    w.UserName = name;
    w.KeyHash = HashSecret(key);
    w.Id = InsertWithNewId(10, [&](const QString& id) {
        w.Id = id;
        return FStore.CreateWorkplace(w, Now());
    });
    if (w.Id.isEmpty()) return Fail(kStoreError);
    FAddressJoins.Take(peer, ms);
    NotifyRoom(room->OwnerId, room->Id);
    return ApiReply::Json(TJsonObject()
                              .Add(QStringLiteral("success"), 1)
                              .Add(QStringLiteral("workplace_id"), w.Id)
                              .Add(QStringLiteral("student_key"), key)
                              .Text());
}

TApiReply TApiHandler::StudentCall(TContext& c)
{
    const QStringList& s = c.S;
    const QString& op = s[1];
    if (!Check10Digit(s[2])) return Fail(kBadId);
    const auto w = FStore.Workplace(s[2]);
    const QString key = QString::fromLatin1(c.Request.StudentKey).trimmed();
    if (!w || !CheckUUID(key) || HashSecret(key) != w->KeyHash) return Held(Fail(kNotFound));

    const qint64 now = Now();
    if (op == u"leave") {
        if (FStore.LeaveWorkplace(w->Id, now)) NotifyRoom(w->OwnerId, w->RoomId);
        return Success();
    }
    // A student who comes back after leaving reappears among the room's users. Signs of life
    // count to the minute, so a burst of moves writes the time once.
    if ((w->Left || now - w->LastSeen >= kTouchSeconds) && FStore.TouchWorkplace(w->Id, now) &&
        w->Left)
        NotifyRoom(w->OwnerId, w->RoomId);
    if (op == u"alive") return Success();
    if (op == u"state") {
        TJsonObject reply;
        reply.Add(QStringLiteral("success"), 1);
        AddStudentState(reply, *w);
        return ApiReply::Json(reply.Text());
    }
    return StudentMove(*w, s[3]);
}

void TApiHandler::AddStudentState(TJsonObject& out, const TWorkplace& w)
{
    const QList<QPair<QString, QString>> list = FStore.Parameters(w.Id);
    const TStudentBoard::TTurn turn =
        TStudentBoard::Turn(w, TStudentBoard::ParameterMap(list), EngineOn());
    // Nobody asked the engine yet (the service restarted meanwhile, or its answers failed):
    // ask now, so the student does not wait for ever.
    if (turn.Waiting == u"engine" && w.Position == turn.Fen && !FEngineAsked.contains(w.Id))
        ScheduleEngine(w, turn.Fen);
    std::optional<TFENData> position;
    if (!turn.Fen.isEmpty()) position.emplace(turn.Fen);

    out.Add(QStringLiteral("room_id"), w.RoomId)
        .Add(QStringLiteral("user_name"), w.UserName)
        .Add(QStringLiteral("current_position"), turn.Fen)
        .Add(QStringLiteral("status"), w.Status)
        .Add(QStringLiteral("moves"), w.Moves)
        .Add(QStringLiteral("last_move"), w.LastMove)
        .Add(QStringLiteral("reload_seq"), w.ReloadSeq)
        .Add(QStringLiteral("update_seq"), w.UpdateSeq)
        .Add(QStringLiteral("version"), w.Version)
        .Add(QStringLiteral("to_move"), QString(turn.ToMove))
        .Add(QStringLiteral("student_side"), QString(turn.StudentSide))
        .Add(QStringLiteral("check"), position && position->CheckExists() ? 1 : 0)
        .Add(QStringLiteral("may_move"), turn.MayMove ? 1 : 0)
        .Add(QStringLiteral("reason"), turn.Reason)
        .Add(QStringLiteral("waiting"), turn.Waiting)
        .Add(QStringLiteral("moves_left"), turn.MovesLeft);
    // The targets are the markers themselves: sent only when the teacher shows them.
    if (turn.MayMove && turn.Markers) {
        TJsonObject legal;
        for (const auto& target : TGameRules::LegalTargets(*position))
            legal.Add(target.first, target.second);
        out.Add(QStringLiteral("legal"), legal);
    }
    TJsonObject parameters;
    for (const auto& parameter : list)
        parameters.Add(parameter.first, parameter.second);
    out.Add(QStringLiteral("parameters"), parameters);
}

TApiReply TApiHandler::StudentMove(const TWorkplace& w, const QString& text)
{
    const auto move = TGameRules::ParseCoordinates(text);
    if (!CheckMove(text) || !move) return Failure(QStringLiteral("Bad move"));
    const QHash<QString, QString> p = TStudentBoard::ParameterMap(FStore.Parameters(w.Id));
    const TStudentBoard::TTurn turn = TStudentBoard::Turn(w, p, EngineOn());
    if (!turn.MayMove) return Failure(TStudentBoard::Refusal(turn.Reason));
    const auto played = TGameRules::Play(turn.Fen, *move);
    if (!played) return Failure(QStringLiteral("Illegal move"));

    const TGameState state =
        TStudentBoard::StateAfter(w, turn.Fen, *move, *played, w.StudentMoves + 1);
    if (!FStore.SetWorkplaceState(w.Id, state)) return Fail(kStoreError);
    NotifyUpdated(w.OwnerId, w.Id);
    if (TStudentBoard::TRules(p).Answer == u"stockfish" && state.Status.isEmpty() && EngineOn())
        ScheduleEngine(w, played->FEN);
    // One state for the reply and for the workplace's other pages.
    const auto fresh = FStore.Workplace(w.Id);
    TJsonObject members;
    AddStudentState(members, fresh ? *fresh : w);
    const QByteArray json = members.Text();
    if (FNotifier.StudentLinked(w.Id)) {
        FPushPending.remove(w.Id);
        FNotifier.NotifyStudent(w.Id, "{\"type\":\"state\"," + json.mid(1));
    }
    return ApiReply::Json("{\"success\":1," + json.mid(1));
}

void TApiHandler::ScheduleEngine(const TWorkplace& w, const QString& fen, int tries)
{
    FEngineAsked.insert(w.Id);
    // A short pause, so the student sees the own move before the answer.
    const QString id = w.Id;
    QTimer::singleShot(FOptions.EnginePauseMs, FContext.get(),
                       [this, id, fen, tries] { AskEngine(id, fen, tries); });
}

void TApiHandler::AskEngine(const QString& workplaceId, const QString& fen, int tries)
{
    QString engineFen;
    const auto w = FStore.Workplace(workplaceId);
    if (!w || !TGameRules::EnginePosition(fen, &engineFen)) {
        FEngineAsked.remove(workplaceId);
        qCDebug(lcEngine) << "workplace" << workplaceId << "has a position the engine cannot play";
        return;
    }
    // Turn by turn with the other accounts and rooms.
    FEngine->BestMove(engineFen, FContext.get(),
                      [this, workplaceId, fen, tries](QString move) {
                          EngineAnswered(workplaceId, fen, move, tries);
                      },
                      {w->OwnerId, w->RoomId});
}

void TApiHandler::EngineAnswered(const QString& workplaceId, const QString& fen,
                                 const QString& move, int tries)
{
    FEngineAsked.remove(workplaceId);
    const auto w = FStore.Workplace(workplaceId);
    if (!w) return;
    if (move.isEmpty()) {
        // The engine died, timed out or was too busy: the student still waits for an answer,
        // so ask again a few times; after that the next look at the board asks anew.
        constexpr int kEngineTries = 3;
        if (w->Position == fen && !TStudentBoard::GameOver(w->Status) && tries + 1 < kEngineTries &&
            EngineOn())
            ScheduleEngine(*w, fen, tries + 1);
        else
            qCWarning(lcEngine) << "no engine answer for workplace" << workplaceId;
        return;
    }
    const QHash<QString, QString> p = TStudentBoard::ParameterMap(FStore.Parameters(workplaceId));
    // The answer fits only the position it was asked for, and only while the engine answers.
    if (w->Position != fen || TStudentBoard::GameOver(w->Status) ||
        TStudentBoard::TRules(p).Answer != u"stockfish")
        return;
    const auto parsed = TGameRules::ParseCoordinates(move);
    const auto played = parsed ? TGameRules::Play(fen, *parsed) : std::nullopt;
    if (!played) {
        qCWarning(lcEngine).noquote() << "the engine's move" << move << "does not fit" << fen;
        return;
    }
    const TGameState state = TStudentBoard::StateAfter(*w, fen, *parsed, *played, w->StudentMoves);
    if (!FStore.SetWorkplaceState(workplaceId, state)) return;
    NotifyUpdated(w->OwnerId, workplaceId);
    NotifyMove(w->OwnerId, workplaceId, fen, move);
    PushStudent(workplaceId);
}

bool TApiHandler::Connected(const TWorkplace& w, qint64 now) const
{
    return FNotifier.StudentLinked(w.Id) || (w.LastSeen > 0 && now - w.LastSeen <= kAliveSeconds);
}

void TApiHandler::NotifyMove(qint64 owner, const QString& id, const QString& fen,
                             const QString& move)
{
    FNotifier.NotifyAccount(owner, QStringLiteral("move ") + id + u' ' +
                                       EscapeSnapshot(TStudentBoard::FirstFields(fen, 4)) + u' ' +
                                       move);
}

void TApiHandler::PushStudent(const QString& workplaceId)
{
    if (!FNotifier.StudentLinked(workplaceId)) return;
    FPushPending.insert(workplaceId);
    if (!FPushTimer.isActive()) FPushTimer.start();
}

void TApiHandler::FlushPushes()
{
    const QSet<QString> pending = std::exchange(FPushPending, {});
    for (const QString& id : pending) {
        const auto w = FStore.Workplace(id);
        if (!w) continue;
        TJsonObject message;
        message.Add(QStringLiteral("type"), "state");
        AddStudentState(message, *w);
        FNotifier.NotifyStudent(id, message.Text());
    }
}

// ---------------------------------------------------------------- the students' pages

TApiReply TApiHandler::RoomCodeRedirect(TContext& c)
{
    if (!PageMethod(c.Request)) return ApiReply::Text("Not allowed\n");
    return TWebAssets::Redirect("/room-code/", c.Request.RawQuery);
}

TApiReply TApiHandler::RoomCodePage(TContext& c)
{
    if (!PageMethod(c.Request)) return ApiReply::Text("Not allowed\n");
    if (c.S.size() != 2 || !c.S[1].isEmpty()) return TWebAssets::NotFound();
    return TWebAssets::Reply(QStringLiteral("room-code.html"), FWsPort, c.Request.IfNoneMatch);
}

TApiReply TApiHandler::WebFile(TContext& c)
{
    if (!PageMethod(c.Request)) return ApiReply::Text("Not allowed\n");
    if (c.S.size() != 2) return TWebAssets::NotFound();
    return TWebAssets::Reply(c.S[1], FWsPort, c.Request.IfNoneMatch);
}

// ---------------------------------------------------------------- web-site scripts

namespace {

// The newest executable as one zlib stream, made once per published file.
QByteArray CompressedExecutable(const QString& path)
{
    static QString cachedKey;
    static QByteArray cached;
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    const QString key = path + QString::number(info.size()) +
                        QString::number(info.lastModified().toMSecsSinceEpoch());
    if (key == cachedKey) return cached;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray raw = file.readAll();
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    cachedKey = key;
    cached = out;
    return out;
}

} // namespace

TApiReply TApiHandler::UpdateScript(TContext& c)
{
    const QDir publish(QDir(FOptions.DataDir).filePath(QStringLiteral("publish")));
    QList<QPair<QString, QString>> query;
    ParseForm(c.Request.RawQuery, query);
    const QString operation = FormValue(query, QStringLiteral("operation"));
    if (operation == u"LastVersion") {
        QFile file(publish.filePath(QStringLiteral("version.txt")));
        QString version;
        if (file.open(QIODevice::ReadOnly))
            version = QString::fromUtf8(file.read(256)).section(u'\n', 0, 0).trimmed();
        return ApiReply::Text(version.isEmpty() ? QByteArray() : version.toUtf8() + "\r\n");
    }
    if (operation == u"SizeLastExe" || operation == u"LastExe") {
        const QByteArray exe = CompressedExecutable(publish.filePath(QStringLiteral("tavlora")));
        if (operation == u"LastExe") return ApiReply::Text(exe, "application/octet-stream");
        return ApiReply::Text(exe.isEmpty() ? QByteArray()
                                            : QByteArray::number(exe.size()) + "\r\n");
    }
    return ApiReply::Text({});
}

TApiReply TApiHandler::CollectionScript(TContext& c)
{
    QList<QPair<QString, QString>> query;
    ParseForm(c.Request.RawQuery, query);
    // Answers a new collection's id on the first line, or an empty line.
    if (FormValue(query, QStringLiteral("op")) != u"new" || c.Request.Method != "POST")
        return ApiReply::Text({});
    QList<QPair<QString, QString>> form;
    QList<TFormPart> parts;
    if (ParseMultipart(c.Request.ContentType, c.Request.Body, parts)) {
        for (const TFormPart& part : parts) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString value = decoder.decode(part.Data);
            if (!decoder.hasError()) form.append({part.Name, value});
        }
    } else if (!ParseForm(c.Request.Body, form)) {
        return ApiReply::Text({});
    }
    const QString user = FormValue(form, QStringLiteral("user")).trimmed();
    QString name;
    if (!CheckUUID(user) ||
        !CleanName(FormValue(form, QStringLiteral("name")), kMaxCollectionNameLength, name))
        return ApiReply::Text({});
    // The account code alone is no secret enough to write into an account: the account's
    // token has to come along, as with every other call that changes it.
    const auto account = FStore.AccountByRegCode(user.toLower());
    const auto signedIn = Account(c.Request);
    if (!account || !signedIn || *signedIn != account->Id) return Held(ApiReply::Text({}));
    TCollection col;
    col.OwnerId = account->Id;
    col.SchoolCode = kOwn;
    col.ParentId = QStringLiteral("0");
    col.Name = name;
    if (!CreateEmptyCollection(col)) return ApiReply::Text({});
    return ApiReply::Text(col.Id.toLatin1() + "\r\n");
}

TApiReply TApiHandler::NoScript(TContext&)
{
    return ApiReply::Text({});
}
