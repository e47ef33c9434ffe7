#pragma once

#include <QByteArray>

// zlib in one place: the settings file and the published executable are zlib streams (RFC 1950:
// two header bytes, deflate data, Adler-32 trailer), and HTTP replies may come gzip- or
// deflate-encoded. qCompress would not do: it puts a length in front.
namespace ZlibStream {

// Compressed at the default level, so the stream starts with 78 9C.
QByteArray Compress(const QByteArray& data);
// False (and an empty result) for anything that is not one whole zlib stream, or that would grow
// beyond maxSize bytes.
bool Decompress(const QByteArray& stream, QByteArray& data, qsizetype maxSize = 256 << 20);

enum class TWrapping
{
    ZlibOrGzip, // told apart by the header
    Raw,        // deflate data without a header
};
// Inflates whole gzip, zlib-wrapped or raw deflate data; false for anything else, for data cut
// short, or beyond maxSize bytes.
bool Inflate(const QByteArray& data, TWrapping wrapping, QByteArray& out, qsizetype maxSize);

} // namespace ZlibStream
