/*
 * A client for the service's JSON API, kept on one object: it holds the signed-in identity
 * (registration code, token, connection id), the base addresses and the time-outs under
 * FIdentityLock, and runs each exchange synchronously through THttpClient while holding CS. Most
 * calls first pass Guard, build a path from segments with Path, and go through Request, which
 * turns the reply into Success, Refused or Error; list calls use RequestList, file fetches use
 * Download, and uploads go through Upload and APIPostFile. Connect ties the sign-in calls together
 * and may prompt through FSignInUi. Board-changing calls can instead be queued with SendOrQueue
 * and later handed out oldest first by TakeQueued.
 */
#include "TTVLApiClient.h"

#include "NetText.h"
#include "ServerLog.h"
#include "TAPIGetThread.h"
#include "TextFile.h"
#include "THttpClient.h"
#include "TSignInUi.h"
#include "TVLApiText.h"

#include <limits>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

// Transport failures are logged at info level and refusals at debug level in this category, so
// each kind can be filtered on its own.
Q_LOGGING_CATEGORY(lcServer, "tavlora.server")

using TVLApi::EncodeSegment;

namespace {

// Uploads carry a whole file: connecting may take a moment longer, and once the file is on its
// way the service may be quiet for a while as it stores it.
constexpr int kUploadConnectTimeoutMs = 2000;

// A confirmation code: six characters that read as an integer other than -1.
bool CheckCode(const QString& code)
{
    // Length is checked first, so ReadInt64 only ever sees six-character text; a five-character
    // "12345" fails before any parsing.
    qint64 value = 0;
    return code.size() == 6 && TVLApi::ReadInt64(code, value) && value != -1;
}

// Each segment gets its own leading slash: {"room", "get", "42"} gives "/room/get/42", and an
// empty list gives an empty string. Segments go in as given, so callers run free text through
// EncodeSegment and put in identifiers that already passed a digit check as they are.
QString Path(std::initializer_list<QString> segments)
{
    QString path;
    for (const QString& segment : segments)
        path += u'/' + segment;
    return path;
}

} // namespace

// Only the API base is given here; the identity comes later through the setters.
TTVLApiClient::TTVLApiClient(const QUrl& apiBase, QObject* parent)
    : QObject(parent), FApiBase(apiBase)
{
}

TTVLApiClient::~TTVLApiClient()
{
    // The worker is stopped and waited for before it is deleted, so the thread object is not
    // destroyed while it still runs.
    if (FThreadAPIGet) {
        FThreadAPIGet->StopAndWait();
        delete FThreadAPIGet.data();
    }
}

QUrl TTVLApiClient::ApiBase() const
{
    // Identity, addresses and time-outs all share FIdentityLock; every getter returns a copy made
    // under it, so a value set on another thread is seen whole.
    QMutexLocker lock(&FIdentityLock);
    return FApiBase;
}

void TTVLApiClient::setApiBase(const QUrl& base)
{
    QMutexLocker lock(&FIdentityLock);
    FApiBase = base;
}

QUrl TTVLApiClient::LiveLinkBase() const
{
    QMutexLocker lock(&FIdentityLock);
    return FLiveLinkBase;
}

void TTVLApiClient::setLiveLinkBase(const QUrl& base)
{
    QMutexLocker lock(&FIdentityLock);
    FLiveLinkBase = base;
}

int TTVLApiClient::ReadTimeoutMs() const
{
    QMutexLocker lock(&FIdentityLock);
    return FReadTimeoutMs;
}

void TTVLApiClient::setReadTimeoutMs(int ms)
{
    QMutexLocker lock(&FIdentityLock);
    FReadTimeoutMs = ms;
}

int TTVLApiClient::UploadReadTimeoutMs() const
{
    QMutexLocker lock(&FIdentityLock);
    return FUploadReadTimeoutMs;
}

void TTVLApiClient::setUploadReadTimeoutMs(int ms)
{
    QMutexLocker lock(&FIdentityLock);
    FUploadReadTimeoutMs = ms;
}

QString TTVLApiClient::Token() const
{
    QMutexLocker lock(&FIdentityLock);
    return FToken;
}

void TTVLApiClient::setToken(const QString& token)
{
    QMutexLocker lock(&FIdentityLock);
    // A token that fails CheckUUID clears the stored one rather than leaving the old value, so a
    // bad value ends as signed out and Guard then fails.
    FToken = CheckUUID(token) ? token : QString();
}

QString TTVLApiClient::RegCode() const
{
    QMutexLocker lock(&FIdentityLock);
    return FRegCode;
}

