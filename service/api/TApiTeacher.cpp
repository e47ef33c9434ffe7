// The teacher's calls: collections, schools, rooms, the teacher's side of workplaces, and the
// engine's move for the teacher's own board.

#include "TApiHandler.h"
#include "TApiHandlerParts.h"
#include "TEngine.h"
#include "TextFile.h"
#include "TFENData.h"
#include "TGameRules.h"
#include "TNotifier.h"
#include "TStudentBoard.h"

#include <QStringDecoder>

using namespace ApiParts;
using namespace ApiText;
using ApiReply::Failure;
using ApiReply::Success;

namespace {

// The file text as the application keeps it: UTF-8 with or without a byte-order mark.
bool DecodeFileText(const QByteArray& bytes, QString& text)
{
    // Drops a leading UTF-8 byte-order mark, then decodes statelessly; fails on any invalid byte
    // sequence or on a decoded NUL character. Example: the bytes EF BB BF followed by "#A" give
    // the text "#A".
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(view);
    return !decoder.hasError() && !text.contains(QChar(0));
}

} // namespace

// ---------------------------------------------------------------- collections and schools

TApiHandler::TAccess TApiHandler::CollectionAccess(qint64 account, const TCollection& col)
{
    // A kOwn collection is read and written by its owner alone. For a school collection, read
    // comes from being in any school with the same code. Admin comes from being an admin of the
    // school whose Id matches, and a SchoolId of 0 never matches. Write needs read plus ownership
    // or admin.
    const bool own = col.OwnerId == account;
    if (col.SchoolCode == kOwn) return {own, own};
    bool read = false, admin = false;
    for (const TSchool& school : FStore.SchoolsOf(account)) {
        read = read || school.Code == col.SchoolCode;
        admin = admin || (col.SchoolId != 0 && school.Id == col.SchoolId && school.IsAdmin);
    }
    return {read, read && (own || admin)};
}

// Checks that c.S[2] is a 13-digit id the account may read, or also write when write is set. On
// refusal reply is filled and nullopt returned. A missing collection and an unreadable one both
// answer kNotFound, so neither tells whether the id exists; a readable but unwritable one answers
// kNoAccess.
std::optional<TCollection> TApiHandler::ReachableCollection(TContext& c, bool write,
                                                            TApiReply& reply)
{
    if (!Check13Digit(c.S[2])) {
        reply = Fail(kBadId);
        return std::nullopt;
    }
    auto col = FStore.Collection(c.S[2], !write);
    const TAccess access = col ? CollectionAccess(c.Account, *col) : TAccess();
    if (!access.Read) {
        reply = Fail(kNotFound);
        return std::nullopt;
    }
    if (write && !access.Write) {
        reply = Fail(kNoAccess);
        return std::nullopt;
    }
    return col;
}

TApiReply TApiHandler::CollectionCount(TContext& c)
{
    // Counts the same list that CollectionList sends.
    return ApiReply::Json(
        TJsonObject()
            .Add(QStringLiteral("success"), 1)
            .Add(QStringLiteral("count"), qint64(FStore.CollectionsVisibleTo(c.Account).size()))
            .Text());
}

