#pragma once

// What the parts of TApiHandler share (one source file per area: the routes, sign-in, the
// teacher's calls, the students' side, the web-site scripts): the context of one request and
// the words of the refusals.

#include "ApiText.h"
#include "TApiHandler.h"

#include <QString>
#include <QStringList>

struct TApiHandler::TContext
{
    const TApiRequest& Request;
    QStringList S;      // path segments
    qint64 Account = 0; // the signed-in account, on routes that need one
    TLaterReply Later;
};

namespace ApiParts {

inline const QString kOwn = QStringLiteral("Own");
inline const QString kPlaceholderWorkplace = QStringLiteral("0000000000");

inline const char* const kBadRequest = "Bad request";
inline const char* const kNoAccess = "Access denied";
inline const char* const kNotSignedIn = "Not signed in";
inline const char* const kBadId = "Bad identifier";
inline const char* const kNotFound = "Not found";
inline const char* const kStoreError = "Storage error";
inline const char* const kUnknown = "Unknown request";

// Room for the multipart frame around an uploaded file.
constexpr qint64 kMultipartOverhead = 64 * 1024;

inline TApiReply Fail(const char* description)
{
    return ApiReply::Failure(QString::fromLatin1(description));
}

// The segments from index on, joined again: a value that held an unescaped "/" stays whole.
inline QString Rest(const QStringList& s, int index)
{
    return index < s.size() ? s.mid(index).join(u'/') : QString();
}

} // namespace ApiParts