void TTVLApiClient::setRegCode(const QString& code)
{
    QMutexLocker lock(&FIdentityLock);
    // Same rule as setToken: anything that is not a UUID empties the registration code.
    FRegCode = CheckUUID(code) ? code : QString();
}

QString TTVLApiClient::ConnectionID() const
{
    QMutexLocker lock(&FIdentityLock);
    return FConnectionID;
}

void TTVLApiClient::setConnectionID(const QString& id)
{
    QMutexLocker lock(&FIdentityLock);
    // Anything that fails Check10Digit, including the empty string passed after a failed exchange,
    // clears the id, which makes CheckConnected false.
    FConnectionID = Check10Digit(id) ? id : QString();
}

// The Check* helpers are static forwards, usable without an instance.
bool TTVLApiClient::CheckUUID(const QString& Value)
{
    return WireText::CheckUUID(Value);
}

bool TTVLApiClient::Check10Digit(const QString& Value)
{
    return WireText::Check10Digit(Value);
}

bool TTVLApiClient::Check13Digit(const QString& Value)
{
    return WireText::Check13Digit(Value);
}

bool TTVLApiClient::CheckEMail(const QString& Value)
{
    Q_UNUSED(Value);
    return true;
}

// Connected means only that the stored id passes Check10Digit; nothing is asked of the service
// here.
bool TTVLApiClient::CheckConnected() const
{
    return Check10Digit(ConnectionID());
}

bool TTVLApiClient::Guard() const
{
    // Both values are read under one lock, so a setter on another thread cannot let this pair a
    // code from one sign-in with a token from another.
    QMutexLocker lock(&FIdentityLock);
    return CheckUUID(FRegCode) && CheckUUID(FToken);
}

THttpResult TTVLApiClient::Get(const QString& Addr, int Timeout,
                               const std::shared_ptr<THttpCancel>& cancel)
{
    // CS is held for the whole exchange, so calls on one client from several threads run one after
    // another; the getters below take FIdentityLock briefly while CS is held. Timeout bounds only
    // the connecting phase; the read time-out comes from ReadTimeoutMs().
    QMutexLocker lock(&CS);
    THttpOptions options;
    options.ConnectTimeoutMs = Timeout;
    options.ReadTimeoutMs = ReadTimeoutMs();
    options.Headers = TVLApi::RequestHeaders(Token());
    options.Cancel = cancel;
    THttpResult result = THttpClient::Get(TVLApi::RequestUrl(ApiBase(), Addr), options);
    // An error status is not logged here: the server did answer, and its body goes on to the
    // caller, who may find the service's refusal in it. Only network, time-out, cancel and
    // unavailable failures are logged.
    if (!result.Ok() && result.Failure != THttpResult::TFailure::Http)
        qCInfo(lcServer).noquote() << "GET" << Addr << "failed:" << result.ErrorText;
    return result;
}

QString TTVLApiClient::APIGet(const QString& Addr, int Timeout)
{
    // The whole result, failures included, is reduced to text by TVLApi::ReplyText, so callers of
    // this method see only text; no cancel handle is passed.
    return TVLApi::ReplyText(Get(Addr, Timeout, {}));
}

QString TTVLApiClient::APIPostFile(const QString& Addr, const QString& FileName,
                                   const QByteArray& content,
                                   const std::shared_ptr<THttpCancel>& cancel, QString* failure)
{
    // Uploads are serialised with the other exchanges through the same CS.
    QMutexLocker lock(&CS);
    THttpFilePart part;
    part.FieldName = QStringLiteral("file");
    // Only the last path component goes into the form: "C:/data/42.tvl" is sent as "42.tvl".
    part.FileName = QFileInfo(FileName).fileName();
    part.Content = content;

    THttpOptions options;
    // Uploads use their own longer connect time-out and the upload read time-out, since the
    // service may be silent while it stores the file.
    options.ConnectTimeoutMs = kUploadConnectTimeoutMs;
    options.ReadTimeoutMs = UploadReadTimeoutMs();
    options.Cancel = cancel;
    const QString token = Token();
    // The token header is added only when a token is set; GET requests take their headers from
    // TVLApi::RequestHeaders instead.
    if (!token.isEmpty()) options.Headers.append({QByteArrayLiteral("TVLToken"), token.toUtf8()});
    const THttpResult result =
        THttpClient::PostMultipart(TVLApi::RequestUrl(ApiBase(), Addr), {}, part, options);
    // A transport failure reports its ErrorText through failure and returns an empty string; if
    // ErrorText happens to be empty, Upload still fails because an empty reply does not parse.
    if (!result.Ok() && result.Failure != THttpResult::TFailure::Http) {
        qCInfo(lcServer).noquote() << "POST" << Addr << "failed:" << result.ErrorText;
        if (failure) *failure = result.ErrorText;
        return QString();
    }
    QString reply = TVLApi::CrLfLines(result.Text());

    QJsonObject object;
    int success = 0;
    // An error status still reaches this point: if its body is the service's envelope it is
    // returned for the caller to read success and errorDescription. Otherwise failure tells a 2xx
    // with a foreign body apart from, say, "answered with status 502", and the fixed kJsonError
    // text is returned.
    if (!NetText::ParseJsonObject(reply.toUtf8(), object) ||
        !TVLApi::ReadSuccess(object, success)) {
        if (failure)
            *failure = result.Ok() ? QStringLiteral("the answer is not the service's envelope")
                                   : QStringLiteral("answered with status %1").arg(result.Status);
        return QString::fromLatin1(TVLApi::kJsonError);
    }
    return reply;
}

