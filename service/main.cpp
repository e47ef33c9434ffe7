// tavlora-service: the board service of Tavlora. See --help.

#include "ApiText.h"
#include "ServiceLog.h"
#include "StarterKit.h"
#include "TService.h"
#include "TSqliteStore.h"

#include <csignal>
#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both ends of a local socket pair: the signal handler writes to [1] and the event loop watches
// [0]. They stay -1 until QuitOnSignals creates them.
int gSignalPipe[2] = {-1, -1};

// Runs inside a signal handler, so it only writes one byte, a call allowed there; the quit itself
// happens later on the main thread when the notifier sees the byte.
void OnSignal(int)
{
    const char byte = 1;
    // The result is ignored because nothing useful can be done about a failed write inside a
    // handler.
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the service shuts down in order.
void QuitOnSignals()
{
    // When the pair cannot be made, the handlers are not installed either, so SIGINT and SIGTERM
    // keep their default action of ending the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        // The byte is read back so the notifier does not fire again for the same signal; each
        // further signal leaves one more byte and leads to one more quit call.
        [[maybe_unused]] const auto read = ::read(gSignalPipe[0], &byte, 1);
        qCInfo(lcService) << "stopping";
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Prints the text after the program's name on stderr and returns exit status 1, so a caller can
// end with "return Fail(...)".
int Fail(const QString& text)
{
    std::fprintf(stderr, "tavlora-service: %s\n", qPrintable(text));
    return 1;
}

// The administration sub-commands work on the database directly; the service may be running.
int RunCommand(const QString& dataDir, const QStringList& args)
{
    // The folder is prepared and the database opened before any command is matched, so even an
    // unknown command opens the database first.
    QString prepareError;
    if (!TService::PrepareDataFolder(dataDir, &prepareError)) return Fail(prepareError);
    TSqliteStore store(TService::DatabasePath(dataDir));
    QString error;
    if (!store.Open(&error)) return Fail(QStringLiteral("cannot open the database: ") + error);
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    // "account add EMAIL" prints only the account's code on stdout. An address that has an account
    // already gets its existing code and status 0, so repeating the command is not an error; the
    // note about it goes to stderr.
    if (args.size() == 3 && args[0] == u"account" && args[1] == u"add") {
        const QString email = args[2].trimmed();
        if (!ApiText::CheckEMail(email))
            return Fail(QStringLiteral("not an e-mail address: ") + email);
        if (const auto existing = store.AccountByEMail(email)) {
            std::fprintf(stderr, "tavlora-service: %s already has an account\n", qPrintable(email));
            std::printf("%s\n", qPrintable(existing->RegCode));
            return 0;
        }
        // Each attempt uses a fresh code: Ok prints it, Failed stops at once, and any other result
        // tries another code, up to five in all before the command fails.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QString regCode = ApiText::NewUuid();
            const TInsertResult result = store.CreateAccount(regCode, email, now);
            if (result == TInsertResult::Ok) {
                std::printf("%s\n", qPrintable(regCode));
                return 0;
            }
            if (result == TInsertResult::Failed) break;
        }
        return Fail(QStringLiteral("cannot create the account"));
    }
    // "starter EMAIL" prints the new collection id and room id on one line, separated by a blank;
    // Give returns nothing when the account has its kit already or the database refused it.
    if (args.size() == 2 && args[0] == u"starter") {
        const auto account = store.AccountByEMail(args[1].trimmed());
        if (!account) return Fail(QStringLiteral("no account for ") + args[1]);
        const auto given = StarterKit::Give(store, account->Id, now);
        if (!given)
            return Fail(QStringLiteral("the account has its starter kit already, or the "
                                       "database refused it"));
        std::printf("%s %s\n", qPrintable(given->CollectionId), qPrintable(given->RoomId));
        return 0;
    }
    // "school add CODE NAME": the code is cleaned with a length of 12, must contain no blank and
    // must not be "Own", and the name is cleaned with a length of 150. The cleaned code is what
    // gets stored and printed.
    if (args.size() == 4 && args[0] == u"school" && args[1] == u"add") {
        QString code, name;
        if (!ApiText::CleanName(args[2], 12, code) || code.contains(u' ') || code == u"Own" ||
            !ApiText::CleanName(args[3], 150, name))
            return Fail(QStringLiteral("a school needs a code of 1 to 12 characters without "
                                       "blanks (not \"Own\") and a name"));
        if (!store.CreateSchool(code, name))
            return Fail(QStringLiteral("cannot create the school (does the code exist?)"));
        std::printf("%s\n", qPrintable(code));
        return 0;
    }
    // "school member CODE EMAIL [admin]": a fifth word is taken only as "admin" or "--admin", and
    // its presence alone makes the account a school admin; any other fifth word falls through to
    // "unknown command".
    if ((args.size() == 4 || args.size() == 5) && args[0] == u"school" && args[1] == u"member" &&
        (args.size() == 4 || args[4] == u"--admin" || args[4] == u"admin")) {
        const auto account = store.AccountByEMail(args[3].trimmed());
        if (!account) return Fail(QStringLiteral("no account for ") + args[3]);
        // Any refusal by AddMember is reported as a missing school.
        if (!store.AddMember(args[2], account->Id, args.size() == 5))
            return Fail(QStringLiteral("no school ") + args[2]);
        return 0;
    }
    return Fail(QStringLiteral("unknown command; see --help"));
}

// The limits for --help: each name with its default and meaning.
QString LimitsHelp()
{
    // A default-constructed TServiceLimits supplies the value shown for each field; field.Value is
    // a pointer to a member, read from these defaults.
    const TServiceLimits defaults;
    QString text =
        QStringLiteral("\nLimits (--limit NAME=VALUE, repeatable; 0 switches a per-address or "
                       "per-account limit off):\n");
    // Each limit becomes one line: two blanks, NAME=DEFAULT, two blanks, its meaning.
    for (const TServiceLimits::TField& field : TServiceLimits::Fields())
        text += QStringLiteral("  %1=%2  %3\n")
                    .arg(QLatin1String(field.Name))
                    .arg(defaults.*field.Value)
                    .arg(QLatin1String(field.Meaning));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // Everything the service writes (database, journal, mails) is for its own user alone.
    ::umask(077);
    // The application object must exist before the parser runs and before QuitOnSignals parents
    // its notifier to qApp.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavlora-service"));
    // Log lines begin with a millisecond time stamp, then "warning " or "error " for those levels,
    // then the category and the message.
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-warning}warning "
                                      "%{endif}%{if-critical}error %{endif}%{category}: "
                                      "%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "The Tavlora board service: accounts, rooms, workplaces and collections behind a JSON "
            "API, and live notifications over WebSocket.\n\n"
            "Commands (they work on the database of --data and end at once):\n"
            "  account add EMAIL              create an account; prints its account code\n"
            "  starter EMAIL                  give the account a first collection of puzzles "
            "and a\n"
            "                                 room with it (prints both ids)\n"
            "  school add CODE NAME           create a school\n"
            "  school member CODE EMAIL [admin]  put an account into a school\n\n"
            "Confirmation codes are written as mail files into DATA/outbox/.\n") +
        LimitsHelp());
    parser.addHelpOption();
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Address to listen on (default 127.0.0.1; 0.0.0.0 for a school network)."),
        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption apiPort(QStringLiteral("api-port"),
                                     QStringLiteral("Port of the JSON API (default 13208; 0 "
                                                    "picks a free port)."),
                                     QStringLiteral("PORT"), QStringLiteral("13208"));
    const QCommandLineOption wsPort(QStringLiteral("ws-port"),
                                    QStringLiteral("Port of the live notifications (default "
                                                   "13207; 0 picks a free port)."),
                                    QStringLiteral("PORT"), QStringLiteral("13207"));
    const QString defaultData =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/tavlora-service");
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Data folder: database, outbox/ of codes, publish/ of program updates "
                       "(created on first start; default %1).")
            .arg(defaultData),
        QStringLiteral("DIR"), defaultData);
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("PEM certificate (chain): serve HTTPS and "
                                                    "WSS instead of HTTP and WS."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("PEM private key of the certificate."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption logCodes(QStringLiteral("log-codes"),
                                      QStringLiteral("Also write issued confirmation codes to "
                                                     "the log."));
    const QCommandLineOption openRegistration(
        QStringLiteral("open-registration"),
        QStringLiteral("Let anyone register by e-mail (otherwise only accounts made with "
                       "\"account add\" can sign in)."));
    const QCommandLineOption maxUpload(QStringLiteral("max-upload-kb"),
                                       QStringLiteral("Largest collection or room file taken, "
                                                      "in KiB (default 4096)."),
                                       QStringLiteral("KB"), QStringLiteral("4096"));
    const QCommandLineOption codeTtl(QStringLiteral("code-ttl-seconds"),
                                     QStringLiteral("For testing: lifetime of a confirmation "
                                                    "code (default 600)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("600"));
    const QCommandLineOption keepAlive(QStringLiteral("keep-alive-seconds"),
                                       QStringLiteral("For testing: seconds between the "
                                                      "\"active\" messages (default 15)."),
                                       QStringLiteral("SECONDS"), QStringLiteral("15"));
    const QCommandLineOption idle(QStringLiteral("idle-seconds"),
                                  QStringLiteral("Seconds after which a silent HTTP connection is "
                                                 "closed (default 120)."),
                                  QStringLiteral("SECONDS"), QStringLiteral("120"));
    const QCommandLineOption engine(
        QStringLiteral("engine"),
        QStringLiteral("The UCI chess engine (default: stockfish from PATH or /usr/games; "
                       "\"none\" runs without one)."),
        QStringLiteral("FILE"));
    const QCommandLineOption engineMoveTime(
        QStringLiteral("engine-movetime-ms"),
        QStringLiteral("The engine's think time per move (default 300)."), QStringLiteral("MS"),
        QStringLiteral("300"));
    const QCommandLineOption enginePause(
        QStringLiteral("engine-pause-ms"),
        QStringLiteral("Pause before the engine answers a student's move (default 400)."),
        QStringLiteral("MS"), QStringLiteral("400"));
    const QCommandLineOption limit(QStringLiteral("limit"),
                                   QStringLiteral("Changes one limit (see the list above)."),
                                   QStringLiteral("NAME=VALUE"));
    parser.addOptions({listen, apiPort, wsPort, data, tlsCert, tlsKey, logCodes, openRegistration,
                       maxUpload, codeTtl, keepAlive, idle, engine, engineMoveTime, enginePause,
                       limit});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("Optional administration command (see above)."),
                                 QStringLiteral("[command ...]"));
    // process() answers --help itself and ends the program on an unknown option or a missing
    // option value.
    parser.process(app);

    TServiceOptions options;
    options.DataDir = parser.value(data);
    // Any positional argument makes this a one-off administration command: only --data is used,
    // and the other options are not checked, even when invalid.
    if (!parser.positionalArguments().isEmpty())
        return RunCommand(options.DataDir, parser.positionalArguments());

    if (!options.Listen.setAddress(parser.value(listen)))
        return Fail(QStringLiteral("not an address: ") + parser.value(listen));
    // Each ok flag records whether its conversion succeeded, so a value that is not a number is
    // refused instead of being read as 0.
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false, ok5 = false;
    const uint api = parser.value(apiPort).toUInt(&ok1);
    const uint ws = parser.value(wsPort).toUInt(&ok2);
    const qint64 uploadKb = parser.value(maxUpload).toLongLong(&ok3);
    const qint64 ttl = parser.value(codeTtl).toLongLong(&ok4);
    const int alive = parser.value(keepAlive).toInt(&ok5);
    // toUInt accepts values above 65535, so the range is checked before the cast to quint16 below,
    // which would otherwise wrap 70000 to 4464.
    if (!ok1 || !ok2 || api > 65535 || ws > 65535)
        return Fail(QStringLiteral("a port is a number from 0 to 65535"));
    // The upload limit may be 1 KiB to 1 GiB (1024 * 1024 KiB), a code must live at least one
    // second with no upper bound, and the keep-alive interval is 1 to 20 seconds.
    if (!ok3 || uploadKb < 1 || uploadKb > 1024 * 1024 || !ok4 || ttl < 1 || !ok5 || alive < 1 ||
        alive > 20)
        return Fail(QStringLiteral("bad --max-upload-kb, --code-ttl-seconds or "
                                   "--keep-alive-seconds (1 to 20)"));
    // Either both TLS files are given or neither; their contents are not read here.
    if (parser.isSet(tlsCert) != parser.isSet(tlsKey))
        return Fail(QStringLiteral("--tls-cert and --tls-key go together"));
    options.ApiPort = quint16(api);
    options.WsPort = quint16(ws);
    options.TlsCert = parser.value(tlsCert);
    options.TlsKey = parser.value(tlsKey);
    options.LogCodes = parser.isSet(logCodes);
    options.OpenRegistration = parser.isSet(openRegistration);
    // Example: the default 4096 KiB becomes 4194304 bytes.
    options.MaxUploadBytes = uploadKb * 1024;
    options.CodeTtlSeconds = ttl;
    options.KeepAliveSeconds = alive;
    bool ok6 = false, ok7 = false, ok8 = false;
    options.IdleSeconds = parser.value(idle).toInt(&ok8);
    // A silent HTTP connection may be kept from one second up to one day.
    if (!ok8 || options.IdleSeconds < 1 || options.IdleSeconds > 86400)
        return Fail(QStringLiteral("bad --idle-seconds (1 to 86400)"));
    // Left empty when --engine is not given.
    options.EngineProgram = parser.value(engine);
    options.EngineMoveTimeMs = parser.value(engineMoveTime).toInt(&ok6);
    options.EnginePauseMs = parser.value(enginePause).toInt(&ok7);
    // The engine's think time may be 10 ms to 10 s per move, and the pause before it answers 0 to
    // 10 s.
    if (!ok6 || !ok7 || options.EngineMoveTimeMs < 10 || options.EngineMoveTimeMs > 10000 ||
        options.EnginePauseMs < 0 || options.EnginePauseMs > 10000)
        return Fail(QStringLiteral("bad --engine-movetime-ms (10 to 10000) or --engine-pause-ms "
                                   "(0 to 10000)"));

    // Each --limit is applied in the order given; the first that Set rejects ends the program with
    // Set's message.
    for (const QString& assignment : parser.values(limit)) {
        QString limitError;
        if (!options.Limits.Set(assignment, &limitError)) return Fail(limitError);
    }

    // Installed before the service starts, so a signal during startup only leaves a byte in the
    // pair, and the quit takes effect once the event loop runs.
    QuitOnSignals();
    TService service(options);
    QString error;
    if (!service.Start(&error)) return Fail(error);
    // With port 0 the system picks the port, so this line is how a caller learns the real ports;
    // the flush sends it at once even when stdout is a pipe.
    std::printf("tavlora-service listening api=%u ws=%u\n", unsigned(service.ApiPort()),
                unsigned(service.WsPort()));
    std::fflush(stdout);
    const int status = app.exec();
    // Stop runs on the main thread once the event loop has returned, whether from a signal or
    // another quit.
    service.Stop();
    qCInfo(lcService) << "stopped";
    return status;
}
