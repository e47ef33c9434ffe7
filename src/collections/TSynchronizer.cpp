/*
 * Runs one synchronisation with the server as numbered steps that RunNext takes one piece at a
 * time. Steps 0 to 3 fetch the collections list, delete local files it no longer names, fetch the
 * schools and work out what to download; step 4 downloads. Steps 5 to 8 do the same for rooms,
 * without schools. TKind bundles each kind's text keys, id length, extension and folder, so
 * DeleteOld, CalcToLoad, LoadNext and Download serve both kinds. The server lists are kept in the
 * settings holder as lines and parsed again as JSON objects keyed by id. Before any file is
 * deleted or replaced, PendingIds is checked.
 */
#include "TSynchronizer.h"

#include "CollectionsLog.h"
#include "Lang.h"
#include "NetText.h"
#include "PendingFiles.h"
#include "TConfig.h"
#include "TextFile.h"
#include "TNameValueList.h"
#include "TTVLApiClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace {

// A list member names a file only when it has the identifier's form: exactly Length decimal
// digits, above 0. Anything else ("success", "count", a shorter id, a path) is skipped, so a
// name from the server never reaches the file system unchecked.
bool IsID(const QString& name, int length)
{
    if (name.size() != length) return false;
    // nonZero makes an all-zero name fail, for example thirteen "0" characters for a collection.
    bool nonZero = false;
    for (const QChar c : name) {
        if (c < u'0' || c > u'9') return false;
        nonZero = nonZero || c != u'0';
    }
    return nonZero;
}

bool ReadObject(const QString& text, QJsonObject& object)
{
    return NetText::ParseJsonObject(text.toUtf8(), object);
}

QString ListText(const QStringList& lines)
{
    // The holder keeps each list as lines, and joining them with CR LF gives back one JSON text to
    // parse.
    return lines.join(QStringLiteral("\r\n"));
}

void WriteList(const QString& folder, const QString& name, const QStringList& lines)
{
    if (folder.isEmpty()) return; // no folder set: nowhere to keep it
    const QString path = PendingFiles::WithDelimiter(folder) + name;
    QString error;
    if (!TextFile::WriteLines(path, lines, &error))
        qCWarning(lcCollections).noquote() << "sync: cannot write" << path << error;
}

} // namespace

TSynchronizer::TSynchronizer(TConfig& Holder) : FHolder(Holder) {}

TSynchronizer::TKind TSynchronizer::Collections() const
{
    // Folder ends with a delimiter, so Folder + id + Extension is a path. Rooms set to true
    // selects DownloadRoom in Download.
    return {"LoadCollections",
            "LoadCollection",
            "ErrorLoadCollection",
            13,
            QStringLiteral(".tvl"),
            PendingFiles::WithDelimiter(FHolder.CollectionPath()),
            false};
}

TSynchronizer::TKind TSynchronizer::Rooms() const
{
    return {"LoadRooms",
            "LoadRoom",
            "ErrorRoomCollection",
            10,
            QStringLiteral(".room"),
            PendingFiles::WithDelimiter(FHolder.LessonsPath()),
            true};
}

TTVLApiClient* TSynchronizer::Client() const
{
    return FHolder.APIClient();
}

void TSynchronizer::Start()
{
    // The to-load lists are not cleared here; step 0 clears them.
    FNumStep = 0;
    FLoadIndex = -1;
    FLoadAnnounced = false;
    FStepText.clear();
    FBarValue = 0;
    FBarMaximum = kStepBarMaximum;
    Changed();
}

void TSynchronizer::setNumStep(int Value)
{
    // With FLoadIndex at -1, a jump to step 4 or 8 runs RunStep first, which sets up the list from
    // its start.
    FNumStep = Value;
    FLoadIndex = -1;
    FLoadAnnounced = false;
}

int TSynchronizer::RunNext()
{
    // kFinished (1000) is out of range, so once a run is finished every later call returns -1.
    if (FNumStep < 0 || FNumStep > 8) {
        FNumStep = kFinished;
        return -1;
    }
    // The first call of step 4 or 8 has FLoadIndex at -1 and runs RunStep to set up the list. The
    // later calls of the step go to LoadNext.
    if ((FNumStep == 4 || FNumStep == 8) && FLoadIndex >= 0) return LoadNext();
    const int step = FNumStep;
    RunStep(step);
    // FNumStep stays at 4 or 8. With an empty list, FLoadIndex stays -1 and the step ends like any
    // other.
    if (FLoadIndex >= 0) return 0; // the downloads of this step follow at once
    // After step 8 this returns the spacing, not -1; only the next call returns -1. Steps 0–3 and
    // 5–7 each call StepBar once, which adds up to the 7 that Start sets as the maximum.
    FNumStep = step == 8 ? kFinished : step + 1;
    return FStepSpacingMs;
}

