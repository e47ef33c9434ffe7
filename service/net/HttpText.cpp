/*
 * Reads an HTTP/1.x request head in two steps: HeadEnd finds where the head ends in the bytes
 * received so far, and ParseHead splits exactly those bytes into method, path, query, version and
 * header pairs, refusing anything malformed rather than repairing it. ContentLength and KeepAlive
 * then answer questions about a parsed head. THead's lookups compare header names without regard
 * to case. All functions work on views of the caller's bytes and keep no state between calls.
 */
#include "HttpText.h"

namespace HttpText {

namespace {

// Digits, ASCII letters and the fifteen marks listed are token characters; space, colon, controls
// and bytes above 127 are not.
bool IsTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// An empty name is never a token, so "GET" passes while "" or "G T" fails.
bool IsToken(QByteArrayView text)
{
    if (text.isEmpty()) return false;
    for (char c : text)
        if (!IsTokenChar(c)) return false;
    return true;
}

// Only spaces and tabs are stripped from either end; any other whitespace stays in the value.
QByteArrayView Trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

} // namespace

// Only the first header of that name counts and later duplicates are ignored, unlike
// ContentLength, which checks every copy.
QByteArray THead::Header(QByteArrayView name) const
{
    for (const auto& header : Headers)
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return {};
}

bool THead::Has(QByteArrayView name) const
{
    for (const auto& header : Headers)
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Example: for "GET / HTTP/1.1\r\n\r\n" the first LF is at 15, followed by CR at 16 and LF at 17,
// so 18 is returned, the whole length. A mixed "\n\r\n" ends the head too.
qsizetype HeadEnd(QByteArrayView bytes)
{
    // Clients end lines with CR LF; a bare LF is taken too.
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return -1;
}

bool ParseHead(QByteArrayView bytes, THead& head)
{
    // The head is reset first, so after a failure the caller holds a partly filled head, never one
    // left over from an earlier request.
    head = THead();
    qsizetype pos = 0;
    bool first = true;
    // A line without an LF runs to the end of the bytes; with bytes cut at HeadEnd that is only
    // the empty line that ends the head.
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0) end = bytes.size();
        QByteArrayView line = bytes.sliced(pos, end - pos);
        pos = end + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) {
            // The first empty line after the request line ends the head, and anything past it is
            // ignored.
            if (first) continue; // an empty line before the request line is allowed
            break;
        }
        // The trailing CR was already removed, so a CR left here stands alone inside the line; it
        // is refused, as is a NUL.
        for (char c : line)
            if (c == '\0' || c == '\r') return false;
        if (first) {
            first = false;
            const qsizetype a = line.indexOf(' ');
            const qsizetype b = a < 0 ? -1 : line.indexOf(' ', a + 1);
            // Exactly two spaces with a non-empty method before the first: "GET /a b HTTP/1.1" has
            // three and fails.
            if (a <= 0 || b < 0 || line.indexOf(' ', b + 1) >= 0) return false;
            const QByteArrayView method = line.first(a);
            QByteArrayView target = line.sliced(a + 1, b - a - 1);
            const QByteArrayView version = line.sliced(b + 1);
            if (!IsToken(method)) return false;
            if (version == "HTTP/1.1")
                head.Http11 = true;
            else if (version == "HTTP/1.0")
                head.Http11 = false;
            else
                return false;
            // The absolute form names the host too; the path is what counts.
            for (const char* scheme : {"http://", "https://"}) {
                if (target.startsWith(scheme)) {
                    target = target.sliced(qstrlen(scheme));
                    const qsizetype slash = target.indexOf('/');
                    target = slash < 0 ? QByteArrayView("/") : target.sliced(slash);
                }
            }
            // The asterisk form "*" and the authority form "host:443" are refused here, since
            // neither begins with "/".
            if (!target.startsWith('/')) return false;
            // The fragment is cut before the query is split off, so "/p?q#f" gives path "/p" and
            // query "q".
            const qsizetype hash = target.indexOf('#');
            if (hash >= 0) target = target.first(hash);
            const qsizetype question = target.indexOf('?');
            head.Method = method.toByteArray();
            head.Path = (question < 0 ? target : target.first(question)).toByteArray();
            head.Query = question < 0 ? QByteArray() : target.sliced(question + 1).toByteArray();
            continue;
        }
        // A folded line continues the one before; nobody needs that any more.
        if (line.front() == ' ' || line.front() == '\t') return false;
        const qsizetype colon = line.indexOf(':');
        // The name before the first colon must be a non-empty token; the value is everything after
        // it, trimmed of blanks, and may itself contain colons.
        if (colon <= 0 || !IsToken(line.first(colon))) return false;
        head.Headers.append(
            {line.first(colon).toByteArray(), Trimmed(line.sliced(colon + 1)).toByteArray()});
    }
    // Bytes without a request line, whether empty or only blank lines, count as malformed.
    return !first;
}

qint64 ContentLength(const THead& head)
{
    qint64 length = 0;
    bool seen = false;
    for (const auto& header : head.Headers) {
        if (QByteArrayView(header.first).compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray& text = header.second;
        // At most 15 digits cannot overflow qint64, and digits alone refuse signs and inner blanks
        // such as "+5" or "1 0". Repeated headers must agree: "10" twice gives 10, "10" and "11"
        // give -1.
        if (text.isEmpty() || text.size() > 15) return -1;
        for (char c : text)
            if (c < '0' || c > '9') return -1;
        const qint64 value = text.toLongLong();
        if (seen && value != length) return -1;
        seen = true;
        length = value;
    }
    return length;
}

bool KeepAlive(const THead& head)
{
    // The test is a substring match on the lowercased value, so "Keep-Alive, Upgrade" keeps an
    // HTTP/1.0 connection open, and any value containing "close" ends an HTTP/1.1 one.
    const QByteArray connection = head.Header("Connection").toLower();
    if (head.Http11) return !connection.contains("close");
    return connection.contains("keep-alive");
}

} // namespace HttpText
