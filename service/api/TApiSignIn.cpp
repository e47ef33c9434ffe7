// The accounts and their sign-in: confirmation codes with their limits, tokens, connection ids.

#include "ServiceLog.h"
#include "TApiHandler.h"
#include "TApiHandlerParts.h"

#include <QRandomGenerator>

using namespace ApiParts;
using namespace ApiText;
using ApiReply::Failure;
using ApiReply::Success;

namespace {

// Turns a failed check into the text the client sees. Accepted never reaches here, and every
// result not named below gets the text about no code having been asked for.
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

} // namespace

// The key under which codes, tries and wrong-code logs are filed for a known account, e.g. account
// 42 gives "account:42"; an address with no account yet uses an "email:" key instead.
QString TApiHandler::AccountKey(qint64 accountId)
{
    return QStringLiteral("account:%1").arg(accountId);
}

// Draws a zero-padded six-digit code (37 becomes "000037"), mails it, then stores it under key
// with its expiry and the asking peer, which AccountWait later compares against.
TApiReply TApiHandler::IssueCode(const QString& key, const QString& email, const QByteArray& peer)
{
    const qint64 now = Now();
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QChar(u'0'));
    // Mailed first: a code that never left is never stored, and the earlier one stays good.
    if (!FOutbox.SendCode(email, code, FOptions.CodeTtlSeconds)) {
        // Reached only after the callers' Take, when the mail did not leave.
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

// Returns the seconds the key must still wait before another code check, or 0. An allowance
// (Limits.AccountWrongCodes) of 0 or less, or no wrong codes recorded for the key, means no wait.
int TApiHandler::AccountWait(const QString& key, const QByteArray& peer)
{
    const int free = FOptions.Limits.AccountWrongCodes;
    const auto it = FWrongCodes.find(key);
    if (free <= 0 || it == FWrongCodes.end()) return 0;
    // Steady-clock seconds, the scale RecordWrongCode writes in; entries older than an hour are
    // dropped before counting.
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
    // Example: free 3 and 5 wrong codes within the hour give 5 << 2 = 20 seconds, capped at
    // AccountWaitSeconds; the shift is capped at 30 so it cannot overflow. With the last wrong
    // code 8 seconds ago, 12 is returned, never below 0.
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

// Order matters: the address allowance is only looked at with Has, then the account wait, then the
// stored code. Every result but Accepted costs the address a Take; Accepted hands the reply to the
// accepted callback.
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
    // Only Wrong and TooManyTries feed the account's log; an expired or missing code costs the
    // address alone.
    if (result == TCodeResult::Wrong || result == TCodeResult::TooManyTries) RecordWrongCode(key);
    return Held(Failure(CodeFailure(result)));
}

// The plain token appears only in this reply, while the store keeps HashSecret of it; reg_code is
// added only when withRegCode is set, as RegCodeByEMail does.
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
    // The address allowance is taken before the account is looked up, so asking for unknown
    // accounts costs the same as asking for real ones.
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
    // The callback runs inside CheckCode before this call returns, so capturing account by
    // reference holds.
    return CheckCode(AccountKey(account->Id), code, c.Request.Peer,
                     [&] { return NewToken(account->Id, account->RegCode, false); });
}

TApiReply TApiHandler::RegCodeByEMail(TContext& c)
{
    const QString email = c.S[2].trimmed(), code = c.S[3];
    if (!CheckEMail(email)) return Failure(QStringLiteral("Bad e-mail address"));
    if (!ApiText::CheckCode(code)) return Failure(QStringLiteral("Bad code"));
    auto account = FStore.AccountByEMail(email);
    // Without an account and without open registration, CodeNewByEMail sent no code for this
    // address, so the plain Wrong text is answered and the address pays as for a wrong code.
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
            // Each attempt tries a fresh UUID as registration code. A Failed insert stops at once;
            // any other result is followed by a re-read by e-mail. Up to five attempts are made
            // while no account is found.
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
    // c.S[2] is a registration code that must belong to the signed-in account; another account's
    // code answers kNoAccess.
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
