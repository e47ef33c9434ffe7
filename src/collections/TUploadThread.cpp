#include "TUploadThread.h"

#include "CollectionsLog.h"
#include "IUploadReport.h"
#include "Lang.h"
#include "PendingFiles.h"
#include "TextFile.h"
#include "TTVLApiClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kCollectionNameLength = 13;
constexpr int kRoomNameLength = 10;

} // namespace

TUploadThread::TUploadThread(TTVLApiClient& Client, QObject* parent)
    : TServerThread(parent), FClient(Client)
{
    setObjectName(QStringLiteral("TUploadThread"));
}

TUploadThread::~TUploadThread()
{
    // Here, not in the base: the loop uses the members below, which go before the base does.
    if (isRunning() && !StopAndWait(10000)) {
        qCCritical(lcCollections) << "the upload thread did not end; waiting on";
        wait();
    }
}

QString TUploadThread::CollectionsPathToSend() const
{
    QMutexLocker lock(&FPathsLock);
    return FCollectionsPathToSend;
}

void TUploadThread::setCollectionsPathToSend(const QString& Value)
{
    QMutexLocker lock(&FPathsLock);
    FCollectionsPathToSend = PendingFiles::WithDelimiter(Value);
}

QString TUploadThread::RoomsPathToSend() const
{
    QMutexLocker lock(&FPathsLock);
    return FRoomsPathToSend;
}

void TUploadThread::setRoomsPathToSend(const QString& Value)
{
    QMutexLocker lock(&FPathsLock);
    FRoomsPathToSend = PendingFiles::WithDelimiter(Value);
}

QString TUploadThread::UserUUID() const
{
    QMutexLocker lock(&FPathsLock);
    return FUserUUID;
}

void TUploadThread::setUserUUID(const QString& Value)
{
    QMutexLocker lock(&FPathsLock);
    FUserUUID = Value;
}

void TUploadThread::run()
{
    PendingFiles::RestoreSentCopies(CollectionsPathToSend(), QStringLiteral(".tvl"));
    PendingFiles::RestoreSentCopies(RoomsPathToSend(), QStringLiteral(".room"));
    while (!isInterruptionRequested()) {
        const QString collections = CollectionsPathToSend();
        const QString rooms = RoomsPathToSend();
        FCollectionsList = ListPending(collections, QStringLiteral(".tvl"));
        FRoomsList = ListPending(rooms, QStringLiteral(".room"));
        const int count = int(FCollectionsList.size() + FRoomsList.size());
        FCountToSend.store(count);
        if (!FCollectionsList.isEmpty())
            HandleFile(collections, FCollectionsList.first(), TKind::Collection);
        if (!FRoomsList.isEmpty()) HandleFile(rooms, FRoomsList.first(), TKind::Room);
        ++FPassCount;
        Report(count);
        Pause(kPassPauseMs);
    }
}

QStringList TUploadThread::ListPending(const QString& Folder, const QString& Extension)
{
    // An empty folder would read as the working directory.
    if (Folder.isEmpty()) return {};
    QStringList files = QDir(Folder).entryList({u'*' + Extension}, QDir::Files, QDir::Name);
    if (!FStuck.isEmpty())
        files.removeIf(
            [&](const QString& name) { return FStuck.contains(StuckKey(Folder + name)); });
    return files;
}