TTVLApiClient::TRead TTVLApiClient::Request(const QString& path, QJsonObject& reply,
                                            const QStringList& members,
                                            const std::shared_ptr<THttpCancel>& cancel)
{
    // Error covers a reply that is not a JSON object or has no readable "success"; Refused means
    // "success" was read but is not 1; after that, each name in members must be present or the
    // result is Error. reply stays filled in all three cases, so callers can read it after a
    // refusal.
    const QString text = TVLApi::ReplyText(Get(path, kConnectTimeoutMs, cancel));
    int success = 0;
    if (!NetText::ParseJsonObject(text.toUtf8(), reply) || !TVLApi::ReadSuccess(reply, success))
        return TRead::Error;
    if (success != 1) {
        qCDebug(lcServer).noquote()
            << path << "refused:" << TVLApi::MemberText(reply, QStringLiteral("errorDescription"));
        return TRead::Refused;
    }
    // Example: CheckCodeConfirm asks for "token"; a reply of {"success":1} without it gives Error
    // here, and that caller then clears the connection id.
    for (const QString& member : members)
        if (!reply.contains(member)) return TRead::Error;
    return TRead::Success;
}

TTVLApiClient::TRead TTVLApiClient::RequestList(const QString& path, TNameValueList& list,
                                                bool onlyOnSuccess)
{
    // Unlike Request, the reply must contain "success" at all before anything is handed on.
    const QString text = APIGet(path, kConnectTimeoutMs);
    QJsonObject reply;
    if (!NetText::ParseJsonObject(text.toUtf8(), reply) || !reply.contains(u"success"))
        return TRead::Error;
    int success = 0;
    const bool read = TVLApi::ReadSuccess(reply, success);
    // Some lists are handed on whatever "success" says; their callers look at the result.
    if (!onlyOnSuccess || (read && success == 1)) list.SetText(text);
    if (!read) return TRead::Error;
    return success == 1 ? TRead::Success : TRead::Refused;
}

bool TTVLApiClient::SendOrQueue(const QString& path, bool InThread)
{
    // In thread mode the path is only appended and false is returned; false then means "not sent
    // now", not a refusal.
    if (InThread) {
        FQueueGetList.append(path);
        return false;
    }
    QJsonObject reply;
    return Request(path, reply) == TRead::Success;
}

TAPIGetThread* TTVLApiClient::ThreadAPIGet() const
{
    return FThreadAPIGet.data();
}

void TTVLApiClient::setThreadAPIGet(TAPIGetThread* thread)
{
    FThreadAPIGet = thread;
}

QString TTVLApiClient::TakeQueued()
{
    // Oldest first; an empty string means the queue is empty, so a caller can loop until it gets
    // one.
    return FQueueGetList.isEmpty() ? QString() : FQueueGetList.takeFirst();
}

// ------------------------------------------------------------------ connection

