/*
 * Describes every limit an administrator may set in one table, and applies "name=value" text to
 * it. Fields pairs each command-line name with a pointer to its member, an allowed range and a
 * help text. Set looks the name up there and writes through the pointer, so a new limit needs only
 * a member and a row.
 */
#include "TServiceOptions.h"

const QList<TServiceLimits::TField>& TServiceLimits::Fields()
{
    using L = TServiceLimits;
    // Built once on first use and shared by every call; the defaults come from the member
    // initialisers, not from this table.
    static const QList<TField> fields = {
        {"connections", &L::Connections, 16, 1000000,
         "connections open at once, both ports together (at most the descriptor limit less a "
         "reserve)"},
        {"connections-per-address", &L::ConnectionsPerAddress, 0, 1000000,
         "connections open at once from one address (IPv6: one /64 network)"},
        {"head-seconds", &L::HeadSeconds, 1, 600,
         "time for a request head, a WebSocket handshake or a page's key"},
        {"head-kb", &L::HeadKb, 2, 1024, "largest request head or WebSocket handshake"},
        {"header-lines", &L::HeaderLines, 8, 1000, "most header lines of a request"},
        {"body-kb", &L::BodyKb, 1, 1024, "largest request body but an upload's"},
        {"buffer-mb", &L::BufferMb, 8, 65536,
         "request and reply bytes held for all connections together"},
        {"link-kb-per-minute", &L::LinkKbPerMinute, 1, 1048576,
         "what one live link may send in a minute, pings included"},
        {"link-queue-kb", &L::LinkQueueKb, 16, 1048576,
         "what may wait to be sent to one live link before it is closed"},
        {"address-codes-per-hour", &L::AddressCodesPerHour, 0, 1000000,
         "confirmation codes asked for from one address"},
        {"address-wrong-codes-per-hour", &L::AddressWrongCodesPerHour, 0, 1000000,
         "wrong confirmation codes from one address"},
        {"address-joins-per-hour", &L::AddressJoinsPerHour, 0, 1000000,
         "students joining rooms from one address"},
        {"address-room-misses-per-hour", &L::AddressRoomMissesPerHour, 0, 1000000,
         "room codes from one address that name no room"},
        {"address-link-misses-per-hour", &L::AddressLinkMissesPerHour, 0, 1000000,
         "teachers' live links from one address with an unknown connection id or token"},
        {"address-strikes-per-hour", &L::AddressStrikesPerHour, 0, 1000000,
         "broken rules from one address (floods, heads that never end, bodies a call does not "
         "take) before it may open no connection for a while"},
        {"refusal-delay-ms", &L::RefusalDelayMs, 0, 60000,
         "how long a refusal is held back: a spent per-address limit, a wrong code or room "
         "code, a request without a valid token or key, an unknown call, a refused link"},
        {"account-wrong-codes", &L::AccountWrongCodes, 0, 1000000,
         "wrong codes for one account in an hour before each further try has to wait"},
        {"account-wait-seconds", &L::AccountWaitSeconds, 1, 86400,
         "the longest such wait (5 s at first, twice as long after every further wrong code)"},
        {"engine-per-account", &L::EnginePerAccount, 1, 100000,
         "engine requests waiting for one account"},
    };
    return fields;
}

bool TServiceLimits::Set(const QString& assignment, QString* errorText)
{
    // Without '=', eq is -1, so left(-1) yields the whole text as the name and mid(0) yields the
    // whole text as the value.
    const qsizetype eq = assignment.indexOf(u'=');
    const QString name = assignment.left(eq).trimmed();
    for (const TField& field : Fields()) {
        if (name != QLatin1String(field.Name)) continue;
        bool ok = false;
        const int value = assignment.mid(eq + 1).trimmed().toInt(&ok);
        // Example: "head-seconds=0" parses to 0, below Min 1, and is refused. "connections" with
        // no '=' matches a name but fails the eq check and gets the range message.
        if (eq < 0 || !ok || value < field.Min || value > field.Max) {
            *errorText = QStringLiteral("--limit %1 takes a number from %2 to %3")
                             .arg(name)
                             .arg(field.Min)
                             .arg(field.Max);
            return false;
        }
        // Writes through the member pointer into this object only.
        this->*field.Value = value;
        return true;
    }
    *errorText = QStringLiteral("unknown limit \"%1\"; see --help").arg(name);
    return false;
}
