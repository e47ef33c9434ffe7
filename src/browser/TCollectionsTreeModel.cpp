/*
 * Builds an in-memory tree of nodes from a TblCollections table and serves it to Qt views as a
 * QAbstractItemModel. Each index carries its TNode as the internal pointer, and the hidden root
 * FRoot stands for the invalid index. Build replaces the whole tree inside a model reset, so
 * indexes handed out before it must not be used afterwards. Each node keeps its row and a raw
 * pointer to its parent, so parent() and IndexOf need no search. The two walks turn a path of tags
 * into the indexes a view should expand and select, matching tags against the last child that
 * carries them.
 */
#include "TCollectionsTreeModel.h"

#include "TblCollections.h"

#include <utility>

// Each node owns its children through unique_ptr, while Parent is a non-owning back pointer. Row
// is the node's place in its parent's Children and stays right because children are only appended
// during Build.
struct TCollectionsTreeModel::TNode
{
    QString Text;
    QString Tag;
    TNode* Parent = nullptr;
    int Row = 0;
    std::vector<std::unique_ptr<TNode>> Children;

    // Row is taken before the push, so the first child gets 0. The returned pointer stays valid
    // when Children grows, because the unique_ptr keeps the node itself in place.
    TNode* Add(const QString& text, const QString& tag)
    {
        auto child = std::make_unique<TNode>();
        child->Text = text;
        child->Tag = tag;
        child->Parent = this;
        child->Row = int(Children.size());
        Children.push_back(std::move(child));
        return Children.back().get();
    }
};

TCollectionsTreeModel::TCollectionsTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FRoot(std::make_unique<TNode>())
{
}

TCollectionsTreeModel::~TCollectionsTreeModel() = default;

void TCollectionsTreeModel::Build(const TblCollections& Table, const QString& OwnText)
{
    beginResetModel();
    // Replacing FRoot frees every old node. This is why it happens between beginResetModel and
    // endResetModel.
    FRoot = std::make_unique<TNode>();
    for (const QString& code : Table.SchoolCodes()) {
        // The teacher's own root shows OwnText instead of a school name. Every root is tagged with
        // its code.
        TNode* school =
            FRoot->Add(code == TblCollections::OwnCode() ? OwnText : Table.SchoolName(code), code);
        // Depth first without recursion: a deep chain of collections cannot exhaust the
        // stack. Each row has one parent, so no row is reached twice.
        std::vector<std::pair<TNode*, QList<int>>> stack;
        stack.emplace_back(school, Table.Children(code));
        while (!stack.empty()) {
            // The binding is taken again on each pass, because the emplace_back below may move the
            // stack's elements.
            auto& [node, pending] = stack.back();
            if (pending.isEmpty()) {
                stack.pop_back();
                continue;
            }
            // Taking the first pending row keeps table order among siblings. A child's own
            // children are pushed before the next sibling is read, which fills the tree depth
            // first.
            const TCollectionRow& row = Table.Row(pending.takeFirst());
            // Only the school's own collections hang under its root.
            if (row.CodeSchool != code) continue;
            TNode* child = node->Add(row.NameCollection, row.COLLECTION_ID);
            stack.emplace_back(child, Table.Children(row.COLLECTION_ID));
        }
    }
    endResetModel();
}

TCollectionsTreeModel::TNode* TCollectionsTreeModel::Node(const QModelIndex& Index) const
{
    // The invalid index maps to FRoot, so index() and rowCount() at the top level read the school
    // roots.
    return Index.isValid() ? static_cast<TNode*>(Index.internalPointer()) : FRoot.get();
}

QModelIndex TCollectionsTreeModel::IndexOf(const TNode* Node) const
{
    // FRoot has no index of its own, so a school root's parent comes back invalid, as Qt expects
    // for top-level items.
    if (!Node || Node == FRoot.get()) return {};
    return createIndex(Node->Row, 0, const_cast<TNode*>(Node));
}

QString TCollectionsTreeModel::Tag(const QModelIndex& Index) const
{
    return Index.isValid() ? Node(Index)->Tag : QString();
}

