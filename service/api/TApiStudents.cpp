// The students' side: joining, the page's calls, the rules of a move, the engine's answers,
// the states pushed to the pages' links, and the pages themselves.

#include "ServiceLog.h"
#include "TApiHandler.h"
#include "TApiHandlerParts.h"
#include "TEngine.h"
#include "TFENData.h"
#include "TGameRules.h"
#include "TNotifier.h"
#include "TStudentBoard.h"
#include "TWebAssets.h"

using namespace ApiParts;
using namespace ApiText;
using ApiReply::Failure;
using ApiReply::Success;

namespace {

// The students' pages and their files are read, never posted to.
bool PageMethod(const TApiRequest& request)
{
    return request.Method == "GET" || request.Method == "HEAD";
}

} // namespace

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
    AddStudentState(out, w, FStore.Parameters(w.Id));
}

void TApiHandler::AddStudentState(TJsonObject& out, const TWorkplace& w,
                                  const QList<QPair<QString, QString>>& list)
{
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
    const QList<QPair<QString, QString>> list = FStore.Parameters(w.Id);
    const QHash<QString, QString> p = TStudentBoard::ParameterMap(list);
    // Whether a legal move is left the move itself shows.
    const TStudentBoard::TTurn turn = TStudentBoard::Turn(w, p, EngineOn(), false);
    if (!turn.MayMove) return Failure(TStudentBoard::Refusal(turn.Reason));
    const auto played = TGameRules::Play(turn.Fen, *move);
    if (!played) return Failure(QStringLiteral("Illegal move"));

    const TGameState state =
        TStudentBoard::StateAfter(w, turn.Fen, *move, *played, w.StudentMoves + 1);
    if (!FStore.SetWorkplaceState(w.Id, state)) return Fail(kStoreError);
    NotifyUpdated(w.OwnerId, w.Id);
    if (TStudentBoard::TRules(p).Answer == u"stockfish" && state.Status.isEmpty() && EngineOn())
        ScheduleEngine(w, played->FEN);
    // One state for the reply and for the workplace's other pages; the move changed no
    // parameter.
    const auto fresh = FStore.Workplace(w.Id);
    TJsonObject members;
    AddStudentState(members, fresh ? *fresh : w, list);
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
    AnnounceWorkplace(*w);
    NotifyMove(w->OwnerId, workplaceId, fen, move);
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
