/*
 * Builds request addresses and headers, and turns each GET result into the CR LF text that callers
 * read as a JSON envelope. ReplyText sits between the HTTP result and the envelope readers. A
 * failed exchange, or a JSON value that is not an object, becomes one of the two built-in failure
 * replies, which carry "success" 0. ReadSuccess accepts only plain whole numbers through
 * ReadInt64, so a fractional or non-numeric "success" counts as an error rather than a refusal.
 */
#include "TVLApiText.h"

#include "NetText.h"
#include "TextFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace TVLApi {

bool IsBuiltInFailure(const QString& reply)
{
    // An exact text match, so only the two constants themselves are recognised.
    return reply == QLatin1String(kHttpGetError) || reply == QLatin1String(kJsonError);
}

QUrl RequestUrl(const QUrl& base, const QString& path)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    // Tolerant: a blank or a letter beyond ASCII left in a path is encoded, "%2F" stays.
    return QUrl(text + path, QUrl::TolerantMode);
}

THttpHeaders RequestHeaders(const QString& token)
{
    THttpHeaders headers;
    // Without a token the header is left out, not sent empty.
    if (!token.isEmpty()) headers.append({QByteArrayLiteral("TVLToken"), token.toUtf8()});
    headers.append({QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("UTF-8")});
    headers.append({QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip,deflate")});
    return headers;
}

QString CrLfLines(const QString& text)
{
    QString lines;
    lines.reserve(text.size() + 64);
    for (const QString& line : TextFile::SplitLines(text))
        lines += line + QLatin1String("\r\n");
    return lines;
}

QString ReplyText(const THttpResult& result)
{
    using TFailure = THttpResult::TFailure;
    // The status is not looked at: an error page is read like any other answer.
    if (result.Failure != TFailure::None && result.Failure != TFailure::Http)
        return QString::fromLatin1(kHttpGetError);
    // Lines are rejoined with CR LF before parsing; the parser takes CR and LF as whitespace, so
    // the text parses the same.
    const QString text = CrLfLines(result.Text());
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return doc.isObject() ? text : QString::fromLatin1(kJsonError);
    // A lone string, number or literal is JSON too, though no document: it parses as the one
    // item of an array.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return QString::fromLatin1(kJsonError);
    return text;
}

bool ReadInt64(const QString& text, qint64& value)
{
    // 20 characters is the longest text that can still fit, "-9223372036854775808"; toLongLong
    // then rejects anything that overflows.
    if (text.isEmpty() || text.size() > 20) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A sign counts only at the first place and never alone: "+5" passes, "-" and " 5" fail.
        const bool sign = i == 0 && (c == u'-' || c == u'+') && text.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9')) return false;
    }
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

QString MemberText(const QJsonObject& object, const QString& name)
{
    return NetText::JsonText(object.value(name));
}

bool ReadSuccess(const QJsonObject& reply, int& success)
{
    const auto it = reply.constFind(QLatin1String("success"));
    if (it == reply.constEnd()) return false;
    qint64 value = 0;
    if (!ReadInt64(NetText::JsonText(*it), value)) return false;
    // Anything other than 0 or 1, such as 2 or -7, becomes -1, so callers still see a refusal and
    // not an error.
    success = value == 1 ? 1 : (value == 0 ? 0 : -1);
    return true;
}

bool IsSuccess(const QJsonObject& reply)
{
    int success = 0;
    return ReadSuccess(reply, success) && success == 1;
}

QString EncodeSegment(const QString& text)
{
    return NetText::EncodePathSegment(text);
}

} // namespace TVLApi