TApiReply TApiHandler::CollectionList(TContext& c)
{
    const QList<TCollection> all = FStore.CollectionsVisibleTo(c.Account);
    // The pointers point into all, which stays unchanged and alive until the reply is built.
    QHash<QString, const TCollection*> byId;
    for (const TCollection& col : all)
        byId.insert(col.Id, &col);
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    for (const TCollection& col : all) {
        // The path of names from the school down; a broken chain ends it.
        QStringList path{col.Name};
        // level counts the collection itself plus each ancestor found, and the cap of 64 ends a
        // chain that loops. Example: C under B under A, with A's parent "0" not in the list and
        // school name S, gives level 3 and the path "S.A.B.C".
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
        // Items are keyed by collection id; is_owner, level and order go out as strings.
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
    // c.S[2] decides where the collection goes. A 13-digit collection id puts it under that
    // collection and into its school, which needs write access there. kOwn makes a private
    // top-level one. Anything else is read as a school code and needs membership and admin rights
    // there. Top-level collections keep the parent "0".
    if (Check13Digit(parent)) {
        const auto up = FStore.Collection(parent, false);
        const TAccess access = up ? CollectionAccess(c.Account, *up) : TAccess();
        if (!access.Read) return Fail(kNotFound);
        if (!access.Write) return Fail(kNoAccess);
        col.SchoolId = up->SchoolId;
        col.SchoolCode = up->SchoolCode;
        col.ParentId = parent;
    } else if (parent == kOwn) {
        col.SchoolCode = kOwn;
    } else {
        bool admin = false, member = false;
        // If several schools share the code, the last match sets both the rights and the school.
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
    // The order must parse as an int and have at most nine characters, so "1234567890" parses but
    // is refused.
    if (!ok || c.S[3].size() > 9) return Failure(QStringLiteral("Bad order"));
    return FStore.SetCollectionOrder(col->Id, order) ? Success() : Fail(kStoreError);
}

TApiReply TApiHandler::CollectionGet(TContext& c)
{
    TApiReply refused;
    const auto col = ReachableCollection(c, false, refused);
    // Read access is enough, and the stored content goes out as the plain reply body.
    return col ? ApiReply::Text(col->Content) : refused;
}

TApiReply TApiHandler::CollectionSave(TContext& c)
{
    TApiReply refused;
    // Write access on c.S[2] is checked here, because SaveUpload checks no access itself.
    return ReachableCollection(c, true, refused) ? SaveUpload(c, false) : refused;
}

// Stores an upload for the collection or room in s[2], whose access the caller has checked. Checks
// run cheapest first: method, digest syntax, and body size with kMultipartOverhead before any
// parsing. Then come the file part's own size, its MD5 against s[3] in lower case, and the UTF-8
// text check.
TApiReply TApiHandler::SaveUpload(TContext& c, bool room)
{
    const QStringList& s = c.S;
    if (c.Request.Method != "POST") return Failure(QStringLiteral("An upload is a POST"));
    if (!CheckMd5(s[3])) return Failure(QStringLiteral("Bad MD5 digest"));
    if (c.Request.Body.size() > FOptions.MaxUploadBytes + kMultipartOverhead)
        return Failure(TooLargeText());
    QList<TFormPart> parts;
    if (!ParseMultipart(c.Request.ContentType, c.Request.Body, parts))
        return Failure(QStringLiteral("Bad upload"));
    const TFormPart* file = nullptr;
    // Of several parts named "file", the last one is used.
    for (const TFormPart& part : parts)
        if (part.Name == u"file") file = &part;
    if (!file) return Failure(QStringLiteral("The upload has no part \"file\""));
    if (file->Data.size() > FOptions.MaxUploadBytes)
        return Failure(TooLargeText());
    const QString md5 = Md5Hex(file->Data);
    if (md5 != s[3].toLower())
        return Failure(QStringLiteral("The MD5 digest does not match the file"));
    // The decoded text serves only the checks and the title. The stored bytes are file->Data as
    // sent, mark and all, and the MD5 is computed over them.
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
        // Example: a first line "#Openings" is passed to CleanName as "Openings"; without a
        // leading '#' the name stays empty.
        if (first.startsWith(u'#')) CleanName(first.mid(1), kMaxCollectionNameLength, name);
        ok = FStore.SaveCollectionContent(s[2], file->Data, md5, name, Now());
    }
    return ok ? Success() : Fail(kStoreError);
}

TApiReply TApiHandler::SchoolList(TContext& c)
{
    TJsonObject reply;
    reply.Add(QStringLiteral("success"), 1);
    // The kOwn entry comes first and always carries is_admin "1"; each school of the account
    // follows under its code.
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
    // index says which path segment holds the room id: 1 for RoomOpen, 2 elsewhere. A room of
    // another account answers kNotFound like a missing one, and withContent is passed on to the
    // store.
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
    // Only rooms owned by the account are listed, each keyed by its room id.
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
    // The digest is taken over the exact bytes stored as Content, byte-order mark included.
    room.Md5 = Md5Hex(room.Content);
    // The callback writes each candidate into room.Id before CreateRoom. The returned id then
    // replaces it, and an empty one is answered as a store error.
    room.Id = InsertWithNewId(10, [&](const QString& id) {
        room.Id = id;
        return FStore.CreateRoom(room, Now());
    });
    if (room.Id.isEmpty()) return Fail(kStoreError);
    // The reply key is "RoomId", unlike the snake-case keys used elsewhere.
    return ApiReply::Json(TJsonObject()
                              .Add(QStringLiteral("success"), 1)
                              .Add(QStringLiteral("RoomId"), room.Id)
                              .Text());
}

TApiReply TApiHandler::RoomOpen(TContext& c)
{
    TApiReply refused;
    // RoomOpen takes the room id from c.S[1], not c.S[2].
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
    // The name is checked only after ownership, so a bad name for someone else's room answers
    // kNotFound.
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
    // Ownership is checked first, then SaveUpload runs with room set and reads the id again from
    // s[2].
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
    // One now serves every board, so all connected flags are judged at the same moment.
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
    // Unlike in OwnRoom, the id is trimmed first; a workplace of another account answers kNotFound
    // like a missing one.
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
    // A connection of another account answers kNotFound, the same as one that does not exist.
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
    // Example: a student who is not linked, was last seen 30 seconds ago and is still within
    // kAliveSeconds gets mark = now − 30, so current − mark is 30. A linked student gets mark =
    // now.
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
    // Position and moves are escaped with EscapeSnapshot, as in RoomBoards.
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
    // The name is checked before the lookup; a well-formed name with no stored value answers "No
    // such parameter".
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
    // Both sides hear of the rename: NotifyRoom for the room's lists, and PushStudent for a
    // student page that is linked.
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
    // The value comes from Rest(c.S, 4) and is unescaped before its text and length are checked
    // against kMaxParameterLength.
    const QString value = UnescapeParameter(Rest(c.S, 4));
    if (!CheckFreeText(value, kMaxParameterLength))
        return Failure(QStringLiteral("Bad parameter value"));
    return WorkplaceChanged(*w, FStore.SetParameter(w->Id, c.S[3], value));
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
    // Only a position that CheckFEN accepts and changes is written back, with the rest of the
    // state empty and 0. WorkplaceChanged then gets true because the reload itself succeeded.
    if (fresh && CheckFEN(fresh->Position, normalised) && normalised != fresh->Position)
        FStore.SetWorkplaceState(w->Id, {normalised, {}, {}, {}, 0});
    return WorkplaceChanged(*w, true);
}

TApiReply TApiHandler::WorkplaceUpdate(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    return WorkplaceChanged(*w, FStore.BumpWorkplaceUpdate(w->Id));
}

TApiReply TApiHandler::WorkplaceMove(TContext& c)
{
    TApiReply refused;
    const auto w = OwnWorkplace(c, 2, refused);
    if (!w) return refused;
    // Segments: 3 is the move, 4 the escaped position the teacher saw, and 5 the flag, "0" or "1",
    // which is stored with the state as the disable_next_move parameter. Only the first four FEN
    // fields are compared below, and an empty stored position skips the comparison.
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
    // The student's move count goes in unchanged, unlike StudentMove, which adds one.
    const TGameState state = TStudentBoard::StateAfter(*w, fen, *parsed, *played, w->StudentMoves);
    return WorkplaceChanged(
        *w, FStore.SetWorkplaceState(w->Id, state, {{QStringLiteral("disable_next_move"), flag}}));
}

// c.S[2] must be a 10-digit connection of the signed-in account and c.S[3] an escaped position.
// All checks run before the engine is asked, and c.Later must be set because the answer goes out
// through it.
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
    // The request is queued under the account with "robot" in place of a room id. The callback
    // sends the reply through later, and only a non-empty move is also announced with NotifyMove.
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
    // Returned at once; the real reply is the one passed to later.
    return ApiReply::Deferred();
}

bool TApiHandler::EngineOn() const
{
    // Needs both an engine object and its Available() being true.
    return FEngine && FEngine->Available();
}
