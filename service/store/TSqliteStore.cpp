#include "TSqliteStore.h"

#include "ServiceLog.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

namespace {

// Numbers each instance's connection name, so stores opened side by side never share or replace
// each other's Qt connection.
QAtomicInt gConnectionCounter;

// Each entry brings the schema from its index to the next version. Entries are never changed
// once released: a new version appends one.
const QList<QStringList>& Migrations()
{
    // A database at version N has run entries 0 to N-1. Migrate runs the rest in order, so an
    // entry's index plus one is the version it leads to.
    static const QList<QStringList> migrations = {
        {
            "CREATE TABLE accounts(id INTEGER PRIMARY KEY, reg_code TEXT NOT NULL UNIQUE,"
            " email TEXT UNIQUE COLLATE NOCASE, created_at INTEGER NOT NULL)",
            "CREATE TABLE tokens(hash TEXT PRIMARY KEY,"
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " created_at INTEGER NOT NULL, used_at INTEGER NOT NULL)",
            "CREATE INDEX tokens_account ON tokens(account_id)",
            "CREATE TABLE codes(id INTEGER PRIMARY KEY, key TEXT NOT NULL, code TEXT NOT NULL,"
            " issued_at INTEGER NOT NULL, expires_at INTEGER NOT NULL,"
            " tries INTEGER NOT NULL DEFAULT 0, live INTEGER NOT NULL DEFAULT 1)",
            "CREATE INDEX codes_key ON codes(key, id)",
            "CREATE TABLE connections(id TEXT PRIMARY KEY,"
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " created_at INTEGER NOT NULL)",
            "CREATE INDEX connections_account ON connections(account_id)",
            "CREATE TABLE schools(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE,"
            " name TEXT NOT NULL)",
            "CREATE TABLE memberships("
            " school_id INTEGER NOT NULL REFERENCES schools(id) ON DELETE CASCADE,"
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " is_admin INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(school_id, account_id))",
            "CREATE TABLE collections(id TEXT PRIMARY KEY,"
            " owner_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " school_id INTEGER REFERENCES schools(id) ON DELETE CASCADE,"
            " parent_id TEXT NOT NULL DEFAULT '0', name TEXT NOT NULL,"
            " order_id INTEGER NOT NULL DEFAULT 0, content BLOB NOT NULL, md5 TEXT NOT NULL,"
            " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
            "CREATE INDEX collections_owner ON collections(owner_id)",
            "CREATE INDEX collections_school ON collections(school_id)",
            "CREATE TABLE rooms(id TEXT PRIMARY KEY,"
            " owner_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " name TEXT NOT NULL, type INTEGER NOT NULL DEFAULT 0, content BLOB NOT NULL,"
            " md5 TEXT NOT NULL, opened_at INTEGER NOT NULL DEFAULT 0,"
            " created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
            "CREATE INDEX rooms_owner ON rooms(owner_id)",
            "CREATE TABLE workplaces(id TEXT PRIMARY KEY,"
            " room_id TEXT NOT NULL REFERENCES rooms(id) ON DELETE CASCADE,"
            " user_name TEXT NOT NULL, position TEXT NOT NULL DEFAULT '',"
            " status TEXT NOT NULL DEFAULT '', moves TEXT NOT NULL DEFAULT '',"
            " key_hash TEXT NOT NULL, joined_at INTEGER NOT NULL,"
            " last_seen INTEGER NOT NULL DEFAULT 0, left_at INTEGER NOT NULL DEFAULT 0,"
            " reload_seq INTEGER NOT NULL DEFAULT 0, update_seq INTEGER NOT NULL DEFAULT 0)",
            "CREATE INDEX workplaces_room ON workplaces(room_id)",
            "CREATE TABLE board_parameters("
            " workplace_id TEXT NOT NULL REFERENCES workplaces(id) ON DELETE CASCADE,"
            " name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(workplace_id, name))"
            " WITHOUT ROWID",
        },
        {
            // The game on a workplace: the student's moves since the task was set (for the
            // move limit), the last move (shown on the page), and a version that grows with
            // every change the page may see, so it never takes an older state for a newer.
            "ALTER TABLE workplaces ADD COLUMN student_moves INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE workplaces ADD COLUMN last_move TEXT NOT NULL DEFAULT ''",
            "ALTER TABLE workplaces ADD COLUMN version INTEGER NOT NULL DEFAULT 0",
            "CREATE TRIGGER workplaces_version AFTER UPDATE OF position, status, moves,"
            " user_name, reload_seq, update_seq, last_move ON workplaces"
            " BEGIN UPDATE workplaces SET version = version + 1 WHERE id = NEW.id; END",
            "CREATE TRIGGER parameters_version_insert AFTER INSERT ON board_parameters"
            " BEGIN UPDATE workplaces SET version = version + 1 WHERE id = NEW.workplace_id; END",
            "CREATE TRIGGER parameters_version_update AFTER UPDATE ON board_parameters"
            " BEGIN UPDATE workplaces SET version = version + 1 WHERE id = NEW.workplace_id; END",
        },
        {
            // Who asked for a code: the one who asked may keep trying while strangers' wrong
            // guesses slow everybody else down.
            "ALTER TABLE codes ADD COLUMN address BLOB NOT NULL DEFAULT x''",
        },
    };
    return migrations;
}

// A token's used_at is rewritten only once it is older than this. A token unused for
// kTokenUnusedSeconds no longer signs in and is deleted by Prune.
constexpr qint64 kTokenTouchSeconds = 24 * 3600;
constexpr qint64 kTokenUnusedSeconds = 365 * 24 * 3600;
// Prune deletes connections and codes older than these.
constexpr qint64 kConnectionKeepSeconds = 90 * 24 * 3600;
constexpr qint64 kCodeKeepSeconds = 24 * 3600;

// Texts are never NULL in this schema: an empty QString is bound as an empty text.
void Bind(QSqlQuery& q, int index, const QVariant& value)
{
    // Only a null QString is replaced. Other values, a null QVariant included, are bound as they
    // are, which is how the optional columns get NULL.
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        q.bindValue(index, QStringLiteral(""));
    else
        q.bindValue(index, value);
}

bool IsDuplicate(const QSqlError& error)
{
    // Either one of the listed native codes or SQLite's text for a failed UNIQUE constraint
    // counts. Exec and Insert use this to treat a clash as an answer rather than an error to log.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("19") || code == QLatin1String("2067") ||
           code == QLatin1String("1555") ||
           error.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
}

TCollection ReadCollection(const QSqlQuery& q, bool withContent)
{
    // Columns are read by position, in the order kCollectionColumns selects them.
    TCollection c;
    c.Id = q.value(0).toString();
    c.OwnerId = q.value(1).toLongLong();
    // A collection with no school comes through the LEFT JOIN with NULL school columns and reads
    // as school 0, with code and name "Own".
    c.SchoolId = q.value(2).isNull() ? 0 : q.value(2).toLongLong();
    c.SchoolCode = q.value(3).isNull() ? QStringLiteral("Own") : q.value(3).toString();
    c.SchoolName = q.value(4).isNull() ? QStringLiteral("Own") : q.value(4).toString();
    c.ParentId = q.value(5).toString();
    c.Name = q.value(6).toString();
    c.OrderId = q.value(7).toInt();
    c.Md5 = q.value(8).toString();
    // The content column is always selected but copied only when asked for.
    if (withContent) c.Content = q.value(9).toByteArray();
    return c;
}

TWorkplace ReadWorkplace(const QSqlQuery& q)
{
    // Positions follow kWorkplaceColumns; the owner comes from the joined room.
    TWorkplace w;
    w.Id = q.value(0).toString();
    w.RoomId = q.value(1).toString();
    w.OwnerId = q.value(2).toLongLong();
    w.UserName = q.value(3).toString();
    w.Position = q.value(4).toString();
    w.Status = q.value(5).toString();
    w.Moves = q.value(6).toString();
    w.JoinedAt = q.value(7).toLongLong();
    w.LastSeen = q.value(8).toLongLong();
    w.ReloadSeq = q.value(9).toLongLong();
    w.UpdateSeq = q.value(10).toLongLong();
    w.KeyHash = q.value(11).toString();
    // left_at holds the time of leaving and is 0 while the workplace is in use.
    w.Left = q.value(12).toLongLong() != 0;
    w.StudentMoves = q.value(13).toInt();
    w.LastMove = q.value(14).toString();
    w.Version = q.value(15).toLongLong();
    return w;
}

const char* const kCollectionColumns =
    "SELECT c.id, c.owner_id, c.school_id, s.code, s.name, c.parent_id, c.name, c.order_id,"
    " c.md5, c.content FROM collections c LEFT JOIN schools s ON s.id = c.school_id";

const char* const kWorkplaceColumns =
    "SELECT w.id, w.room_id, r.owner_id, w.user_name, w.position, w.status, w.moves,"
    " w.joined_at, w.last_seen, w.reload_seq, w.update_seq, w.key_hash, w.left_at,"
    " w.student_moves, w.last_move, w.version"
    " FROM workplaces w JOIN rooms r ON r.id = w.room_id";

} // namespace

