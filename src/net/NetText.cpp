/*
 * Small helpers for reply bodies and request paths: bodies become text, path segments are
 * percent-encoded, JSON objects are parsed with a readable reason on failure, and JSON values
 * become plain text. JsonMemberNamesInOrder scans raw text and relies on that text having already
 * passed ParseJsonObject.
 */
#include "NetText.h"

#include "TextFile.h"

#include <limits>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace NetText {

QString Utf8(const QByteArray& body)
{
    return TextFile::DecodeUtf8(body);
}

QString FirstLine(const QString& text)
{
    // "ab\r\ncd" gives "ab"; a text with no CR or LF comes back whole, and an empty text gives an
    // empty one.
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
        ++end;
    return text.left(end);
}

QString EncodePathSegment(const QString& segment)
{
    // Unreserved characters only stay as they are (RFC 3986 2.3).
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

bool ParseJsonObject(const QByteArray& json, QJsonObject& object, QString* errorText)
{
    // Cleared first, so on every failure the caller's object is empty, whatever it held before.
    object = QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        if (errorText)
            *errorText =
                error.errorString() + QLatin1String(" at ") + QString::number(error.offset);
        return false;
    }
    // Valid JSON that is an array or a scalar, such as "[1]", fails here.
    if (!doc.isObject()) {
        if (errorText) *errorText = QStringLiteral("not a JSON object");
        return false;
    }
    object = doc.object();
    return true;
}

QString JsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Integers keep every digit (identifiers have thirteen of them).
        constexpr qint64 kNone = std::numeric_limits<qint64>::min();
        // toInteger gives kNone for a fraction or an out-of-range number: 3.0 gives "3", while 1.5
        // falls through to 17 significant digits, enough to read back as the same double.
        const qint64 whole = value.toInteger(kNone);
        if (whole != kNone) return QString::number(whole);
        return QString::number(value.toDouble(), 'g', 17);
    }
    default:
        return QString();
    }
}

QStringList JsonMemberNamesInOrder(const QString& text)
{
    QStringList names;
    // Depth counts open brackets. A string is a key only at depth 1, right after "{" or ",". For
    // {"b":1,"a":{"c":2}} the names are "b" and "a"; "c" stands at depth 2.
    int depth = 0;
    bool expectKey = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'{' || c == u'[') {
            ++depth;
            expectKey = depth == 1 && c == u'{';
        } else if (c == u'}' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 1) {
            expectKey = true;
        } else if (c == u'"') {
            const qsizetype start = i;
            // A backslash skips the next character, so an escaped quote does not end the string; i
            // stops on the closing quote, and brackets inside a string are never counted.
            for (++i; i < text.size() && text.at(i) != u'"'; ++i)
                if (text.at(i) == u'\\') ++i;
            if (depth == 1 && expectKey) {
                // The escapes are undone by the JSON reader itself.
                const QJsonDocument key = QJsonDocument::fromJson(
                    (u'[' + text.mid(start, i - start + 1) + u']').toUtf8());
                names.append(key.array().at(0).toString());
                expectKey = false;
            }
        }
    }
    return names;
}

} // namespace NetText
