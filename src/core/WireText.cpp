/*
 * Checks identifier texts by length and character class, digests bytes with MD5 through
 * QCryptographicHash, and swaps characters that cannot stand in a request path for substitutes and
 * back again.
 */
#include "WireText.h"

#include <QCryptographicHash>

namespace WireText {

namespace {

// Uses ASCII ranges only, so other Unicode digits or letters do not count.
bool IsHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool AllDigits(QStringView value, qsizetype length)
{
    if (value.size() != length) return false;
    for (const QChar c : value)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

bool CheckUUID(QStringView value)
{
    if (value.size() != 36) return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? value[i] != u'-' : !IsHex(value[i])) return false;
    }
    return true;
}

bool Check10Digit(QStringView value)
{
    return AllDigits(value, 10);
}

bool Check13Digit(QStringView value)
{
    return AllDigits(value, 13);
}

bool CheckMd5(QStringView value)
{
    if (value.size() != 32) return false;
    for (const QChar c : value)
        if (!IsHex(c)) return false;
    return true;
}

QString Md5Hex(QByteArrayView data)
{
    // toHex yields lower-case digits, so the result always passes CheckMd5.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString EscapePosition(const QString& position)
{
    QString text = position;
    text.replace(u' ', u'_').replace(u'/', u'~');
    return text;
}

QString EscapeParameter(const QString& value)
{
    QString text = value;
    text.replace(u'/', u'~');
    return text;
}

QString EscapeSnapshot(const QString& text)
{
    QString out = EscapePosition(text);
    // Example: "8/8 w#1" becomes "8~8_w$1", and UnescapePosition turns that back into "8/8 w#1".
    out.replace(u'#', u'$');
    return out;
}

QString UnescapePosition(const QString& text)
{
    QString plain = text;
    // Each replace maps one character to another, so the order of the three does not change the
    // result.
    plain.replace(u'$', u'#').replace(u'_', u' ').replace(u'~', u'/');
    return plain;
}

QString UnescapeParameter(const QString& value)
{
    QString plain = value;
    plain.replace(u'~', u'/');
    return plain;
}

} // namespace WireText