void TUploadThread::HandleFile(const QString& Folder, const QString& FileName, TKind Kind)
{
    const QString extension =
        Kind == TKind::Collection ? QStringLiteral(".tvl") : QStringLiteral(".room");
    const int length = Kind == TKind::Collection ? kCollectionNameLength : kRoomNameLength;
    const QString path = Folder + FileName;
    const QString name = FileName.chopped(extension.size());

    if (name.trimmed().size() != length) {
        if (QFile::remove(path) || !QFileInfo::exists(path))
            qCInfo(lcCollections).noquote() << "upload: dropped" << path << "(not an identifier)";
        else
            MarkStuck(path, "a file of a malformed name cannot be deleted");
        return;
    }

    bool result = false;
    TUploadOutcome outcome;
    QString reason;
    if (QFileInfo(path).isFile()) {
        if (FClient.CheckServer(CancelHandle())) {
            result = Upload(path, Kind, outcome);
            if (AfterUpload) AfterUpload(path, result);
            // Cut short by the stop: no fault of the file, which waits for the next run.
            if (!result && isInterruptionRequested()) return;
            reason = outcome.Reason;
        } else {
            Pause(ServerWaitMs());
            // Stopped while waiting: the file stays pending for the next run, not set aside.
            if (isInterruptionRequested()) return;
            reason = Lang(QStringLiteral("UploadNoAnswer"));
        }
    }

    if (result) {
        // The server now holds this file as the teacher last sent it: earlier copies that
        // were set aside no longer wait.
        PendingFiles::SettleSetAside(PendingFiles::ErrorFolder(Folder), name, outcome.SentMd5);
        // The client deleted the file only if it still held the very bytes sent: a file saved
        // again meanwhile, even back to what it held before the upload began, holds a change
        // the server lacks and stays pending.
        if (outcome.Removal == TextFile::TRemoved::Failed)
            MarkStuck(path, "a sent file cannot be deleted");
        return;
    }
    Quarantine(Folder, name, extension, reason, Kind == TKind::Room);
}

bool TUploadThread::Upload(const QString& Path, TKind Kind, TUploadOutcome& Outcome)
{
    return Kind == TKind::Collection ? FClient.UploadCollection(Path, CancelHandle(), &Outcome)
                                     : FClient.UploadRoom(Path, CancelHandle(), &Outcome);
}

void TUploadThread::Quarantine(const QString& Folder, const QString& Name, const QString& Extension,
                               const QString& Reason, bool Room)
{
    const QString path = Folder + Name + Extension;
    if (!QFileInfo::exists(path)) return; // gone meanwhile: nothing to set aside
    const QString errorFolder = PendingFiles::ErrorFolder(Folder);
    if (!QDir().mkpath(errorFolder) || !QFileInfo(errorFolder).isDir()) {
        MarkStuck(path, "the Error folder cannot be made for a file not taken");
        return;
    }
    const QString target =
        errorFolder + PendingFiles::QuarantineName(Name, QDateTime::currentDateTime());
    if (QFileInfo::exists(target)) PendingFiles::RemoveSetAside(target);
    if (QFile::rename(path, target)) {
        qCWarning(lcCollections).noquote()
            << "upload: not taken (" + Reason + "), set aside as" << target;
        if (!Reason.isEmpty()) TextFile::WriteLines(PendingFiles::ReasonPath(target), {Reason});
        TSetAsideCopy copy;
        if (FShowInMain.load() && TSetAside::Read(target, Room, copy)) {
            HandOff([this, copy] {
                if (FShowInMain.load() && FReport) FReport->FileSetAside(copy);
            });
        }
        return;
    }
    // A copy that could not be completed into a move is not left behind.
    if (QFileInfo::exists(path) && QFileInfo(target).isFile()) QFile::remove(target);
    if (QFileInfo::exists(path)) MarkStuck(path, "a file not taken cannot be moved aside");
}

void TUploadThread::Report(int Count)
{
    const int setAside =
        TSetAside::CountIn(CollectionsPathToSend()) + TSetAside::CountIn(RoomsPathToSend());
    FCountSetAside.store(setAside);
    // Nobody listens: no reason to hold the thread up on the UI thread.
    if (!FShowInMain.load()) return;
    HandOff([this, Count, setAside] {
        if (!FShowInMain.load() || !FReport) return;
        FReport->ShowCountToSend(Count, Lang(QStringLiteral("DataToSend")) + u' ' +
                                            QString::number(Count));
        FReport->ShowCountSetAside(setAside, Lang(QStringLiteral("DataSetAside")) + u' ' +
                                                 QString::number(setAside));
    });
}

void TUploadThread::MarkStuck(const QString& Path, const char* Why)
{
    FStuck.insert(StuckKey(Path));
    qCWarning(lcCollections).noquote()
        << "upload:" << Why << "-" << Path << "stays in place and is left out until it changes";
}

QString TUploadThread::StuckKey(const QString& Path)
{
    const QFileInfo info(Path);
    return Path + u'|' + QString::number(info.size()) + u'|' +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}