bool TTVLApiClient::Connect()
{
    // An already valid connection id ends the call without any exchange.
    if (CheckConnected()) return true;
    // With a registration code the token route is tried first; the prompt is shown only if that
    // did not yield a connection id and a sign-in UI is set.
    if (CheckUUID(RegCode())) {
        if (CheckUUID(Token())) GetConnectionIDByToken();
        if (!CheckConnected() && FSignInUi) {
            try {
                // Freed (and its reference cleared) on every way out of this block.
                const std::unique_ptr<TSignInUi::TCheckCodePrompt> prompt =
                    FSignInUi->CreateCheckCode(*this, QString());
                GetCodeToCheckOwner();
                // Each successful check tries for a connection id again; if that still fails the
                // prompt is shown again. Only BreakFlag, or being connected, ends the loop.
                do {
                    const TSignInUi::TCheckCodeResult result = prompt->ShowModal();
                    if (result.Success)
                        GetConnectionIDByToken();
                    else if (result.BreakFlag)
                        break;
                    // Closed by its frame: shown again.
                } while (!CheckConnected());
            } catch (const std::exception& error) {
                // Errors from the sign-in UI are logged, not passed on; the answer is whatever
                // CheckConnected says at the end.
                qCWarning(lcServer) << "sign-in:" << error.what();
            }
        }
    } else if (FSignInUi) {
        try {
            // Without a registration code only the register dialog is shown; its outcome is read
            // only through CheckConnected below.
            FSignInUi->ShowRegister(*this);
        } catch (const std::exception& error) {
            qCWarning(lcServer) << "sign-in:" << error.what();
        }
    }
    return CheckConnected();
}

bool TTVLApiClient::CheckServer(const std::shared_ptr<THttpCancel>& Cancel)
{
    QJsonObject reply;
    // No members are required: any envelope with "success" 1 at "/" counts as the server being
    // there. Cancel lets another thread end a slow probe.
    return Request(QStringLiteral("/"), reply, {}, Cancel) == TRead::Success;
}

bool TTVLApiClient::CheckActiveConnection()
{
    // The connection id goes into the path: without one the request is pointless.
    const QString id = ConnectionID();
    // Both the sign-in and a 10-digit id must be present before anything is sent.
    if (!Guard() || !Check10Digit(id)) return false;
    QJsonObject reply;
    return Request(Path({QStringLiteral("workplace"), QStringLiteral("active"), id}), reply) ==
           TRead::Success;
}

bool TTVLApiClient::GetCodeToCheckOwner()
{
    const QString code = RegCode();
    if (!CheckUUID(code)) return false;
    QJsonObject reply;
    const TRead read = Request(Path({QStringLiteral("user"), QStringLiteral("code"),
                                     QStringLiteral("new"), EncodeSegment(code)}),
                               reply);
    // Only Error (transport failure or unreadable reply) clears the connection id; a refusal
    // leaves it as it was.
    if (read == TRead::Error) setConnectionID(QString());
    return read == TRead::Success;
}

bool TTVLApiClient::CheckCodeConfirm(const QString& Code)
{
    const QString regCode = RegCode();
    // The confirmation code is checked locally with CheckCode before it is sent.
    if (!CheckUUID(regCode) || !CheckCode(Code)) return false;
    QJsonObject reply;
    const TRead read =
        Request(Path({QStringLiteral("user"), QStringLiteral("code"), QStringLiteral("check"),
                      EncodeSegment(regCode), EncodeSegment(Code)}),
                reply, {QStringLiteral("token")});
    if (read == TRead::Error) setConnectionID(QString());
    if (read != TRead::Success) return false;
    // setToken stores the token only if it passes CheckUUID; otherwise the stored token is
    // cleared.
    setToken(TVLApi::MemberText(reply, QStringLiteral("token")));
    return true;
}

bool TTVLApiClient::GetCodeToCheckEMail(const QString& EMail)
{
    if (!CheckEMail(EMail)) return false;
    QJsonObject reply;
    return Request(Path({QStringLiteral("user"), QStringLiteral("code"),
                         QStringLiteral("new_by_email"), EncodeSegment(EMail)}),
                   reply) == TRead::Success;
}

bool TTVLApiClient::GetRegCodeByEMail(const QString& Code, const QString& EMail)
{
    if (!CheckEMail(EMail) || !CheckCode(Code)) return false;
    QJsonObject reply;
    if (Request(Path({QStringLiteral("user"), QStringLiteral("reg_code_by_email"),
                      EncodeSegment(EMail), EncodeSegment(Code)}),
                reply, {QStringLiteral("reg_code"), QStringLiteral("token")}) != TRead::Success)
        return false;
    // Both values go through their setters, so either one that fails CheckUUID is cleared rather
    // than stored.
    setRegCode(TVLApi::MemberText(reply, QStringLiteral("reg_code")));
    setToken(TVLApi::MemberText(reply, QStringLiteral("token")));
    return true;
}

