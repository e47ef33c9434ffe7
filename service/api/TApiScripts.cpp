// The web site's scripts the application calls: the newest version and its executable, and a
// new collection's identifier.

#include "TApiHandler.h"
#include "TApiHandlerParts.h"

#include "ZlibStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace ApiParts;
using namespace ApiText;
using ApiReply::Failure;
using ApiReply::Success;

namespace {

// The newest executable as one zlib stream, made once per published file.
QByteArray CompressedExecutable(const QString& path)
{
    static QString cachedKey;
    static QByteArray cached;
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    const QString key = path + QString::number(info.size()) +
                        QString::number(info.lastModified().toMSecsSinceEpoch());
    if (key == cachedKey) return cached;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray out = ZlibStream::Compress(file.readAll());
    if (out.isEmpty()) return {};
    cachedKey = key;
    cached = out;
    return out;
}

} // namespace

TApiReply TApiHandler::UpdateScript(TContext& c)
{
    const QDir publish(QDir(FOptions.DataDir).filePath(QStringLiteral("publish")));
    QList<QPair<QString, QString>> query;
    ParseForm(c.Request.RawQuery, query);
    const QString operation = FormValue(query, QStringLiteral("operation"));
    if (operation == u"LastVersion") {
        QFile file(publish.filePath(QStringLiteral("version.txt")));
        QString version;
        if (file.open(QIODevice::ReadOnly))
            version = QString::fromUtf8(file.read(256)).section(u'\n', 0, 0).trimmed();
        return ApiReply::Text(version.isEmpty() ? QByteArray() : version.toUtf8() + "\r\n");
    }
    if (operation == u"SizeLastExe" || operation == u"LastExe") {
        const QByteArray exe = CompressedExecutable(publish.filePath(QStringLiteral("tavlora")));
        if (operation == u"LastExe") return ApiReply::Text(exe, "application/octet-stream");
        return ApiReply::Text(exe.isEmpty() ? QByteArray()
                                            : QByteArray::number(exe.size()) + "\r\n");
    }
    return ApiReply::Text({});
}

TApiReply TApiHandler::CollectionScript(TContext& c)
{
    QList<QPair<QString, QString>> query;
    ParseForm(c.Request.RawQuery, query);
    // Answers a new collection's id on the first line, or an empty line.
    if (FormValue(query, QStringLiteral("op")) != u"new" || c.Request.Method != "POST")
        return ApiReply::Text({});
    QList<QPair<QString, QString>> form;
    QList<TFormPart> parts;
    if (ParseMultipart(c.Request.ContentType, c.Request.Body, parts)) {
        for (const TFormPart& part : parts) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString value = decoder.decode(part.Data);
            if (!decoder.hasError()) form.append({part.Name, value});
        }
    } else if (!ParseForm(c.Request.Body, form)) {
        return ApiReply::Text({});
    }
    const QString user = FormValue(form, QStringLiteral("user")).trimmed();
    QString name;
    if (!CheckUUID(user) ||
        !CleanName(FormValue(form, QStringLiteral("name")), kMaxCollectionNameLength, name))
        return ApiReply::Text({});
    // The account code alone is no secret enough to write into an account: the account's
    // token has to come along, as with every other call that changes it.
    const auto account = FStore.AccountByRegCode(user.toLower());
    const auto signedIn = Account(c.Request);
    if (!account || !signedIn || *signedIn != account->Id) return Held(ApiReply::Text({}));
    TCollection col;
    col.OwnerId = account->Id;
    col.SchoolCode = kOwn;
    col.ParentId = QStringLiteral("0");
    col.Name = name;
    if (!CreateEmptyCollection(col)) return ApiReply::Text({});
    return ApiReply::Text(col.Id.toLatin1() + "\r\n");
}

TApiReply TApiHandler::NoScript(TContext&)
{
    return ApiReply::Text({});
}
