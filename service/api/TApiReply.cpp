/*
 * Builds the replies every handler shares. Json and Text fill the body, and Text also sets the
 * content type. Success and Failure wrap a JSON envelope carrying "success". Deferred marks a
 * reply that is sent later through the callback.
 */
#include "TApiReply.h"

#include "ApiText.h"

using ApiText::TJsonObject;

namespace ApiReply {

TApiReply Json(const QByteArray& json)
{
    TApiReply reply;
    reply.Body = json;
    return reply;
}

TApiReply Success()
{
    return Json(TJsonObject().Add(QStringLiteral("success"), 1).Text());
}

TApiReply Failure(const QString& description)
{
    return Json(TJsonObject()
                    .Add(QStringLiteral("success"), 0)
                    .Add(QStringLiteral("errorDescription"), description)
                    .Text());
}

TApiReply Text(const QByteArray& text, const QByteArray& contentType)
{
    TApiReply reply;
    reply.ContentType = contentType;
    reply.Body = text;
    return reply;
}

TApiReply Deferred()
{
    TApiReply reply;
    reply.Deferred = true;
    return reply;
}

} // namespace ApiReply
