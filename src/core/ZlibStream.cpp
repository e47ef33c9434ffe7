/*
 * Wraps zlib's one-shot compress2 and uncompress2 and its streaming inflate; each gives an empty
 * result on failure. Decompress retries with a doubling buffer up to maxSize. Inflate grows its
 * output in 16 KiB chunks and checks the size cap after each chunk.
 */
#include "ZlibStream.h"

#include <algorithm>
#include <QLoggingCategory>
#include <zlib.h>

Q_LOGGING_CATEGORY(lcZlib, "tavlora.core.zlib")

namespace ZlibStream {

QByteArray Compress(const QByteArray& data)
{
    // compressBound is the largest size compress2 can produce, so a single call always has room.
    // The buffer is trimmed to the real size afterwards.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray stream(qsizetype(size), Qt::Uninitialized);
    const int result = compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                                 reinterpret_cast<const Bytef*>(data.constData()),
                                 uLong(data.size()), Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) {
        qCWarning(lcZlib) << "compress2 failed:" << result;
        return QByteArray();
    }
    stream.resize(qsizetype(size));
    return stream;
}

bool Decompress(const QByteArray& stream, QByteArray& data, qsizetype maxSize)
{
    data.clear();
    // Example: a 100-byte stream starts at 1024 bytes (400 clamped up), then tries 2048, 4096 and
    // so on, with maxSize itself as the last try.
    qsizetype capacity = std::clamp<qsizetype>(stream.size() * 4, 1024, maxSize);
    for (;;) {
        QByteArray out(capacity, Qt::Uninitialized);
        uLongf outSize = uLongf(out.size());
        uLong inSize = uLong(stream.size());
        const int result = uncompress2(reinterpret_cast<Bytef*>(out.data()), &outSize,
                                       reinterpret_cast<const Bytef*>(stream.constData()), &inSize);
        if (result == Z_OK) {
            // uncompress2 sets inSize to the number of bytes it consumed, so a smaller count means
            // there is data after the stream's trailer.
            if (inSize != uLong(stream.size()))
                qCInfo(lcZlib) << stream.size() - qsizetype(inSize)
                               << "bytes after the end of the zlib stream ignored";
            out.resize(qsizetype(outSize));
            data = out;
            return true;
        }
        // Only a full output buffer gives Z_BUF_ERROR; broken or cut input gives Z_DATA_ERROR.
        if (result != Z_BUF_ERROR || capacity >= maxSize) return false;
        capacity = std::min(capacity * 2, maxSize);
    }
}

bool Inflate(const QByteArray& data, TWrapping wrapping, QByteArray& out, qsizetype maxSize)
{
    z_stream stream{};
    // 15 + 32: a gzip or a zlib header, told apart by zlib itself.
    if (inflateInit2(&stream, wrapping == TWrapping::Raw ? -MAX_WBITS : MAX_WBITS + 32) != Z_OK)
        return false;
    out.clear();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        // Only what inflate produced in this round is appended: the chunk size minus the space
        // left over.
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (out.size() > maxSize) {
            status = Z_MEM_ERROR;
            break;
        }
        // All input is consumed and output room is left, so inflate can make no further progress:
        // the stream was cut short.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR; // the data ended before the stream did
            break;
        }
    }
    inflateEnd(&stream);
    // Any ending other than Z_STREAM_END, including a buffer error from inflate, leaves out empty.
    if (status != Z_STREAM_END) out.clear();
    return status == Z_STREAM_END;
}

} // namespace ZlibStream