bool TTVLApiClient::GetConnectionIDByToken()
{
    // Guard needs both the registration code and the token; only the registration code goes into
    // the path.
    if (!Guard()) return false;
    QJsonObject reply;
    const TRead read =
        Request(Path({QStringLiteral("user"), QStringLiteral("token"), EncodeSegment(RegCode())}),
                reply, {QStringLiteral("connection_id")});
    // As in GetCodeToCheckOwner, an Error clears the id and a refusal keeps it; an id in the reply
    // that fails Check10Digit also leaves the stored id untouched.
    if (read == TRead::Error) setConnectionID(QString());
    if (read != TRead::Success) return false;
    const QString id = TVLApi::MemberText(reply, QStringLiteral("connection_id"));
    if (!Check10Digit(id)) return false;
    setConnectionID(id);
    return true;
}

// ------------------------------------------------------------------ collections and schools

int TTVLApiClient::GetCountCollections()
{
    if (!Guard()) return 0;
    QJsonObject reply;
    if (Request(QStringLiteral("/collection/count"), reply, {QStringLiteral("count")}) !=
        TRead::Success)
        return 0;
    // 0 stands for every failure, so a caller cannot tell an empty account from a failed request;
    // a count of 3000000000 lies beyond int and also gives 0 rather than a truncated value.
    qint64 count = 0;
    if (!TVLApi::ReadInt64(TVLApi::MemberText(reply, QStringLiteral("count")), count) ||
        count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max())
        return 0;
    return int(count);
}

bool TTVLApiClient::GetCollections(TNameValueList& ToSL)
{
    if (!Guard()) return false;
    // The list is filled only on success 1.
    return RequestList(QStringLiteral("/collection/list"), ToSL, true) == TRead::Success;
}

QString TTVLApiClient::CreateNewCollection(const QString& NameCollection,
                                           const QString& ParentCollectionId)
{
    if (!Guard()) return QString();
    QJsonObject reply;
    if (Request(Path({QStringLiteral("collection"), QStringLiteral("new"),
                      EncodeSegment(ParentCollectionId), EncodeSegment(NameCollection)}),
                reply, {QStringLiteral("collection_id")}) != TRead::Success)
        return QString();
    // The id must read as a nonzero integer; "0" or text that does not parse gives an empty
    // string.
    const QString id = TVLApi::MemberText(reply, QStringLiteral("collection_id"));
    qint64 value = 0;
    return TVLApi::ReadInt64(id, value) && value != 0 ? id : QString();
}

bool TTVLApiClient::SetOrderIdCollection(const QString& CollectionID, int NewOrderId)
{
    // Collection ids are checked as 13 digits and put into the path raw; a negative order id is
    // sent as "-1" and so on.
    if (!Guard() || !Check13Digit(CollectionID)) return false;
    QJsonObject reply;
    return Request(Path({QStringLiteral("collection"), QStringLiteral("setOrder"), CollectionID,
                         QString::number(NewOrderId)}),
                   reply) == TRead::Success;
}

bool TTVLApiClient::Download(const QString& path, const QString& SaveTo)
{
    // No cancel handle is passed, so a download can only end by its time-outs.
    const THttpResult result = Get(path, kConnectTimeoutMs, {});
    // An error status carries a proxy's or server's error page, not the file.
    if (!result.Ok()) {
        if (result.Failure == THttpResult::TFailure::Http)
            qCInfo(lcServer).noquote() << path << "answered with status" << result.Status;
        return false;
    }
    const QString reply = TVLApi::ReplyText(result);
    // Text that TVLApi recognises as its own built-in failure is never written to SaveTo.
    if (TVLApi::IsBuiltInFailure(reply)) return false;
    // A refusal is the service's envelope, not the file: writing it would replace the file.
    QJsonObject object;
    // Only a JSON object with a "success" member that is not a success counts as a refusal; a file
    // that is itself JSON without "success" is still written.
    if (NetText::ParseJsonObject(reply.toUtf8(), object) && object.contains(u"success") &&
        !TVLApi::IsSuccess(object)) {
        qCInfo(lcServer).noquote()
            << path << "refused:" << TVLApi::MemberText(object, QStringLiteral("errorDescription"));
        return false;
    }
    QString error;
    // The text is split into lines and re-encoded as UTF-8 with a byte-order mark, not saved as
    // the raw bytes received.
    if (!TextFile::WriteBytes(SaveTo, TextFile::EncodeUtf8Bom(TextFile::SplitLines(reply)),
                              &error)) {
        qCWarning(lcServer).noquote() << "download: cannot write" << SaveTo << error;
        return false;
    }
    return true;
}