void TSynchronizer::RunStep(int Step)
{
    TTVLApiClient* client = Client();
    switch (Step) {
    case 0: {
        SetText(Lang(QStringLiteral("AskCountCollections")));
        StepBar();
        // Clearing first means a failed fetch leaves no list, so steps 1 and 3 never work from an
        // earlier run's list.
        FHolder.CollectionsOnServer().clear();
        FCollectionToLoad.clear();
        FSchoolsCollection.clear();
        // Left over from an earlier run it would download those rooms again, over whatever
        // changed locally since.
        FRoomsToLoad.clear();
        FRoomsListFetched = false;
        if (!client) return;
        client->GetCountCollections(); // not used: the list itself tells the count
        TNameValueList list;
        // The file is written only when the fetch succeeded.
        if (client->GetCollections(list)) {
            FHolder.CollectionsOnServer() = list.Lines();
            WriteList(FHolder.DataPath(), CollectionsListFile(), list.Lines());
        }
        return;
    }
    case 1:
        SetText(Lang(QStringLiteral("DeleteOldCollections")));
        StepBar();
        DeleteOld(ListText(FHolder.CollectionsOnServer()), Collections());
        return;
    case 2: {
        SetText(Lang(QStringLiteral("CalcSchoolsList")));
        StepBar();
        TNameValueList schools;
        if (client && client->LoadSchools(schools))
            WriteList(FHolder.CollectionPath(), SchoolsListFile(), schools.Lines());
        // Whatever came back, a failure reply too; readers show no schools then.
        QJsonObject object;
        ReadObject(schools.Text(), object);
        FHolder.JSSchool() = object;
        return;
    }
    case 3:
        SetText(Lang(QStringLiteral("CalcCollectionsToLoad")));
        StepBar();
        CalcToLoad(ListText(FHolder.CollectionsOnServer()), Collections(), FCollectionToLoad);
        return;
    case 5: {
        SetText(Lang(QStringLiteral("CalcRoomsList")));
        StepBar();
        // The last reply that carried "success" stays, as the rooms list reads it.
        TNameValueList rooms(FHolder.RoomsOnServer());
        FRoomsListFetched = client && client->GetRooms(rooms);
        FHolder.RoomsOnServer() = rooms.Lines();
        if (FRoomsListFetched) WriteList(FHolder.DataPath(), RoomsListFile(), rooms.Lines());
        return;
    }
    case 6:
        SetText(Lang(QStringLiteral("DeleteOldRooms")));
        StepBar();
        // After a failed fetch the holder keeps the previous list, so no room is deleted on it.
        // Step 7 still reads that list.
        if (FRoomsListFetched) DeleteOld(ListText(FHolder.RoomsOnServer()), Rooms());
        return;
    case 7:
        SetText(Lang(QStringLiteral("CalcRoomsToLoad")));
        StepBar();
        CalcToLoad(ListText(FHolder.RoomsOnServer()), Rooms(), FRoomsToLoad);
        return;
    case 4:
    case 8: {
        const TKind kind = Step == 4 ? Collections() : Rooms();
        const QStringList& list = Step == 4 ? FCollectionToLoad : FRoomsToLoad;
        FStepText = Lang(QLatin1String(kind.LoadStepKey));
        // Within the download step, the bar counts from 0 up to the list size, one step per
        // announcement.
        FBarValue = 0;
        FBarMaximum = int(list.size());
        Changed();
        FLoadIndex = list.isEmpty() ? -1 : 0;
        FLoadAnnounced = false;
        return;
    }
    default:
        return;
    }
}

void TSynchronizer::DeleteOld(const QString& ListText, const TKind& Kind)
{
    QJsonObject list;
    // With no folder, or a list that does not parse, nothing is deleted.
    if (Kind.Folder.isEmpty() || !ReadObject(ListText, list)) return;
    const QSet<QString> changed = PendingFiles::PendingIds(Kind.Folder, Kind.Extension);
    const QStringList files =
        QDir(Kind.Folder).entryList({u'*' + Kind.Extension}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString name = file.chopped(Kind.Extension.size());
        // Any local file of the kind whose name is not a key of the list is deleted, whatever form
        // the name has.
        if (list.contains(name)) continue;
        if (changed.contains(name.trimmed())) {
            qCInfo(lcCollections).noquote()
                << "sync: kept" << file << "(not listed, but its local change is not sent yet)";
            continue;
        }
        if (!QFile::remove(Kind.Folder + file))
            qCWarning(lcCollections).noquote() << "sync: cannot delete" << Kind.Folder + file;
    }
}

