#pragma once

#include <QJsonObject>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>

// One collection of the server's list, as the browser keeps it.
struct TCollectionRow
{
    int ID_LINE = 0;       // running row number, from 1
    QString COLLECTION_ID; // 13 decimal digits
    QString Parent_ID;     // the parent collection, "0" at the top of its school
    QString NameCollection;
    QString CodeSchool;
    QString NameSchool;    // from the school list
    bool IS_OWNER = false; // the teacher may add tasks
    int NumLevel = 0;
    QString FileName;      // the identifier again: the file is named after it
    QString FullPath;      // the path of names, as the server gives it
    int ORDER_ID = 0;      // sort number among its siblings
    bool IS_ADMIN = false; // the teacher administers its school (may create collections)
};

// The collections browser's model of the server's collections: one row per collection, in
// the order of the server's list, with the school list beside it. Tags are what the tree's
// nodes carry: a school code (shorter than 13 characters) for a root, a collection identifier
// (13 characters) for a collection. Widget-free.
class TblCollections
{
public:
    static constexpr int kIdLength = 13;
    static QString OwnCode() { return QStringLiteral("Own"); }

    // Rebuilds the table from the server's list (CollectionsOnServer, a JSON object whose
    // members named by a 13-digit identifier above 0 are collections) and the school list.
    // False when the list is not a JSON object; the table is empty then. A member that cannot
    // be read is left out (so is one whose identifier would not name a file).
    bool Fill(const QString& CollectionsOnServer, const QJsonObject& JSSchool);
    void Clear();

    int Count() const { return int(FRows.size()); }
    const QList<TCollectionRow>& Rows() const { return FRows; }
    const TCollectionRow& Row(int Index) const { return FRows.at(Index); }
    // The row of a collection identifier, -1 for none.
    int Find(const QString& CollectionID) const;

    static bool IsCollectionTag(const QString& Tag) { return Tag.size() == kIdLength; }
    // A member of the school list counts as a school when it has a school_name; its code is
    // its school_code, or else its name in the list.
    bool IsSchool(const QString& Code) const { return FSchoolsByCode.contains(Code); }
    QString SchoolName(const QString& Code) const;
    bool SchoolIsAdmin(const QString& Code) const;
    // The schools, the teacher's own collections first, then by name: the roots of the tree.
    QStringList SchoolCodes() const;

    // The rows under a node, in table order: for a school code the school's rows at its top
    // (Parent_ID "0"), for a collection identifier the rows whose parent it is.
    QList<int> Children(const QString& Tag) const;

    // SelectCollection's path: for a school code, that code; for a collection, its identifier,
    // its parents' identifiers up to the top and then its school code (a broken chain of
    // parents ends the path early); anything else gives the path of "Own".
    QStringList SelectionPath(const QString& Tag) const;
    // A folder tile's path, walked from its end: the collection, its parents, and "0" at the
    // top; empty when the chain of parents breaks before the top (nothing is selected then).
    QStringList FolderPath(const QString& CollectionID, QString* SchoolCode) const;

private:
    QList<TCollectionRow> FRows;
    // The schools by their code: a member's school_code when it has one (as the built-in list
    // of a program that has not synchronised yet), else its name.
    struct TSchool
    {
        QString Name;
        bool IsAdmin = false;
    };
    QHash<QString, TSchool> FSchoolsByCode;
    QHash<QString, int> FIndex;
    // Children by parent tag, in table order.
    QHash<QString, QList<int>> FChildren;
};