TSqliteStore::TSqliteStore(const QString& path)
    : FPath(path),
      FConnectionName(
          QStringLiteral("tavlora-store-%1").arg(gConnectionCounter.fetchAndAddRelaxed(1)))
{
}

TSqliteStore::~TSqliteStore()
{
    // Close also deletes the cached statements, which must go before the connection is removed.
    Close();
}

bool TSqliteStore::Open(QString* errorText)
{
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnectionName);
    FDb.setDatabaseName(FPath);
    // A statement waits up to 5000 ms for another connection's lock before it fails as busy.
    FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!FDb.open()) {
        // The connection stays registered after a failed open until Close removes it.
        if (errorText) *errorText = FDb.lastError().text();
        return false;
    }
    const QStringList pragmas = {
        QStringLiteral("PRAGMA journal_mode=WAL"),
        // In WAL mode NORMAL loses nothing when the process dies; only a power cut may cost
        // the newest commits, never the database's consistency.
        QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("PRAGMA foreign_keys=ON"),
    };
    if (!ExecScript(pragmas, errorText)) return false;
    return Migrate(errorText);
}

void TSqliteStore::Close()
{
    // Every cached query is deleted before the connection is removed, since Qt warns when a
    // connection is removed while queries still use it; FDb is reset for the same reason.
    for (QSqlQuery* q : std::as_const(FStatements))
        delete q;
    FStatements.clear();
    // isValid is false when Open never ran or Close already ran, so a second Close does nothing.
    if (FDb.isValid()) {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

bool TSqliteStore::ExecScript(const QStringList& statements, QString* errorText)
{
    // One query runs the statements in turn and stops at the first failure. Statements already run
    // stay done unless the caller holds a transaction.
    QSqlQuery q(FDb);
    for (const QString& sql : statements) {
        if (!q.exec(sql)) {
            if (errorText) *errorText = q.lastError().text() + QStringLiteral(" in: ") + sql;
            return false;
        }
    }
    return true;
}

bool TSqliteStore::Migrate(QString* errorText)
{
    // A new database gets an empty schema_version table, which is read below as version 0.
    if (!ExecScript(
            {QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)")},
            errorText))
        return false;
    QSqlQuery q(FDb);
    int version = 0;
    if (q.exec(QStringLiteral("SELECT version FROM schema_version")) && q.next())
        version = q.value(0).toInt();
    const auto& migrations = Migrations();
    // A stored version beyond the list's length cannot be brought forward by these entries, so
    // Open fails and gives the reason.
    if (version > migrations.size()) {
        if (errorText)
            *errorText =
                QStringLiteral("the database was made by a newer version (schema %1)").arg(version);
        return false;
    }
    // Each entry runs in its own transaction together with the new version row. If a statement
    // fails, the rollback leaves the schema and its number as they were before that entry. From
    // version 1, entries 1 and 2 run and the file ends at version 3.
    for (int v = version; v < migrations.size(); ++v) {
        if (!Begin()) {
            if (errorText) *errorText = FDb.lastError().text();
            return false;
        }
        QStringList script = migrations[v];
        script << QStringLiteral("DELETE FROM schema_version")
               << QStringLiteral("INSERT INTO schema_version(version) VALUES(%1)").arg(v + 1);
        if (!ExecScript(script, errorText) || !Commit()) {
            Rollback();
            return false;
        }
        qCInfo(lcStore) << "database schema migrated to version" << v + 1;
    }
    return true;
}

QSqlQuery& TSqliteStore::Prepared(const char* sql)
{
    // The cache is looked up by the sql argument; callers pass string literals or static buffers,
    // which stay the same on every call.
    auto it = FStatements.find(sql);
    if (it == FStatements.end()) {
        auto* q = new QSqlQuery(FDb);
        if (!q->prepare(QString::fromLatin1(sql)))
            qCWarning(lcStore) << "cannot prepare" << sql << q->lastError().text();
        it = FStatements.insert(sql, q);
    }
    (*it)->finish();
    return **it;
}

bool TSqliteStore::Exec(QSqlQuery& query)
{
    if (query.exec()) return true;
    // Duplicates are not logged, because a clash is an expected outcome that the caller deals
    // with.
    if (!IsDuplicate(query.lastError()))
        qCWarning(lcStore) << "statement failed:" << query.lastError().text();
    return false;
}

bool TSqliteStore::Change(const char* sql, const QVariantList& values)
{
    QSqlQuery& q = Prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        Bind(q, i, values[i]);
    // The result is true only when a row changed. An UPDATE or DELETE that matches nothing, or an
    // INSERT ... SELECT that selects nothing, returns false just as a failure does.
    const bool ok = Exec(q) && q.numRowsAffected() > 0;
    q.finish();
    return ok;
}

TInsertResult TSqliteStore::Insert(const char* sql, const QVariantList& values)
{
    QSqlQuery& q = Prepared(sql);
    for (int i = 0; i < values.size(); ++i)
        Bind(q, i, values[i]);
    // Runs the query directly instead of through Exec, so it can tell a unique clash from other
    // failures before logging.
    if (q.exec()) {
        q.finish();
        return TInsertResult::Ok;
    }
    const QSqlError error = q.lastError();
    q.finish();
    if (IsDuplicate(error)) return TInsertResult::Duplicate;
    qCWarning(lcStore) << "insert failed:" << error.text();
    return TInsertResult::Failed;
}

bool TSqliteStore::Begin()
{
    return FDb.transaction();
}

bool TSqliteStore::Commit()
{
    // A failed commit is logged here; callers still call Rollback themselves.
    if (FDb.commit()) return true;
    qCWarning(lcStore) << "commit failed:" << FDb.lastError().text();
    return false;
}

void TSqliteStore::Rollback()
{
    // The result is ignored, since callers roll back only on a path that has already failed.
    FDb.rollback();
}

void TSqliteStore::setAutoCheckpoint(bool on)
{
    QSqlQuery q(FDb);
    // 1000 pages is SQLite's default automatic checkpoint threshold. 0 turns automatic checkpoints
    // off, so they run only through Checkpoint.
    q.exec(on ? QStringLiteral("PRAGMA wal_autocheckpoint=1000")
              : QStringLiteral("PRAGMA wal_autocheckpoint=0"));
}

bool TSqliteStore::Checkpoint()
{
    QSqlQuery q(FDb);
    // PASSIVE copies what it can from the WAL into the database without waiting for readers or
    // writers.
    return q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
}

bool TSqliteStore::IntegrityOk()
{
    QSqlQuery q(FDb);
    // integrity_check answers with a single row "ok" when it finds nothing; anything else, or no
    // row at all, fails.
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) return false;
    if (q.value(0).toString() != QLatin1String("ok")) return false;
    QSqlQuery fk(FDb);
    // foreign_key_check lists one row per broken reference, so an empty result is required.
    return fk.exec(QStringLiteral("PRAGMA foreign_key_check")) && !fk.next();
}

// ---------------------------------------------------------------- accounts

TInsertResult TSqliteStore::CreateAccount(const QString& regCode, const QString& email, qint64 now)
{
    // An empty email is stored as NULL, so the UNIQUE column lets many accounts have no email
    // while two equal emails still clash as a duplicate.
    return Insert("INSERT INTO accounts(reg_code, email, created_at) VALUES(?, ?, ?)",
                  {regCode, email.isEmpty() ? QVariant() : QVariant(email), now});
}

std::optional<TAccount> TSqliteStore::AccountByRegCode(const QString& regCode)
{
    QSqlQuery& q = Prepared("SELECT id, reg_code, email FROM accounts WHERE reg_code = ?");
    q.bindValue(0, regCode);
    std::optional<TAccount> result;
    if (Exec(q) && q.next())
        result = TAccount{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
    q.finish();
    return result;
}

std::optional<TAccount> TSqliteStore::AccountByEMail(const QString& email)
{
    QSqlQuery& q = Prepared("SELECT id, reg_code, email FROM accounts WHERE email = ?");
    // The email column is COLLATE NOCASE, so this comparison ignores letter case, as the UNIQUE
    // check does.
    q.bindValue(0, email);
    std::optional<TAccount> result;
    if (Exec(q) && q.next())
        result = TAccount{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
    q.finish();
    return result;
}

std::optional<qint64> TSqliteStore::AccountByToken(const QString& tokenHash, qint64 now)
{
    QSqlQuery& q = Prepared("SELECT account_id, used_at FROM tokens WHERE hash = ?");
    q.bindValue(0, tokenHash);
    std::optional<qint64> account;
    qint64 usedAt = 0;
    if (Exec(q) && q.next()) {
        account = q.value(0).toLongLong();
        usedAt = q.value(1).toLongLong();
    }
    q.finish();
    if (!account) return std::nullopt;
    // A token unused for more than a year signs nobody in, though its row stays until Prune. A
    // token used 25 hours ago is rewritten to now below; one used 23 hours ago is not.
    if (now - usedAt > kTokenUnusedSeconds) return std::nullopt;
    // The last use is written at most once a day, so reads stay reads.
    if (now - usedAt > kTokenTouchSeconds)
        Change("UPDATE tokens SET used_at = ? WHERE hash = ?", {now, tokenHash});
    return account;
}

bool TSqliteStore::AddToken(qint64 accountId, const QString& tokenHash, qint64 now)
{
    // Any insert failure, a hash clash included, reads as false.
    return Insert("INSERT INTO tokens(hash, account_id, created_at, used_at) VALUES(?, ?, ?, ?)",
                  {tokenHash, accountId, now, now}) == TInsertResult::Ok;
}

bool TSqliteStore::PutCode(const QString& key, const QString& code, qint64 now, qint64 expiresAt,
                           const QByteArray& address)
{
    // Retiring the old code and storing the new one happen together, so afterwards the new code is
    // the key's only live one. If the insert fails, the rollback keeps the previous code live.
    if (!Begin()) return false;
    // This returns false when no code was live, which is normal and not checked.
    Change("UPDATE codes SET live = 0 WHERE key = ? AND live = 1", {key});
    if (Insert("INSERT INTO codes(key, code, issued_at, expires_at, address) VALUES(?, ?, ?, ?, ?)",
               {key, code, now, expiresAt, address}) != TInsertResult::Ok) {
        Rollback();
        return false;
    }
    return Commit();
}

std::optional<TLiveCode> TSqliteStore::LiveCode(const QString& key, qint64 now)
{
    // Finds the newest live, unexpired code for the key, together with the address it was asked
    // from.
    QSqlQuery& q = Prepared("SELECT issued_at, expires_at, address FROM codes WHERE key = ?"
                            " AND live = 1 AND expires_at > ? ORDER BY id DESC LIMIT 1");
    q.bindValue(0, key);
    q.bindValue(1, now);
    std::optional<TLiveCode> result;
    if (Exec(q) && q.next())
        result =
            TLiveCode{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toByteArray()};
    q.finish();
    return result;
}

TCodeResult TSqliteStore::CheckCode(const QString& key, const QString& code, qint64 now,
                                    int maxTries)
{
    // The read and the updates below share one transaction; a failure anywhere ends in NoCode.
    if (!Begin()) return TCodeResult::NoCode;
    // Expiry is not filtered here, so an expired code is still found and retired below.
    QSqlQuery& q = Prepared(
        "SELECT id, code, expires_at, tries FROM codes WHERE key = ? AND live = 1 ORDER BY id DESC"
        " LIMIT 1");
    q.bindValue(0, key);
    if (!Exec(q) || !q.next()) {
        q.finish();
        Rollback();
        return TCodeResult::NoCode;
    }
    const qint64 id = q.value(0).toLongLong();
    const QString stored = q.value(1).toString();
    const qint64 expiresAt = q.value(2).toLongLong();
    const int tries = q.value(3).toInt();
    q.finish();

    TCodeResult result;
    // Checks run in this order: expiry, used-up tries, then the code itself. Every outcome except
    // a wrong guess below the limit retires the code.
    if (now >= expiresAt) {
        Change("UPDATE codes SET live = 0 WHERE id = ?", {id});
        result = TCodeResult::Expired;
    } else if (tries >= maxTries) {
        Change("UPDATE codes SET live = 0 WHERE id = ?", {id});
        result = TCodeResult::TooManyTries;
    } else if (stored != code) {
        // The try that reaches the limit also ends the code.
        Change("UPDATE codes SET tries = tries + 1, live = CASE WHEN tries + 1 >= ? THEN 0 ELSE 1"
               " END WHERE id = ?",
               {maxTries, id});
        // Both expressions in the UPDATE see the old tries. With maxTries 3 and tries 2, a wrong
        // guess stores 3 and sets live to 0, so the next check finds no live code.
        result = TCodeResult::Wrong;
    } else {
        Change("UPDATE codes SET live = 0 WHERE id = ?", {id});
        // A correct code is retired too, so each code is accepted once.
        result = TCodeResult::Accepted;
    }
    // Without the commit nothing is retired or counted, so no result is reported.
    if (!Commit()) {
        Rollback();
        return TCodeResult::NoCode;
    }
    return result;
}

TInsertResult TSqliteStore::CreateConnection(const QString& id, qint64 accountId, qint64 now)
{
    return Insert("INSERT INTO connections(id, account_id, created_at) VALUES(?, ?, ?)",
                  {id, accountId, now});
}

std::optional<qint64> TSqliteStore::ConnectionOwner(const QString& id)
{
    QSqlQuery& q = Prepared("SELECT account_id FROM connections WHERE id = ?");
    q.bindValue(0, id);
    std::optional<qint64> result;
    if (Exec(q) && q.next()) result = q.value(0).toLongLong();
    q.finish();
    return result;
}

// ---------------------------------------------------------------- schools

bool TSqliteStore::CreateSchool(const QString& code, const QString& name)
{
    // A clash on the school code reads as false, like any other failure.
    return Insert("INSERT INTO schools(code, name) VALUES(?, ?)", {code, name}) ==
           TInsertResult::Ok;
}

bool TSqliteStore::AddMember(const QString& schoolCode, qint64 accountId, bool isAdmin)
{
    // The school is found by code inside the INSERT. An unknown code inserts nothing and returns
    // false, and an existing membership only has is_admin replaced.
    return Change("INSERT INTO memberships(school_id, account_id, is_admin)"
                  " SELECT id, ?, ? FROM schools WHERE code = ?"
                  " ON CONFLICT(school_id, account_id) DO UPDATE SET is_admin = excluded.is_admin",
                  {accountId, isAdmin ? 1 : 0, schoolCode});
}

QList<TSchool> TSqliteStore::SchoolsOf(qint64 accountId)
{
    // Schools are sorted by name, and by code when names are equal.
    QSqlQuery& q = Prepared("SELECT s.id, s.code, s.name, m.is_admin FROM memberships m"
                            " JOIN schools s ON s.id = m.school_id WHERE m.account_id = ?"
                            " ORDER BY s.name, s.code");
    q.bindValue(0, accountId);
    QList<TSchool> result;
    if (Exec(q))
        while (q.next())
            result.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                           q.value(3).toInt() != 0});
    q.finish();
    return result;
}

// ---------------------------------------------------------------- collections

TInsertResult TSqliteStore::CreateCollection(const TCollection& c, qint64 now)
{
    // SchoolId 0 is stored as NULL, meaning no school; ReadCollection maps NULL back to 0.
    return Insert("INSERT INTO collections(id, owner_id, school_id, parent_id, name, order_id,"
                  " content, md5, created_at, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {c.Id, c.OwnerId, c.SchoolId == 0 ? QVariant() : QVariant(c.SchoolId), c.ParentId,
                   c.Name, c.OrderId, c.Content, c.Md5, now, now});
}

