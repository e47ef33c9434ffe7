/*
 * Builds and runs the whole service from its options. Start works in a fixed order: the data
 * folder and an outbox write probe, optional TLS, the SQLite store and its checkpoint thread, the
 * connection gate sized by the descriptor limit, the live hub, the optional engine, the API
 * handler and the HTTP frontend, then both listeners and an hourly prune timer. A false return
 * leaves whatever was built up to that point in place. Stop, which the destructor also runs, takes
 * these parts down in reverse dependency order, because the handler, hub and frontend keep
 * references to the store and the gate.
 */
#include "TService.h"

#include "ServiceLog.h"
#include "TApiHandler.h"
#include "TConnectionGate.h"
#include "TEngine.h"
#include "THttpFrontend.h"
#include "TLiveHub.h"
#include "TSqliteStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <sys/resource.h>

namespace {

// Reads the certificate chain and the key as PEM. The key is tried as RSA first and as EC when
// that fails; a file with no certificate, or a key of neither kind, is refused.
std::optional<QSslConfiguration> LoadTls(const QString& certFile, const QString& keyFile,
                                         QString* errorText)
{
    QFile cert(certFile), key(keyFile);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        *errorText = QStringLiteral("cannot read the certificate or the key");
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
    const QByteArray keyBytes = key.readAll();
    QSslKey privateKey(keyBytes, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull()) privateKey = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || privateKey.isNull()) {
        *errorText = QStringLiteral("the certificate or the key is not valid PEM");
        return std::nullopt;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(privateKey);
    // Peers are neither asked for a certificate nor checked against one; this side only presents
    // its own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

} // namespace

TService::TService(const TServiceOptions& options, QObject* parent)
    : QObject(parent), FOptions(options)
{
}

TService::~TService()
{
    // Stop also works on a service that never started or has already stopped, because each part is
    // closed or reset only when it is present.
    Stop();
}

QString TService::DatabasePath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("tavlora.sqlite"));
}

bool TService::PrepareDataFolder(const QString& dataDir, QString* errorText)
{
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // mkdir with owner-only rights makes only the last folder. When parents are missing, mkpath
    // makes the whole path with default rights, which keepOwners then narrows.
    QDir data(dataDir);
    // Codes, tokens' hashes and uploads live here: for the service's user only, from the
    // first file on.
    if ((!data.exists() && !QDir().mkdir(dataDir, ownerOnly) && !QDir().mkpath(dataDir)) ||
        !data.exists()) {
        *errorText = QStringLiteral("cannot create the data folder ") + dataDir;
        return false;
    }
    // Only the others' rights go: a folder made read-only stays so (and is refused later).
    const auto keepOwners = [](const QString& path) {
        // Masks the current rights down to the owner and user bits. Every group and other bit is
        // dropped and no right is added.
        QFile::setPermissions(path, QFileInfo(path).permissions() &
                                        (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                         QFileDevice::WriteUser | QFileDevice::ExeUser));
    };
    keepOwners(dataDir);
    // Subfolders are made only when missing; existing ones keep whatever rights they already have.
    for (const char* folder : {"outbox", "publish"})
        if (!data.exists(QLatin1String(folder)) && !data.mkdir(QLatin1String(folder), ownerOnly)) {
            *errorText = QStringLiteral("cannot create %1 in the data folder %2")
                             .arg(QLatin1String(folder), dataDir);
            return false;
        }
    const QString database = DatabasePath(dataDir);
    // SQLite's write-ahead log and shared-memory files sit beside the database under these
    // suffixes; each one is narrowed only if it exists.
    for (const QString& file : QStringList{database, database + QStringLiteral("-wal"),
                                           database + QStringLiteral("-shm")})
        if (QFile::exists(file)) keepOwners(file);
    return true;
}

