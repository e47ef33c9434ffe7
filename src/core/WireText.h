#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The texts both ends of the board service's wire agree on: the identifier forms, the MD5
// digest text and the escapes of position and parameter texts in request paths and
// notifications. The application's API client and the service use these same functions.
namespace WireText {

// Account code or token: 36 characters, "-" at positions 9, 14, 19 and 24 (counted from 1),
// hexadecimal digits in either case everywhere else.
bool CheckUUID(QStringView value);
// Connection, room and workplace ids: exactly ten decimal digits (ASCII only).
bool Check10Digit(QStringView value);
// Collection ids: exactly thirteen decimal digits.
bool Check13Digit(QStringView value);
// An MD5 digest as text: 32 hexadecimal digits in either case.
bool CheckMd5(QStringView value);
// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
QString Md5Hex(QByteArrayView data);

// A position sent in a path: a blank is "_", "/" is "~".
QString EscapePosition(const QString& position);
// A board parameter value sent in a path: only "/" becomes "~".
QString EscapeParameter(const QString& value);
// Positions and move lists the service sends back: as EscapePosition, and "#" becomes "$".
QString EscapeSnapshot(const QString& text);
// The way back for all of them: "$" is "#", "_" a blank, "~" a "/".
QString UnescapePosition(const QString& text);
// The way back for a parameter value: "~" is "/".
QString UnescapeParameter(const QString& value);

} // namespace WireText
