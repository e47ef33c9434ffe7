#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

// The head of an HTTP/1.x request as the service reads it: the request line and the header
// lines, nothing folded, nothing guessed. Pure functions, fuzzed with the handler.
namespace HttpText {

struct THead
{
    QByteArray Method;
    QByteArray Path;  // percent-encoded, without the query
    QByteArray Query; // after "?", without it
    bool Http11 = true;
    QList<QPair<QByteArray, QByteArray>> Headers;

    // The value of the first header of that name (any case); empty when there is none.
    QByteArray Header(QByteArrayView name) const;
    bool Has(QByteArrayView name) const;
};

// Where the head ends in the bytes received so far: the index just past its empty line
// (CR LF CR LF, or LF LF), or -1 while it is not complete.
qsizetype HeadEnd(QByteArrayView bytes);
// Reads a complete head (the bytes up to HeadEnd). False for anything malformed.
bool ParseHead(QByteArrayView bytes, THead& head);
// The body length the head announces: 0 without one, -1 when it is malformed or given twice
// with two values.
qint64 ContentLength(const THead& head);
// Whether the connection stays open after the reply (HTTP/1.1 unless "close", HTTP/1.0 only
// with "keep-alive").
bool KeepAlive(const THead& head);

} // namespace HttpText