void TCollectionsTreeModel::SetRootText(const QString& Tag, const QString& Text)
{
    for (const auto& root : FRoot->Children) {
        // Every root with this tag is updated. A root whose text is already Text emits no
        // dataChanged.
        if (root->Tag != Tag || root->Text == Text) continue;
        root->Text = Text;
        const QModelIndex at = IndexOf(root.get());
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
}

QString TCollectionsTreeModel::Text(const QModelIndex& Index) const
{
    return Index.isValid() ? Node(Index)->Text : QString();
}

QModelIndex TCollectionsTreeModel::LastChildWithTag(const QModelIndex& Parent,
                                                    const QString& Tag) const
{
    const TNode* node = Node(Parent);
    // Searching in reverse makes the last matching sibling win when tags repeat.
    for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
        if ((*it)->Tag == Tag) return IndexOf(it->get());
    return {};
}

QModelIndexList TCollectionsTreeModel::AllNodes() const
{
    QModelIndexList all;
    // Children are pushed in reverse so they pop in order, giving a preorder without FRoot. For
    // example, root A with child A1, then root B, yields A, A1, B.
    std::vector<const TNode*> stack{FRoot.get()};
    while (!stack.empty()) {
        const TNode* node = stack.back();
        stack.pop_back();
        if (node != FRoot.get()) all.append(IndexOf(node));
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            stack.push_back(it->get());
    }
    return all;
}

TCollectionsTreeModel::TWalk TCollectionsTreeModel::WalkSelection(QStringList Path) const
{
    TWalk walk;
    // An empty tree or an empty path gives an invalid Reached and nothing expanded.
    if (FRoot->Children.empty() || Path.isEmpty()) return walk;
    QModelIndex current;
    // Only a tag shorter than an identifier is looked up among the roots. A collection identifier,
    // or a code with no root, falls back to the first root.
    if (Path.last().size() < TblCollections::kIdLength) current = LastChildWithTag({}, Path.last());
    if (!current.isValid()) current = index(0, 0);
    // The start entry is consumed even when the fallback root was used.
    Path.removeLast();
    walk.Expanded.append(current);
    // The walk goes from the path's end toward its start, stopping at the first entry not found
    // under current. Example: [C, P, Own] expands the Own root, then P, then C, and Reached is C.
    while (!Path.isEmpty() && Path.last().size() >= 3) {
        const QModelIndex child = LastChildWithTag(current, Path.last());
        if (!child.isValid()) break;
        Path.removeLast();
        walk.Expanded.append(child);
        current = child;
    }
    walk.Reached = current;
    return walk;
}

TCollectionsTreeModel::TWalk TCollectionsTreeModel::WalkFolder(QStringList Path,
                                                               const QString& SchoolCode) const
{
    TWalk walk;
    QModelIndex current;
    bool onTree = false;
    // Entries are taken from the end. "0" starts again at the school's root, and any other entry
    // must be a child of the current node. An entry seen before any "0" leaves onTree false and
    // ends the walk. Example: [C, P, "0"] gives the root, P, then C.
    while (!Path.isEmpty()) {
        const QString entry = Path.takeLast();
        if (entry == u"0") {
            current = LastChildWithTag({}, SchoolCode);
            onTree = current.isValid();
        } else if (onTree) {
            current = LastChildWithTag(current, entry);
            onTree = current.isValid();
        }
        // Returning an empty walk also drops the nodes already expanded, so a partial path expands
        // nothing.
        if (!onTree) return {};
        walk.Expanded.append(current);
    }
    walk.Reached = current;
    return walk;
}

QModelIndex TCollectionsTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TNode* node = Node(parent);
    // Only column 0 exists. A row outside the children gives an invalid index.
    if (column != 0 || row < 0 || row >= int(node->Children.size())) return {};
    return createIndex(row, 0, node->Children[size_t(row)].get());
}

QModelIndex TCollectionsTreeModel::parent(const QModelIndex& child) const
{
    // The Parent pointer of a school root is FRoot, which IndexOf turns into an invalid index.
    return child.isValid() ? IndexOf(Node(child)->Parent) : QModelIndex();
}

int TCollectionsTreeModel::rowCount(const QModelIndex& parent) const
{
    // Following Qt's convention, only column 0 can have children.
    if (parent.column() > 0) return 0;
    return int(Node(parent)->Children.size());
}

int TCollectionsTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant TCollectionsTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const TNode* node = Node(index);
    if (role == Qt::DisplayRole) return node->Text;
    if (role == TagRole) return node->Tag;
    return {};
}