std::optional<TCollection> TSqliteStore::Collection(const QString& id, bool withContent)
{
    // Built once as a static, so the same text at the same address reaches Prepared on every call.
    static const QByteArray sql = QByteArray(kCollectionColumns) + " WHERE c.id = ?";
    QSqlQuery& q = Prepared(sql.constData());
    q.bindValue(0, id);
    std::optional<TCollection> result;
    if (Exec(q) && q.next()) result = ReadCollection(q, withContent);
    q.finish();
    return result;
}

QList<TCollection> TSqliteStore::CollectionsVisibleTo(qint64 accountId)
{
    // An account sees its own collections that belong to no school, plus every collection of a
    // school it is a member of. school_id IS NOT NULL is 0 for its own collections, so they come
    // first, followed by school, order_id, creation time and id.
    static const QByteArray sql =
        QByteArray(kCollectionColumns) +
        " WHERE (c.school_id IS NULL AND c.owner_id = ?)"
        " OR c.school_id IN (SELECT school_id FROM memberships WHERE account_id = ?)"
        " ORDER BY c.school_id IS NOT NULL, c.school_id, c.order_id, c.created_at, c.id";
    QSqlQuery& q = Prepared(sql.constData());
    q.bindValue(0, accountId);
    q.bindValue(1, accountId);
    QList<TCollection> result;
    if (Exec(q))
        while (q.next())
            result.append(ReadCollection(q, false));
    q.finish();
    return result;
}