qint64 TService::RaiseDescriptorLimit()
{
    rlimit limit{};
    // When the limit cannot be read, 1024 is assumed.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    // Only the soft limit moves, up to the hard one; if setrlimit fails, the old soft limit is
    // reported.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // An unlimited soft limit is reported as 2^20 = 1048576, so callers always get a finite count.
    return limit.rlim_cur == RLIM_INFINITY ? qint64(1) << 20 : qint64(limit.rlim_cur);
}

bool TService::Start(QString* errorText)
{
    if (!PrepareDataFolder(FOptions.DataDir, errorText)) return false;
    // A folder that cannot be written would serve and lose every change: refuse to start.
    const QString outbox = QDir(FOptions.DataDir).filePath(QStringLiteral("outbox"));
    {
        // The probe file is closed and removed on both outcomes; only a complete one-byte write
        // counts as writable.
        QFile probe(QDir(outbox).filePath(QStringLiteral(".probe")));
        const bool written = probe.open(QIODevice::WriteOnly) && probe.write("x", 1) == 1;
        probe.close();
        probe.remove();
        if (!written) {
            *errorText = QStringLiteral("the outbox %1 cannot be written; confirmation codes "
                                        "could not be sent")
                             .arg(outbox);
            return false;
        }
    }

    std::optional<QSslConfiguration> tls;
    // TLS is loaded as soon as either file is named. If one of the two is left empty, opening it
    // fails and Start stops.
    if (!FOptions.TlsCert.isEmpty() || !FOptions.TlsKey.isEmpty()) {
        tls = LoadTls(FOptions.TlsCert, FOptions.TlsKey, errorText);
        if (!tls) return false;
    }

    // The main store is opened before anything that takes it. StartCheckpoints switches its
    // automatic checkpoints off, so it needs the store open.
    FStore = std::make_unique<TSqliteStore>(DatabasePath(FOptions.DataDir));
    QString storeError;
    if (!FStore->Open(&storeError)) {
        *errorText = QStringLiteral("cannot open the database: ") + storeError;
        return false;
    }
    if (!FStore->CheckWritable(&storeError)) {
        *errorText = QStringLiteral("the database %1 cannot be written: %2")
                         .arg(DatabasePath(FOptions.DataDir), storeError);
        return false;
    }
    // Prune runs once at start with the current time in seconds, and then hourly from FPrune.
    FStore->Prune(QDateTime::currentSecsSinceEpoch());
    StartCheckpoints();

    // Every connection takes a descriptor: the caps stay below what the system gives.
    const qint64 descriptors = RaiseDescriptorLimit();
    // Example: with a configured cap of 4096 and a usable count of 1000 for the raised limit, the
    // gate gets 1000 and the reduction is logged.
    const int usable = TConnectionGate::UsableDescriptors(descriptors);
    const int connections = qMin(FOptions.Limits.Connections, usable);
    if (connections < FOptions.Limits.Connections)
        qCInfo(lcService) << "the descriptor limit" << descriptors << "allows" << connections
                          << "connections";
    // The hub and the HTTP frontend share the gate by reference, so it is made before them and
    // destroyed after them in Stop.
    FGate = std::make_unique<TConnectionGate>(connections, FOptions.Limits.ConnectionsPerAddress,
                                              FOptions.Limits.AddressStrikesPerHour);

    FHub = std::make_unique<TLiveHub>(DatabasePath(FOptions.DataDir), FOptions.KeepAliveSeconds,
                                      *FGate, FOptions.Limits);
    // With "none", FEngine stays empty and the handler receives a null engine.
    if (FOptions.EngineProgram != u"none") {
        FEngine = std::make_unique<TEngine>(FOptions.EngineProgram, FOptions.EngineMoveTimeMs);
        FEngine->setMaxPerAccount(FOptions.Limits.EnginePerAccount);
    } else {
        qCInfo(lcService) << "running without a chess engine";
    }
    FHandler = std::make_unique<TApiHandler>(*FStore, *FHub, FOptions, FEngine.get());
    FHandler->Prune();
    FHttp = std::make_unique<THttpFrontend>(*FHandler, *FGate, FOptions);

    // Listen answers the bound port, with 0 meaning failure; the live port is tried only after the
    // API port succeeded.
    FApiPort = FHttp->Listen(FOptions.Listen, FOptions.ApiPort, tls);
    if (FApiPort == 0) {
        *errorText = QStringLiteral("cannot listen on %1 port %2")
                         .arg(FOptions.Listen.toString())
                         .arg(FOptions.ApiPort);
        return false;
    }
    QString hubError;
    FWsPort = FHub->Listen(FOptions.Listen, FOptions.WsPort, tls, &hubError);
    if (FWsPort == 0) {
        *errorText = QStringLiteral("cannot listen on %1 port %2: %3")
                         .arg(FOptions.Listen.toString())
                         .arg(FOptions.WsPort)
                         .arg(hubError);
        return false;
    }
    // The handler learns the live port only once the hub actually listens on it.
    FHandler->setWsPort(FWsPort);
    FPrune.setInterval(3600 * 1000);
    // The timer belongs to this object's thread, so pruning of the store and the handler runs on
    // that thread.
    connect(&FPrune, &QTimer::timeout, this, [this] {
        FStore->Prune(QDateTime::currentSecsSinceEpoch());
        FHandler->Prune();
    });
    FPrune.start();
    qCInfo(lcService).noquote() << "serving" << (tls ? "https" : "http") << "on"
                                << FOptions.Listen.toString() << "port" << FApiPort << "and"
                                << (tls ? "wss" : "ws") << "on port" << FWsPort << "with data in"
                                << QDir(FOptions.DataDir).absolutePath() << "; students' page at"
                                << QStringLiteral("%1://%2:%3/student/")
                                       .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                            FOptions.Listen.toString())
                                       .arg(FApiPort);
    return true;
}