void TSynchronizer::CalcToLoad(const QString& ListText, const TKind& Kind, QStringList& Target)
{
    QJsonObject list;
    if (Kind.Folder.isEmpty() || !ReadObject(ListText, list)) return;
    const QSet<QString> changed = PendingFiles::PendingIds(Kind.Folder, Kind.Extension);
    // Keys such as "success" fail IsID and are skipped.
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        const QString id = it.key();
        if (!IsID(id, Kind.NameLength)) continue;
        if (changed.contains(id)) {
            qCInfo(lcCollections).noquote()
                << "sync: server copy of" << id + Kind.Extension << "waits for the local change";
            continue;
        }
        const QString local = Kind.Folder + id + Kind.Extension;
        if (!QFileInfo::exists(local)) {
            Target.append(id);
            continue;
        }
        QString digest;
        if (!PendingFiles::FileMd5(local, digest)) {
            qCWarning(lcCollections).noquote() << "sync: cannot read" << local;
            // An unreadable file is neither queued nor deleted.
            continue;
        }
        const QJsonValue item = it.value();
        const QJsonValue md5 = item.isObject() ? item.toObject().value(QLatin1String("md5_hash"))
                                               : QJsonValue(QJsonValue::Undefined);
        // A differing file is replaced only by a download that succeeds (written atomically),
        // so a failed one leaves it as it was.
        if (md5.isUndefined() || NetText::JsonText(md5).toLower() != digest) Target.append(id);
    }
}

int TSynchronizer::LoadNext()
{
    const bool rooms = FNumStep == 8;
    const TKind kind = rooms ? Rooms() : Collections();
    const QStringList& list = rooms ? FRoomsToLoad : FCollectionToLoad;
    if (FLoadIndex < 0 || FLoadIndex >= list.size()) {
        FLoadIndex = -1;
        // Step 4 goes on to 5; step 8 ends the run.
        FNumStep = rooms ? kFinished : FNumStep + 1;
        return FStepSpacingMs;
    }
    const QString id = list.at(FLoadIndex);
    // Announced in a call of its own, so the window shows it before the download blocks.
    if (!FLoadAnnounced) {
        FLoadAnnounced = true;
        // The bar counts announcements, so it reaches the list size at the last one.
        ++FBarValue;
        FStepText = Lang(QLatin1String(kind.LoadKey)) + u' ' + id;
        Changed();
        return 0;
    }
    const bool ok = Download(kind, id);
    if (!ok) SetText(Lang(QLatin1String(kind.ErrorKey)) + u' ' + id);
    FLoadAnnounced = false;
    // With the default waits and a list of two whose second download fails, the calls return 0
    // (announce), 0 (download), 0 (announce), then 2000 + 500 = 2500, and the step moves on.
    int delay = ok ? 0 : FErrorWaitMs;
    if (++FLoadIndex >= list.size()) {
        FLoadIndex = -1;
        FNumStep = rooms ? kFinished : FNumStep + 1;
        delay += FStepSpacingMs;
    }
    return delay;
}

bool TSynchronizer::Download(const TKind& Kind, const QString& ID)
{
    // Checked again right before the file is replaced.
    if (PendingFiles::PendingIds(Kind.Folder, Kind.Extension).contains(ID)) {
        qCInfo(lcCollections).noquote() << "sync: not downloaded" << ID + Kind.Extension
                                        << "(its local change is not sent yet)";
        // True means no error text and no wait. CalcToLoad already skipped pending ids; this check
        // catches a change saved after that step.
        return true;
    }
    TTVLApiClient* client = Client();
    // No client counts as a failed download, with its error text and wait.
    if (!client) return false;
    const QString path = Kind.Folder + ID + Kind.Extension;
    const bool ok =
        Kind.Rooms ? client->DownloadRoom(ID, path) : client->DownloadCollection(ID, path);
    if (!ok)
        qCInfo(lcCollections).noquote() << "sync: download of" << ID + Kind.Extension << "failed";
    return ok;
}

void TSynchronizer::SetText(const QString& Text)
{
    FStepText = Text;
    Changed();
}

void TSynchronizer::StepBar()
{
    ++FBarValue;
    Changed();
}

void TSynchronizer::Changed()
{
    // Without a handler this does nothing, so the steps also run with no window.
    if (OnViewChanged) OnViewChanged();
}