bool TSqliteStore::SetCollectionOrder(const QString& id, int orderId)
{
    // False when no collection has the id.
    return Change("UPDATE collections SET order_id = ? WHERE id = ?", {orderId, id});
}

bool TSqliteStore::SaveCollectionContent(const QString& id, const QByteArray& content,
                                         const QString& md5, const QString& name, qint64 now)
{
    // An empty name leaves the stored name as it is.
    if (name.isEmpty())
        return Change("UPDATE collections SET content = ?, md5 = ?, updated_at = ? WHERE id = ?",
                      {content, md5, now, id});
    return Change("UPDATE collections SET content = ?, md5 = ?, name = ?, updated_at = ?"
                  " WHERE id = ?",
                  {content, md5, name, now, id});
}

// ---------------------------------------------------------------- rooms

TInsertResult TSqliteStore::CreateRoom(const TRoom& r, qint64 now)
{
    return Insert("INSERT INTO rooms(id, owner_id, name, type, content, md5, created_at,"
                  " updated_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                  {r.Id, r.OwnerId, r.Name, r.Type, r.Content, r.Md5, now, now});
}

std::optional<TRoom> TSqliteStore::Room(const QString& id, bool withContent)
{
    // content is selected either way but copied only when withContent is set.
    QSqlQuery& q = Prepared(
        "SELECT id, owner_id, name, type, md5, opened_at, content FROM rooms WHERE id = ?");
    q.bindValue(0, id);
    std::optional<TRoom> result;
    if (Exec(q) && q.next()) {
        TRoom r;
        r.Id = q.value(0).toString();
        r.OwnerId = q.value(1).toLongLong();
        r.Name = q.value(2).toString();
        r.Type = q.value(3).toInt();
        r.Md5 = q.value(4).toString();
        r.OpenedAt = q.value(5).toLongLong();
        if (withContent) r.Content = q.value(6).toByteArray();
        result = r;
    }
    q.finish();
    return result;
}

QList<TRoom> TSqliteStore::RoomsOf(qint64 accountId)
{
    // Lists only the owner's rooms, oldest first, without content.
    QSqlQuery& q = Prepared("SELECT id, owner_id, name, type, md5, opened_at FROM rooms"
                            " WHERE owner_id = ? ORDER BY created_at, id");
    q.bindValue(0, accountId);
    QList<TRoom> result;
    if (Exec(q)) {
        while (q.next()) {
            TRoom r;
            r.Id = q.value(0).toString();
            r.OwnerId = q.value(1).toLongLong();
            r.Name = q.value(2).toString();
            r.Type = q.value(3).toInt();
            r.Md5 = q.value(4).toString();
            r.OpenedAt = q.value(5).toLongLong();
            result.append(r);
        }
    }
    q.finish();
    return result;
}

bool TSqliteStore::RenameRoom(const QString& id, const QString& name)
{
    return Change("UPDATE rooms SET name = ? WHERE id = ?", {name, id});
}

bool TSqliteStore::SaveRoomContent(const QString& id, const QByteArray& content, const QString& md5,
                                   qint64 now)
{
    return Change("UPDATE rooms SET content = ?, md5 = ?, updated_at = ? WHERE id = ?",
                  {content, md5, now, id});
}

bool TSqliteStore::MarkRoomOpened(const QString& id, qint64 now)
{
    return Change("UPDATE rooms SET opened_at = ? WHERE id = ?", {now, id});
}

// ---------------------------------------------------------------- workplaces

TInsertResult TSqliteStore::CreateWorkplace(const TWorkplace& w, qint64 now)
{
    // The other columns take their defaults: an empty game, zero sequences and version, and not
    // left.
    return Insert("INSERT INTO workplaces(id, room_id, user_name, key_hash, joined_at, last_seen)"
                  " VALUES(?, ?, ?, ?, ?, ?)",
                  {w.Id, w.RoomId, w.UserName, w.KeyHash, now, now});
}

std::optional<TWorkplace> TSqliteStore::Workplace(const QString& id)
{
    static const QByteArray sql = QByteArray(kWorkplaceColumns) + " WHERE w.id = ?";
    QSqlQuery& q = Prepared(sql.constData());
    q.bindValue(0, id);
    std::optional<TWorkplace> result;
    if (Exec(q) && q.next()) result = ReadWorkplace(q);
    q.finish();
    return result;
}

QList<TWorkplace> TSqliteStore::WorkplacesOfRoom(const QString& roomId)
{
    // Workplaces that were left are skipped; rowid orders those with the same joined_at.
    static const QByteArray sql = QByteArray(kWorkplaceColumns) +
                                  " WHERE w.room_id = ? AND w.left_at = 0"
                                  " ORDER BY w.joined_at, w.rowid";
    QSqlQuery& q = Prepared(sql.constData());
    q.bindValue(0, roomId);
    QList<TWorkplace> result;
    if (Exec(q))
        while (q.next())
            result.append(ReadWorkplace(q));
    q.finish();
    return result;
}

int TSqliteStore::CountWorkplaces(const QString& roomId)
{
    // Counts every workplace of the room, including those that were left.
    QSqlQuery& q = Prepared("SELECT COUNT(*) FROM workplaces WHERE room_id = ?");
    q.bindValue(0, roomId);
    int count = 0;
    if (Exec(q) && q.next()) count = q.value(0).toInt();
    q.finish();
    return count;
}

bool TSqliteStore::SetWorkplaceName(const QString& id, const QString& name)
{
    return Change("UPDATE workplaces SET user_name = ? WHERE id = ?", {name, id});
}

bool TSqliteStore::SetWorkplaceState(const QString& id, const TGameState& state,
                                     const QList<QPair<QString, QString>>& parameters)
{
    // The game state and every parameter are written in one transaction. The first failed write,
    // an unknown id included, stops the rest and rolls everything back.
    if (!Begin()) return false;
    // The UPDATE fires workplaces_version once and each parameter write fires a parameters
    // trigger, so one call may raise the version by more than one.
    bool ok =
        Change("UPDATE workplaces SET position = ?, status = ?, moves = ?, last_move = ?,"
               " student_moves = ? WHERE id = ?",
               {state.Position, state.Status, state.Moves, state.LastMove, state.StudentMoves, id});
    for (const auto& p : parameters)
        ok = ok && SetParameter(id, p.first, p.second);
    if (!ok || !Commit()) {
        Rollback();
        return false;
    }
    return true;
}

bool TSqliteStore::TouchWorkplace(const QString& id, qint64 now)
{
    // Also clears left_at, so a workplace that was left is in use again. last_seen and left_at are
    // not among the trigger's columns, so the version does not move.
    return Change("UPDATE workplaces SET last_seen = ?, left_at = 0 WHERE id = ?", {now, id});
}

void TSqliteStore::TouchWorkplaces(const QStringList& ids, qint64 now)
{
    // All touches share one transaction. A workplace that was left is not brought back here, and
    // failed updates are passed over.
    if (ids.isEmpty() || !Begin()) return;
    for (const QString& id : ids)
        Change("UPDATE workplaces SET last_seen = ? WHERE id = ? AND left_at = 0", {now, id});
    if (!Commit()) Rollback();
}

bool TSqliteStore::LeaveWorkplace(const QString& id, qint64 now)
{
    // Only the first leave is stamped; leaving again returns false.
    return Change("UPDATE workplaces SET left_at = ? WHERE id = ? AND left_at = 0", {now, id});
}

bool TSqliteStore::ReloadWorkplace(const QString& id)
{
    // Clears the game and takes the position from the workplace's "position" parameter, keeping
    // the current position when there is none. The reload_seq bump fires the version trigger once.
    return Change("UPDATE workplaces SET reload_seq = reload_seq + 1, status = '', moves = '',"
                  " last_move = '', student_moves = 0,"
                  " position = COALESCE((SELECT value FROM board_parameters"
                  " WHERE workplace_id = ? AND name = 'position'), position) WHERE id = ?",
                  {id, id});
}

bool TSqliteStore::BumpWorkplaceUpdate(const QString& id)
{
    return Change("UPDATE workplaces SET update_seq = update_seq + 1 WHERE id = ?", {id});
}

bool TSqliteStore::SetParameter(const QString& workplaceId, const QString& name,
                                const QString& value)
{
    // Inserts or replaces the value. Either way one row changes, so the result is true, and the
    // insert or update trigger raises the workplace's version.
    return Change("INSERT INTO board_parameters(workplace_id, name, value) VALUES(?, ?, ?)"
                  " ON CONFLICT(workplace_id, name) DO UPDATE SET value = excluded.value",
                  {workplaceId, name, value});
}

std::optional<QString> TSqliteStore::Parameter(const QString& workplaceId, const QString& name)
{
    QSqlQuery& q =
        Prepared("SELECT value FROM board_parameters WHERE workplace_id = ? AND name = ?");
    q.bindValue(0, workplaceId);
    q.bindValue(1, name);
    std::optional<QString> result;
    if (Exec(q) && q.next()) result = q.value(0).toString();
    q.finish();
    return result;
}

QList<QPair<QString, QString>> TSqliteStore::Parameters(const QString& workplaceId)
{
    QSqlQuery& q =
        Prepared("SELECT name, value FROM board_parameters WHERE workplace_id = ? ORDER BY name");
    q.bindValue(0, workplaceId);
    QList<QPair<QString, QString>> result;
    if (Exec(q))
        while (q.next())
            result.append({q.value(0).toString(), q.value(1).toString()});
    q.finish();
    return result;
}

void TSqliteStore::Prune(qint64 now)
{
    // In one transaction, deletes codes issued more than a day ago, tokens unused for a year and
    // connections older than 90 days; nothing is reported back.
    if (!Begin()) return;
    Change("DELETE FROM codes WHERE issued_at < ?", {now - kCodeKeepSeconds});
    Change("DELETE FROM tokens WHERE used_at < ?", {now - kTokenUnusedSeconds});
    Change("DELETE FROM connections WHERE created_at < ?", {now - kConnectionKeepSeconds});
    Commit();
}

int TSqliteStore::PruneWorkplaces(qint64 leftBefore, qint64 silentBefore)
{
    // Their parameters go with them (ON DELETE CASCADE).
    QSqlQuery& q = Prepared("DELETE FROM workplaces WHERE (left_at > 0 AND left_at < ?)"
                            " OR (last_seen < ? AND joined_at < ?)");
    // A workplace is deleted when it was left before leftBefore, or when it was both last seen and
    // joined before silentBefore. A left_at of 0 never matches the first case.
    q.bindValue(0, leftBefore);
    q.bindValue(1, silentBefore);
    q.bindValue(2, silentBefore);
    // Returns how many were deleted, or 0 when the delete fails.
    const int deleted = Exec(q) ? q.numRowsAffected() : 0;
    q.finish();
    return deleted;
}

bool TSqliteStore::CheckWritable(QString* errorText)
{
    // A real write, committed: SQLite opens a file it may not write read-only and says so only
    // at the first write.
    QSqlQuery q(FDb);
    // Setting version to itself leaves the data as it was but still makes SQLite write and commit.
    if (!Begin() || !q.exec(QStringLiteral("UPDATE schema_version SET version = version")) ||
        !Commit()) {
        // A failed commit leaves its error on the connection rather than on the query, so the
        // query's error is used only when it has one.
        const QString reason =
            q.lastError().isValid() ? q.lastError().text() : FDb.lastError().text();
        Rollback();
        if (errorText) *errorText = reason;
        return false;
    }
    return true;
}
