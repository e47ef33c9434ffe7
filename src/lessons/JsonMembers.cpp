/*
 * Scans the text once, counting bracket depth, and keeps each string that stands where a key of
 * the outermost object may: right after its opening brace or after a comma at depth one. For
 * {"b":1,"a":[2,{"c":3}]} the result is b, a.
 */
#include "JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>

QStringList JsonMemberNamesInOrder(const QString& text)
{
    QStringList names;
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
            // Skips past each escaped character, so a \" inside a string does not end it; braces
            // inside strings are never counted.
            for (++i; i < text.size() && text.at(i) != u'"'; ++i)
                if (text.at(i) == u'\\') ++i;
            if (depth == 1 && expectKey) {
                // Wrapping the quoted key in brackets makes a one-element JSON array, so Qt
                // decodes its escapes.
                const QJsonDocument key = QJsonDocument::fromJson(
                    (u'[' + text.mid(start, i - start + 1) + u']').toUtf8());
                names.append(key.array().at(0).toString());
                expectKey = false;
            }
        }
    }
    return names;
}
