#pragma once

#include <memory>
#include <QAbstractItemModel>
#include <QModelIndexList>
#include <QString>
#include <QStringList>
#include <vector>

class TblCollections;

// The collections tree as a model for tvCollections: one root per school (the teacher's own
// collections first), under each the school's collections nested by their parents, in table
// order, depth first. Each node carries its tag: the school code of a root, the identifier of
// a collection. Widget-free: the walks below say what to expand and select, the view does it.
class TCollectionsTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit TCollectionsTreeModel(QObject* parent = nullptr);
    ~TCollectionsTreeModel() override;

    // Rebuilds the tree; the root "Own" reads OwnText.
    void Build(const TblCollections& Table, const QString& OwnText);

    QString Tag(const QModelIndex& Index) const;
    // A root's text (the language of the root "Own" changes).
    void SetRootText(const QString& Tag, const QString& Text);
    QString Text(const QModelIndex& Index) const;
    // The last child of Parent (a root when Parent is invalid) with this tag.
    QModelIndex LastChildWithTag(const QModelIndex& Parent, const QString& Tag) const;
    // Every node, depth first (for tests and for collapsing).
    QModelIndexList AllNodes() const;

    struct TWalk
    {
        QModelIndex Reached;      // invalid: nothing to select
        QModelIndexList Expanded; // in the order they were expanded
    };
    // SelectCollection's walk of a selection path (TblCollections::SelectionPath): the start
    // is the last root named by the path's last entry, else the first root; then down through
    // the children named by the entries, while they are found.
    TWalk WalkSelection(QStringList Path) const;
    // A folder tile's walk (TblCollections::FolderPath): "0" stands for the school's root.
    // Reached is invalid when the path does not lead through the tree.
    TWalk WalkFolder(QStringList Path, const QString& SchoolCode) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct TNode;
    TNode* Node(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TNode* Node) const;

    std::unique_ptr<TNode> FRoot;
};