bool TTVLApiClient::DownloadCollection(const QString& CollectionID, const QString& SaveTo)
{
    if (!Guard()) return false;
    return Download(
        Path({QStringLiteral("collection"), QStringLiteral("get"), EncodeSegment(CollectionID)}),
        SaveTo);
}

bool TTVLApiClient::Upload(const QString& FileName, const QString& extension, const QString& prefix,
                           const std::shared_ptr<THttpCancel>& cancel, TUploadOutcome* outcome)
{
    // A local outcome lets callers pass null; it is reset first so no field survives from an
    // earlier call.
    TUploadOutcome local;
    TUploadOutcome& out = outcome ? *outcome : local;
    out = TUploadOutcome();
    if (!Guard()) {
        out.Reason = QStringLiteral("not signed in");
        return false;
    }
    if (!QFileInfo(FileName).isFile()) {
        out.Reason = QStringLiteral("no such file");
        return false;
    }
    // The name must be exactly "<integer>.<extension>" with a nonzero integer: "42.tvl" passes for
    // "tvl", so does "42.TVL" after lowering, while "42.old.tvl" has three parts and "0.tvl" has
    // id 0.
    const QStringList parts = QFileInfo(FileName).fileName().split(u'.');
    qint64 id = 0;
    if (parts.size() != 2 || !TVLApi::ReadInt64(parts[0], id) || id == 0 ||
        parts[1].toLower() != extension) {
        out.Reason = QStringLiteral("the file name is no identifier");
        return false;
    }
    // Read once: the digest in the address must be that of the very bytes sent, even when the
    // file is saved again meanwhile.
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcServer).noquote() << "upload: cannot read" << FileName << file.errorString();
        out.Reason = file.errorString();
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    out.Size = content.size();
    out.SentMd5 = WireText::Md5Hex(content);
    QString failure;
    // The address is prefix, the encoded id, a slash and the MD5 hex of the bytes read above, e.g.
    // "/collection/save/42/" followed by 32 hex digits.
    const QString reply = APIPostFile(prefix + EncodeSegment(parts[0]) + u'/' + out.SentMd5,
                                      FileName, content, cancel, &failure);
    QJsonObject object;
    int success = 0;
    // A non-empty failure covers transport failures and replies that are not the envelope; the
    // parse check also catches an empty reply that came with no failure text.
    if (!failure.isEmpty() || !NetText::ParseJsonObject(reply.toUtf8(), object) ||
        !TVLApi::ReadSuccess(object, success)) {
        // Whatever reached the service, it did not say it took the file.
        out.Reason = failure.isEmpty() ? QStringLiteral("no answer") : failure;
        return false;
    }
    // Only "success" exactly 1 counts as sent.
    out.Sent = success == 1;
    if (out.Sent) {
        // A file rewritten while it was on its way holds a newer change: it stays for the
        // next upload.
        out.Removal = TextFile::RemoveIfUnchanged(FileName, content);
        if (out.Removal == TextFile::TRemoved::Changed)
            qCInfo(lcServer).noquote() << "upload:" << FileName << "changed meanwhile; kept";
        else if (out.Removal == TextFile::TRemoved::Failed)
            qCWarning(lcServer).noquote() << "upload: cannot delete" << FileName;
        return true;
    }
    // A refusal keeps the service's errorDescription when there is one, else a fixed text.
    out.Refused = true;
    out.Reason = TVLApi::MemberText(object, QStringLiteral("errorDescription"));
    if (out.Reason.isEmpty()) out.Reason = QStringLiteral("refused by the service");
    qCWarning(lcServer).noquote() << "upload:" << FileName << "(" << content.size()
                                  << "bytes ) refused:" << out.Reason;
    return false;
}

bool TTVLApiClient::UploadCollection(const QString& FileName,
                                     const std::shared_ptr<THttpCancel>& Cancel,
                                     TUploadOutcome* Outcome)
{
    // Collections are files named "<id>.tvl", stored under "/collection/save/".
    return Upload(FileName, QStringLiteral("tvl"), QStringLiteral("/collection/save/"), Cancel,
                  Outcome);
}

bool TTVLApiClient::LoadSchools(TNameValueList& ToSL)
{
    if (!Guard()) return false;
    // Handed on even when refused, so the caller may still look at the list text.
    return RequestList(QStringLiteral("/school/list"), ToSL, false) == TRead::Success;
}

// ------------------------------------------------------------------ rooms

bool TTVLApiClient::GetRooms(TNameValueList& ToSL)
{
    if (!Guard()) return false;
    return RequestList(QStringLiteral("/room/list"), ToSL, false) == TRead::Success;
}

