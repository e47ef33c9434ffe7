#pragma once

#include <QString>
#include <QStringList>

// The member names of a JSON object in the order they stand in its text (a parsed QJsonObject
// sorts them), for the service's lists whose order means something. The text must be one
// valid object (parse it first).
QStringList JsonMemberNamesInOrder(const QString& text);
