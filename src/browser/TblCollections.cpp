/*
 * Parses the server's JSON list of collections and the school list into rows, plus three lookups:
 * schools by code, row by identifier (FIndex), and row indexes by parent tag (FChildren). Fill
 * clears everything first and must run before the lookups mean anything. SelectionPath and
 * FolderPath climb parent chains through FIndex, with a step bound tied to the row count so a
 * circular chain still ends.
 */
#include "TblCollections.h"

#include "BrowserLog.h"
#include "NetText.h"
#include "WireText.h"

#include <algorithm>
#include <QJsonValue>

Q_LOGGING_CATEGORY(lcBrowser, "tavlora.browser")

namespace {

// Exactly 13 decimal digits, above 0: it names a file, so nothing else may pass.
bool IsCollectionID(const QString& text)
{
    // An all-zero string passes the digit check but converts to 0, so the second test rejects it.
    return WireText::Check13Digit(text) && text.toLongLong() > 0;
}

int IntOrZero(const QString& text)
{
    bool ok = false;
    // Surrounding blanks are trimmed, so " 3 " gives 3. An empty or non-numeric text gives 0.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString Text(const QJsonObject& object, const char* name)
{
    return NetText::JsonText(object.value(QLatin1String(name)));
}

} // namespace

void TblCollections::Clear()
{
    FRows.clear();
    FIndex.clear();
    FChildren.clear();
}

bool TblCollections::Fill(const QString& CollectionsOnServer, const QJsonObject& JSSchool)
{
    // Clear leaves the schools alone, so they are cleared here separately.
    Clear();
    FSchoolsByCode.clear();
    for (auto it = JSSchool.begin(); it != JSSchool.end(); ++it) {
        const QJsonObject school = it.value().toObject();
        if (!school.contains(QLatin1String("school_name"))) continue;
        // The code is taken from school_code only when it is a JSON string. Otherwise the member's
        // key in the list is used.
        const QString code = school.value(QLatin1String("school_code")).isString()
                                 ? school.value(QLatin1String("school_code")).toString()
                                 : it.key();
        // A root's tag is shorter than a collection's.
        if (code.isEmpty() || code.size() >= kIdLength) continue;
        FSchoolsByCode.insert(code,
                              {Text(school, "school_name"), Text(school, "is_admin") == u"1"});
    }
    QJsonObject list;
    QString error;
    // On failure the rows are already cleared, but the schools read above stay filled.
    if (!NetText::ParseJsonObject(CollectionsOnServer.toUtf8(), list, &error)) {
        if (!CollectionsOnServer.trimmed().isEmpty())
            qCWarning(lcBrowser) << "the collections list is not readable:" << error;
        return false;
    }
    // QJsonObject iterates keys in sorted order, so member names are taken from the text itself to
    // keep the server's order.
    for (const QString& name : NetText::JsonMemberNamesInOrder(CollectionsOnServer)) {
        // "success", "count" and anything else that is not an identifier.
        if (!IsCollectionID(name)) continue;
        const QJsonValue value = list.value(name);
        if (!value.isObject()) {
            qCInfo(lcBrowser) << "collection" << name << "left out: not an object";
            continue;
        }
        const QJsonObject member = value.toObject();
        TCollectionRow row;
        row.COLLECTION_ID = Text(member, "collection_id");
        // The member's own collection_id must be an identifier, not just its name in the list. A
        // repeated identifier keeps only its first row.
        if (!IsCollectionID(row.COLLECTION_ID) || FIndex.contains(row.COLLECTION_ID)) {
            qCInfo(lcBrowser) << "collection" << name << "left out: its identifier"
                              << row.COLLECTION_ID.left(40) << "is not one";
            continue;
        }
        // A member without some fields is kept with what it has; a missing parent puts it at
        // the top of its school.
        row.ID_LINE = Count() + 1;
        row.Parent_ID = member.contains(QLatin1String("parent_id"))
                            ? Text(member, "parent_id").trimmed()
                            : QStringLiteral("0");
        row.NameCollection = Text(member, "name_collection");
        row.CodeSchool = Text(member, "code_school");
        row.NameSchool = SchoolName(row.CodeSchool);
        row.IS_OWNER = Text(member, "is_owner") == u"1";
        row.NumLevel = IntOrZero(Text(member, "level_collection"));
        row.FileName = row.COLLECTION_ID;
        row.FullPath = Text(member, "full_path_collection");
        row.ORDER_ID = IntOrZero(Text(member, "order_id"));
        row.IS_ADMIN = SchoolIsAdmin(row.CodeSchool);
        FIndex.insert(row.COLLECTION_ID, int(FRows.size()));
        // A top-level row is filed under its school code and any other under its parent's
        // identifier, so one lookup serves both tree roots and collections.
        FChildren[row.Parent_ID == u"0" ? row.CodeSchool : row.Parent_ID].append(int(FRows.size()));
        FRows.append(row);
    }
    return true;
}

int TblCollections::Find(const QString& CollectionID) const
{
    return FIndex.value(CollectionID, -1);
}

QString TblCollections::SchoolName(const QString& Code) const
{
    return FSchoolsByCode.value(Code).Name;
}

bool TblCollections::SchoolIsAdmin(const QString& Code) const
{
    return FSchoolsByCode.value(Code).IsAdmin;
}

QStringList TblCollections::SchoolCodes() const
{
    QStringList codes = FSchoolsByCode.keys();
    std::stable_sort(codes.begin(), codes.end(), [this](const QString& a, const QString& b) {
        // Own sorts before every other code. Other schools sort by name ignoring case, and equal
        // names fall back to comparing codes so their order is fixed.
        if ((a == OwnCode()) != (b == OwnCode())) return a == OwnCode();
        const int byName = SchoolName(a).compare(SchoolName(b), Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a < b;
    });
    return codes;
}

QList<int> TblCollections::Children(const QString& Tag) const
{
    return FChildren.value(Tag);
}

QStringList TblCollections::SelectionPath(const QString& Tag) const
{
    QStringList path;
    if (Tag.size() < kIdLength && IsSchool(Tag)) {
        path.append(Tag);
    } else if (IsCollectionTag(Tag) && Find(Tag) >= 0) {
        const TCollectionRow& row = FRows.at(Find(Tag));
        path.append(Tag);
        QString parent = row.Parent_ID;
        // A chain of parents that runs in a circle ends at the table's size.
        for (int steps = 0; steps <= Count(); ++steps) {
            if (parent == u"0") {
                path.append(row.CodeSchool);
                break;
            }
            const int up = Find(parent);
            // A parent missing from the table ends the path without the school code.
            if (up < 0) break;
            path.append(parent);
            parent = FRows.at(up).Parent_ID;
        }
    }
    // An unknown tag, or a collection not in the table, gives ["Own"].
    if (path.isEmpty()) path.append(OwnCode());
    return path;
}

QStringList TblCollections::FolderPath(const QString& CollectionID, QString* SchoolCode) const
{
    int at = Find(CollectionID);
    if (at < 0) return {};
    // SchoolCode is set even when the path later comes back empty.
    if (SchoolCode) *SchoolCode = FRows.at(at).CodeSchool;
    QStringList path{CollectionID};
    // Example: C under P, with P at the top, gives [C, P, "0"]. A circular chain uses up the steps
    // and falls through to the empty result.
    for (int steps = 0; steps <= Count(); ++steps) {
        const QString parent = FRows.at(at).Parent_ID;
        path.append(parent);
        if (parent == u"0") return path;
        at = Find(parent);
        if (at < 0) break;
    }
    return {};
}