QString TTVLApiClient::NewRoom(const QString& NameRoom)
{
    // A name that is blank after trimming is rejected before sending; the name itself is sent
    // untrimmed.
    if (!Guard() || NameRoom.trimmed().isEmpty()) return QString();
    QJsonObject reply;
    if (Request(Path({QStringLiteral("room"), QStringLiteral("new"), EncodeSegment(NameRoom)}),
                reply, {QStringLiteral("RoomId")}) != TRead::Success)
        return QString();
    const QString id = TVLApi::MemberText(reply, QStringLiteral("RoomId"));
    qint64 value = 0;
    // Unlike collections, a room id must be a positive integer: "-3" gives an empty string.
    return TVLApi::ReadInt64(id, value) && value > 0 ? id : QString();
}

bool TTVLApiClient::RenameRoom(const QString& NameRoom, const QString& RoomId)
{
    // The room id must be 10 digits and goes into the path as it is; the name is encoded.
    if (!Guard() || NameRoom.trimmed().isEmpty() || !Check10Digit(RoomId)) return false;
    QJsonObject reply;
    return Request(Path({QStringLiteral("room"), QStringLiteral("rename"), RoomId,
                         EncodeSegment(NameRoom)}),
                   reply) == TRead::Success;
}

bool TTVLApiClient::OpenRoom(const QString& RoomID)
{
    if (!Guard() || !Check10Digit(RoomID)) return false;
    QJsonObject reply;
    return Request(Path({QStringLiteral("room"), RoomID}), reply) == TRead::Success;
}

bool TTVLApiClient::DownloadRoom(const QString& RoomID, const QString& SaveTo)
{
    if (!Guard()) return false;
    // The room id is encoded rather than digit-checked here.
    return Download(Path({QStringLiteral("room"), QStringLiteral("get"), EncodeSegment(RoomID)}),
                    SaveTo);
}

bool TTVLApiClient::UploadRoom(const QString& FileName, const std::shared_ptr<THttpCancel>& Cancel,
                               TUploadOutcome* Outcome)
{
    // Rooms are files named "<id>.room", stored under "/room/save/".
    return Upload(FileName, QStringLiteral("room"), QStringLiteral("/room/save/"), Cancel, Outcome);
}

bool TTVLApiClient::GetStudentsInRoom(const QString& RoomID, TNameValueList& ToSL)
{
    if (!Guard()) return false;
    // The list is filled only on success 1.
    return RequestList(
               Path({QStringLiteral("room"), QStringLiteral("users"), EncodeSegment(RoomID)}), ToSL,
               true) == TRead::Success;
}

bool TTVLApiClient::GetBoards(const QString& RoomID, TNameValueList& ToSL)
{
    // Handed on whatever "success" says; the return value still tells Success from Refused.
    return RequestList(
               Path({QStringLiteral("room"), QStringLiteral("boards"), EncodeSegment(RoomID)}),
               ToSL, false) == TRead::Success;
}

// ------------------------------------------------------------------ workplaces

int TTVLApiClient::GetTimeoutConnection(const QString& BoardId)
{
    // -1 stands for every failure, whether a bad id, a refusal, a missing member or a bad number.
    if (!Guard() || !Check10Digit(BoardId)) return -1;
    QJsonObject reply;
    if (Request(Path({QStringLiteral("workplace"), BoardId}), reply,
                {QStringLiteral("current"), QStringLiteral("connected"), QStringLiteral("mark")}) !=
        TRead::Success)
        return -1;
    // Both stamps must be positive; the age is their difference, e.g. current 5000 and mark 4880
    // give 120. A mark later than current gives a negative age, returned as it is.
    qint64 current = 0, mark = 0;
    if (!TVLApi::ReadInt64(TVLApi::MemberText(reply, QStringLiteral("current")), current) ||
        !TVLApi::ReadInt64(TVLApi::MemberText(reply, QStringLiteral("mark")), mark) ||
        current <= 0 || mark <= 0)
        return -1;
    const qint64 age = current - mark;
    // Kept in 32 bits; an age beyond that reads as no connection rather than wrapping.
    if (age < std::numeric_limits<int>::min() || age > std::numeric_limits<int>::max()) return -1;
    return int(age);
}

bool TTVLApiClient::SetUserName(const QString& NewUserName, const QString& BoardId)
{
    if (!Guard() || !Check10Digit(BoardId)) return false;
    QJsonObject reply;
    return Request(Path({QStringLiteral("workplace"), QStringLiteral("setName"), BoardId,
                         EncodeSegment(NewUserName)}),
                   reply) == TRead::Success;
}