void TService::StartCheckpoints()
{
    // Automatic checkpoints on the serving connection are switched off; a separate connection on
    // the checkpoint thread runs one every second instead.
    FStore->setAutoCheckpoint(false);
    FCheckpointThread.setObjectName(QStringLiteral("checkpoint"));
    const QString path = DatabasePath(FOptions.DataDir);
    // The timer has no parent so that it can move to the checkpoint thread; deleteLater disposes
    // of it when that thread finishes.
    auto* timer = new QTimer;
    timer->setInterval(1000);
    timer->moveToThread(&FCheckpointThread);
    // With the timer as context, this runs on the checkpoint thread once it starts, so the second
    // store is created, used and deleted there.
    connect(&FCheckpointThread, &QThread::started, timer, [timer, path] {
        // Its own connection, opened on its own thread.
        auto* store = new TSqliteStore(path);
        QString error;
        // If that connection cannot open, no checkpoint runs at all and the timer never starts.
        if (!store->Open(&error)) {
            qCWarning(lcStore) << "no checkpoints:" << error;
            delete store;
            return;
        }
        connect(timer, &QTimer::timeout, timer, [store] { store->Checkpoint(); });
        // When the timer is destroyed, a last checkpoint runs before the connection is freed.
        connect(timer, &QObject::destroyed, timer, [store] {
            store->Checkpoint();
            delete store;
        });
        timer->start();
    });
    connect(&FCheckpointThread, &QThread::finished, timer, &QObject::deleteLater);
    FCheckpointThread.start();
}

void TService::Stop()
{
    // The checkpoint thread is stopped and joined first, before the main store is closed.
    FCheckpointThread.quit();
    FCheckpointThread.wait();
    FPrune.stop();
    // Both listeners close before any part is destroyed, so no new connection arrives while the
    // service is being taken down.
    if (FHttp) FHttp->Close();
    if (FHub) FHub->Close();
    // The reset order follows dependencies: the frontend goes before the handler it calls, the
    // handler before the engine, hub and store it refers to, and the gate goes last.
    FHttp.reset();
    FHandler.reset();
    FEngine.reset();
    FHub.reset();
    if (FStore) FStore->Close();
    FStore.reset();
    FGate.reset();
}