bool TTVLApiClient::SetBoardParameter(const QString& NameParameter, const QString& BoardId,
                                      const QString& Value, bool InThread)
{
    // The value is escaped by EscapeParameter and then encoded as a path segment; the bool and int
    // overloads below turn theirs into "1"/"0" or decimal text and come through here, so the Guard
    // and id checks run once.
    if (!Guard() || !Check10Digit(BoardId)) return false;
    return SendOrQueue(
        Path({QStringLiteral("workplace"), QStringLiteral("setParameter"), BoardId,
              EncodeSegment(NameParameter), EncodeSegment(TVLApi::EscapeParameter(Value))}),
        InThread);
}

bool TTVLApiClient::SetBoardParameter(const QString& NameParameter, const QString& BoardId,
                                      bool Value, bool InThread)
{
    return SetBoardParameter(NameParameter, BoardId,
                             Value ? QStringLiteral("1") : QStringLiteral("0"), InThread);
}

bool TTVLApiClient::SetBoardParameter(const QString& NameParameter, const QString& BoardId,
                                      int Value, bool InThread)
{
    return SetBoardParameter(NameParameter, BoardId, QString::number(Value), InThread);
}

bool TTVLApiClient::SendManualMove(const QString& BoardId, const QString& Move,
                                   const QString& Position, bool DisableNextMove, bool InThread)
{
    if (!Guard() || !Check10Digit(BoardId)) return false;
    // DisableNextMove is sent as the last segment, "1" or "0"; the position is escaped by
    // EscapePosition before encoding.
    return SendOrQueue(Path({QStringLiteral("workplace"), QStringLiteral("move"), BoardId,
                             EncodeSegment(Move), EncodeSegment(TVLApi::EscapePosition(Position)),
                             DisableNextMove ? QStringLiteral("1") : QStringLiteral("0")}),
                       InThread);
}

bool TTVLApiClient::ReloadBoard(const QString& BoardId, bool InThread)
{
    if (!Guard() || !Check10Digit(BoardId)) return false;
    return SendOrQueue(
        Path({QStringLiteral("workplace"), QStringLiteral("reloadPosition"), BoardId}), InThread);
}

bool TTVLApiClient::UpdateBoard(const QString& BoardId, bool InThread)
{
    // Here the board id is encoded instead of being checked as 10 digits.
    if (!Guard()) return false;
    return SendOrQueue(
        Path({QStringLiteral("workplace"), QStringLiteral("updateBoard"), EncodeSegment(BoardId)}),
        InThread);
}

bool TTVLApiClient::GetDataFromBoard(const QString& BoardId, TNameValueList& ToSL)
{
    if (!Guard()) return false;
    QJsonObject reply;
    if (Request(
            Path({QStringLiteral("workplace"), QStringLiteral("download"), EncodeSegment(BoardId)}),
            reply, {QStringLiteral("data")}) != TRead::Success)
        return false;
    // "data" must be an object: an array or string under that name fails even though the member is
    // present. The object is re-serialised compactly for the list.
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (!data.isObject()) return false;
    ToSL.SetText(QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)));
    return true;
}

QString TTVLApiClient::GetParameterFromBoard(const QString& BoardId, const QString& Parameter)
{
    // "-" is returned on any failure, so a parameter whose value is "-" cannot be told apart from
    // a failed request.
    const QString none = QStringLiteral("-");
    if (!Guard()) return none;
    QJsonObject reply;
    if (Request(Path({QStringLiteral("workplace"), QStringLiteral("getParameterBoard"),
                      EncodeSegment(BoardId), EncodeSegment(Parameter)}),
                reply, {QStringLiteral("value")}) != TRead::Success)
        return none;
    return TVLApi::MemberText(reply, QStringLiteral("value"));
}

QString TTVLApiClient::GetMove(const QString& FEN)
{
    // The robot request is keyed by this client's connection id, not by a board, and fails without
    // one.
    const QString id = ConnectionID();
    if (!Guard() || !Check10Digit(id)) return QString();
    QJsonObject reply;
    if (Request(Path({QStringLiteral("robot"), QStringLiteral("move"), id,
                      EncodeSegment(TVLApi::EscapePosition(FEN))}),
                reply, {QStringLiteral("move")}) != TRead::Success)
        return QString();
    return TVLApi::MemberText(reply, QStringLiteral("move"));
}
