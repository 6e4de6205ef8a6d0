// Tree view, its nodes and their collection.
#include "ComCtrls.h"
#include "ComCtrlsShared.h"
#include "TypInfo.h"

#include <QEvent>
#include <QMetaProperty>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

// =======================================================================================
// Tree view

namespace {
// Item data role in column 0 that holds the address of the item's TTreeNode; NodeOf reads it back.
constexpr int kNodeRole = Qt::UserRole + 7;
}

class TTreeViewWidget : public QTreeWidget {
public:
    explicit TTreeViewWidget(TCustomTreeView* owner) : owner_(owner) {}
    // True while an in-place editor is open.
    bool Editing() const { return state() == EditingState; }

protected:
    // CanEdit is asked only when Qt would really open an editor for this trigger, not while one is
    // already open. A refusal returns false, so no editor appears.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        // A read-only tree refuses here too (CanEdit): the editor would open regardless.
        bool opens = index.isValid() && !Editing() && trigger != SelectedClicked &&
                     (trigger == AllEditTriggers || (trigger & editTriggers()));
        if (opens) {
            bool allow = false;
            owner_->Guard(
                [&] { allow = owner_->CanEdit(owner_->items_->NodeOf(itemFromIndex(index))); });
            if (!allow)
                return false;
        }
        return QTreeWidget::edit(index, trigger, event);
    }

private:
    TCustomTreeView* owner_;
};

// The edited text goes through OnEdited before it reaches the node.
class TTreeViewDelegate : public QStyledItemDelegate {
public:
    TTreeViewDelegate(TCustomTreeView* owner, QObject* parent)
        : QStyledItemDelegate(parent), owner_(owner) {}
    // The editor's text goes to Edited, which passes it through OnEdited and then sets the node's
    // text. The delegate never writes the model itself. An index that maps to no node leaves the
    // text as it was.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        auto* tree = owner_->TreeWidget();
        TTreeNode* node =
            owner_->items_->NodeOf(static_cast<TTreeViewWidget*>(tree)->itemFromIndex(index));
        // The editor's user property is read, with "text" as the fallback when it has none.
        QByteArray prop = editor->metaObject()->userProperty().name();
        QString text = editor->property(prop.isEmpty() ? "text" : prop.constData()).toString();
        if (node)
            owner_->Guard([&] { owner_->Edited(node, S(text)); });
    }

private:
    TCustomTreeView* owner_;
};

STEWARD_REGISTER_CLASS(TTreeNode, [](TPropertyBuilder<TTreeNode>& b) {
    b.Str("Text", &TTreeNode::Text, &TTreeNode::SetText);
    b.Int("ImageIndex", &TTreeNode::ImageIndex, &TTreeNode::SetImageIndex);
    b.Int("SelectedIndex", &TTreeNode::SelectedIndex, &TTreeNode::SetSelectedIndex);
    b.Bool("Expanded", &TTreeNode::Expanded, &TTreeNode::SetExpanded);
    b.Bool("Selected", &TTreeNode::Selected, &TTreeNode::SetSelected);
});

// The node's address is stored in the item so NodeOf can map items back to nodes. Every item is
// marked editable, and CanEdit decides each edit.
TTreeNode::TTreeNode(TTreeNodes* owner, QTreeWidgetItem* item) : owner_(owner), item_(item) {
    item_->setData(0, kNodeRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
    item_->setFlags(item_->flags() | Qt::ItemIsEditable);
}

TTreeNode::~TTreeNode() = default;

// Null when the node has no collection.
TCustomTreeView* TTreeNode::TreeView() const {
    return owner_ ? owner_->Owner() : nullptr;
}

// Nodes use column 0 only.
std::string TTreeNode::Text() const {
    return S(item_->text(0));
}

void TTreeNode::SetText(const std::string& s) {
    item_->setText(0, Q(s));
}

// The tree view updates the item's icon from its image list.
void TTreeNode::SetImageIndex(int v) {
    imageIndex_ = v;
    if (TCustomTreeView* tv = TreeView())
        tv->NodeImageChanged(this);
}

// Null for a top-level node, since its item has no parent.
TTreeNode* TTreeNode::Parent() const {
    return owner_->NodeOf(item_->parent());
}

// 0 for a top-level node, plus one for each ancestor.
int TTreeNode::Level() const {
    int n = 0;
    for (QTreeWidgetItem* p = item_->parent(); p; p = p->parent())
        ++n;
    return n;
}

int TTreeNode::Count() const {
    return item_->childCount();
}

TTreeNode* TTreeNode::Item(int index) const {
    // Throws EListError outside 0 to Count() - 1.
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return owner_->NodeOf(item_->child(index));
}

// Position among the item's siblings. It is -1 for an item with no parent that is not in a tree
// widget.
int TTreeNode::Index() const {
    if (QTreeWidgetItem* p = item_->parent())
        return p->indexOfChild(item_);
    QTreeWidget* tw = item_->treeWidget();
    return tw ? tw->indexOfTopLevelItem(item_) : -1;
}

// Pre-order position over all items, collapsed ones included, found by a full walk. With roots A
// (children A1, A2) and B, B is 3.
int TTreeNode::AbsoluteIndex() const {
    int n = 0;
    for (QTreeWidgetItemIterator it(owner_->Owner()->TreeWidget()); *it; ++it, ++n)
        if (*it == item_)
            return n;
    return -1;
}

TTreeNode* TTreeNode::GetFirstChild() const {
    return Count() ? Item(0) : nullptr;
}

TTreeNode* TTreeNode::GetLastChild() const {
    return Count() ? Item(Count() - 1) : nullptr;
}

// Siblings come from the parent's children, or from the top-level list for a root.
TTreeNode* TTreeNode::GetNextSibling() const {
    QTreeWidgetItem* p = item_->parent();
    int i = Index() + 1;
    if (p)
        return i < p->childCount() ? owner_->NodeOf(p->child(i)) : nullptr;
    QTreeWidget* tw = item_->treeWidget();
    return tw && i < tw->topLevelItemCount() ? owner_->NodeOf(tw->topLevelItem(i)) : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    QTreeWidgetItem* p = item_->parent();
    int i = Index() - 1;
    if (i < 0)
        return nullptr;
    if (p)
        return owner_->NodeOf(p->child(i));
    QTreeWidget* tw = item_->treeWidget();
    return tw ? owner_->NodeOf(tw->topLevelItem(i)) : nullptr;
}

// Next node in pre-order across levels: the first child, else the next sibling, else the next
// sibling of the nearest ancestor that has one. Null after the last node.
TTreeNode* TTreeNode::GetNext() const {
    QTreeWidgetItemIterator it(item_);
    ++it;
    return *it ? owner_->NodeOf(*it) : nullptr;
}

bool TTreeNode::Expanded() const {
    return item_->isExpanded();
}

void TTreeNode::SetExpanded(bool v) {
    // Goes through ExpandNode, so OnExpanding or OnCollapsing can refuse.
    TreeView()->ExpandNode(this, v);
}

void TTreeNode::Expand(bool recurse) {
    TreeView()->ExpandNode(this, true);
    // The recursion goes on into the children whatever the answer for this node was.
    if (recurse)
        for (int i = 0; i < Count(); ++i)
            Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    TreeView()->ExpandNode(this, false);
    if (recurse)
        for (int i = 0; i < Count(); ++i)
            Item(i)->Collapse(true);
}

bool TTreeNode::Selected() const {
    return item_->isSelected();
}

// True selects through the tree view and its events. False only clears the item's selection mark;
// the current item, which TCustomTreeView::Selected reports, stays as it is.
void TTreeNode::SetSelected(bool v) {
    if (v)
        TreeView()->SetSelected(this);
    else
        item_->setSelected(false);
}

// The node is focused when its item is the tree's current item.
bool TTreeNode::Focused() const {
    QTreeWidget* tw = item_->treeWidget();
    return tw && tw->currentItem() == item_;
}

void TTreeNode::Delete() {
    owner_->Delete(this);
}

void TTreeNode::DeleteChildren() {
    // Deleting from the last child keeps the remaining indices valid.
    while (Count() > 0)
        owner_->Delete(Item(Count() - 1));
}

void TTreeNode::MakeVisible() {
    if (QTreeWidget* tw = item_->treeWidget())
        tw->scrollToItem(item_);
}

// The editor request passes through TTreeViewWidget::edit and CanEdit. The result tells whether an
// editor actually opened.
bool TTreeNode::EditText() {
    QTreeWidget* tw = item_->treeWidget();
    if (!tw)
        return false;
    tw->editItem(item_, 0);
    return static_cast<TTreeViewWidget*>(tw)->Editing();
}

void TTreeNode::Assign(TPersistent* source) {
    // Copies the text, image index, selected index and data. Children, expansion and selection are
    // not copied.
    if (auto* n = dyn<TTreeNode>(source)) {
        SetText(n->Text());
        SetImageIndex(n->imageIndex_);
        selectedIndex_ = n->selectedIndex_;
        data_ = n->data_;
        return;
    }
    TPersistent::Assign(source);
}

STEWARD_REGISTER_CLASS(TTreeNodes, [](TPropertyBuilder<TTreeNodes>& b) {
    b.Int("Count", &TTreeNodes::Count, nullptr);
});

TTreeNodes::TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}

TTreeNodes::~TTreeNodes() = default;

// Counts every node of the collection, at all levels.
int TTreeNodes::Count() const {
    return int(nodes_.size());
}

// Index counts in pre-order over all items, as AbsoluteIndex does. Throws EListError once the walk
// runs out.
TTreeNode* TTreeNodes::Item(int index) const {
    int n = 0;
    for (QTreeWidgetItemIterator it(owner_->TreeWidget()); *it; ++it, ++n)
        if (n == index)
            return NodeOf(*it);
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    QTreeWidget* tw = owner_->TreeWidget();
    return tw->topLevelItemCount() ? NodeOf(tw->topLevelItem(0)) : nullptr;
}

// A null item, or an item with no stored node, gives null.
TTreeNode* TTreeNodes::NodeOf(const QTreeWidgetItem* item) const {
    if (!item)
        return nullptr;
    return reinterpret_cast<TTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
}

// The collection owns the new node through nodes_. Add modes append among the relative's siblings,
// or at the top level when the relative is null. Child modes go under the relative. naInsert takes
// the relative's index, so inserting before a node at index 2 moves that node to 3.
TTreeNode* TTreeNodes::Attach(TTreeNode* relative, const std::string& text, TNodeAttachMode mode) {
    QTreeWidget* tw = owner_->TreeWidget();
    auto* item = new QTreeWidgetItem(QStringList{Q(text)});
    auto node = std::make_unique<TTreeNode>(this, item);
    TTreeNode* p = node.get();
    nodes_.push_back(std::move(node));
    QTreeWidgetItem* parent = nullptr;
    int at = -1;
    switch (mode) {
    case naAdd:
    case naAddFirst:
        parent = relative ? relative->item_->parent() : nullptr;
        at = mode == naAddFirst ? 0 : -1;
        break;
    case naAddChild:
    case naAddChildFirst:
        parent = relative ? relative->item_ : nullptr;
        at = mode == naAddChildFirst ? 0 : -1;
        break;
    case naInsert:
        parent = relative ? relative->item_->parent() : nullptr;
        at = relative ? relative->Index() : -1;
        break;
    }
    // programmatic_ keeps CurrentChanged from treating a current-item change caused by the
    // insertion as the user's pick.
    owner_->programmatic_ = true;
    if (parent) {
        if (at < 0)
            parent->addChild(item);
        else
            parent->insertChild(at, item);
    } else {
        if (at < 0)
            tw->addTopLevelItem(item);
        else
            tw->insertTopLevelItem(at, item);
    }
    owner_->programmatic_ = false;
    return p;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text) {
    return Attach(sibling, text, naAdd);
}
TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const std::string& text) {
    return Attach(sibling, text, naAddFirst);
}
TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
    return Attach(parent, text, naAddChild);
}
TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const std::string& text) {
    return Attach(parent, text, naAddChildFirst);
}
// The data is set after the node is attached.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const std::string& text, void* data) {
    TTreeNode* n = Add(sibling, text);
    n->SetData(data);
    return n;
}
TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const std::string& text, void* data) {
    TTreeNode* n = AddChild(parent, text);
    n->SetData(data);
    return n;
}
TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const std::string& text) {
    return Attach(sibling, text, naInsert);
}

// Destroys only the node object; the Qt item is left alone.
void TTreeNodes::Forget(TTreeNode* node) {
    nodes_.erase(
        std::remove_if(nodes_.begin(), nodes_.end(),
                       [node](const std::unique_ptr<TTreeNode>& n) { return n.get() == node; }),
        nodes_.end());
}

void TTreeNodes::Delete(TTreeNode* node) {
    // A null node, or a node of another collection, is ignored.
    if (!node || node->owner_ != this)
        return;
    std::vector<TTreeNode*> doomed;
    // Collects the node and its whole subtree in pre-order while the items still exist.
    for (QTreeWidgetItemIterator it(node->item_); *it; ++it) {
        TTreeNode* n = NodeOf(*it);
        // The iterator walks on past the subtree; stop at the first node outside it.
        bool inside = false;
        for (QTreeWidgetItem* p = *it; p; p = p->parent())
            if (p == node->item_)
                inside = true;
        if (!inside)
            break;
        doomed.push_back(n);
    }
    // Walking the list backwards reports every child to OnDeletion before its parent.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        if (!owner_->Quiet() && owner_->OnDeletion)
            owner_->Guard([&] { owner_->OnDeletion(owner_, *it); });
    // The selection going with the node moves to a neighbour, as the user would expect to
    // see it: the sibling before, else the one after, else the parent.
    TTreeNode* selected = owner_->Selected();
    bool movesSelection = std::find(doomed.begin(), doomed.end(), selected) != doomed.end();
    TTreeNode* successor = nullptr;
    if (movesSelection) {
        // The successor is picked before deletion, while the neighbours still exist.
        successor = node->GetPrevSibling();
        if (!successor)
            successor = node->GetNextSibling();
        if (!successor)
            successor = node->Parent();
    }
    owner_->programmatic_ = true;
    // Deleting the item also deletes its child items. The node objects are then dropped.
    delete node->item_;
    owner_->programmatic_ = false;
    for (TTreeNode* n : doomed)
        Forget(n);
    if (movesSelection)
        owner_->SelectInstead(successor);
}

// OnDeletion is raised for every node in pre-order, parents before children. A tree that had a
// selection reports the empty selection through OnChange.
void TTreeNodes::Clear() {
    if (!owner_->Quiet() && owner_->OnDeletion)
        for (QTreeWidgetItemIterator it(owner_->TreeWidget()); *it; ++it)
            owner_->Guard([&] { owner_->OnDeletion(owner_, NodeOf(*it)); });
    bool hadSelection = owner_->Selected() != nullptr;
    owner_->programmatic_ = true;
    owner_->TreeWidget()->clear();
    owner_->programmatic_ = false;
    nodes_.clear();
    if (hadSelection)
        owner_->SelectInstead(nullptr);
}

void TTreeNodes::BeginUpdate() {
    // Calls nest: painting stops at the first BeginUpdate and resumes only at the matching last
    // EndUpdate. Extra EndUpdate calls are ignored.
    if (updateCount_++ == 0)
        owner_->TreeWidget()->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0)
        owner_->TreeWidget()->setUpdatesEnabled(true);
}

void TTreeNodes::Assign(TPersistent* source) {
    if (auto* other = dyn<TTreeNodes>(source)) {
        BeginUpdate();
        Clear();
        // Each copy keeps the source's shape. AddChild with a null parent appends at the top
        // level, and each node copies its fields through TTreeNode::Assign.
        std::function<void(TTreeNode*, TTreeNode*)> copy = [&](TTreeNode* from, TTreeNode* under) {
            TTreeNode* n = AddChild(under, from->Text());
            n->Assign(from);
            for (int i = 0; i < from->Count(); ++i)
                copy(from->Item(i), n);
        };
        QTreeWidget* tw = other->owner_->TreeWidget();
        for (int i = 0; i < tw->topLevelItemCount(); ++i)
            copy(other->NodeOf(tw->topLevelItem(i)), nullptr);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

STEWARD_REGISTER_CLASS(TCustomTreeView, [](TPropertyBuilder<TCustomTreeView>& b) {
    b.Object("Items", &TCustomTreeView::Items, &TCustomTreeView::SetItems);
    b.Object("Images", &TCustomTreeView::Images, &TCustomTreeView::SetImages);
    b.Bool("ReadOnly", &TCustomTreeView::ReadOnly, &TCustomTreeView::SetReadOnly);
    b.Bool("ShowLines", &TCustomTreeView::ShowLines, &TCustomTreeView::SetShowLines);
    b.Bool("ShowRoot", &TCustomTreeView::ShowRoot, &TCustomTreeView::SetShowRoot);
    b.Bool("ShowButtons", &TCustomTreeView::ShowButtons, &TCustomTreeView::SetShowButtons);
    b.Bool("HideSelection", &TCustomTreeView::HideSelection, &TCustomTreeView::SetHideSelection);
    b.Bool("RowSelect", &TCustomTreeView::RowSelect, &TCustomTreeView::SetRowSelect);
    b.Bool("AutoExpand", &TCustomTreeView::AutoExpand, &TCustomTreeView::SetAutoExpand);
    b.Event("OnChange", "TTVChangedEvent", &TCustomTreeView::OnChange);
    b.Event("OnChanging", "TTVChangingEvent", &TCustomTreeView::OnChanging);
    b.Event("OnEditing", "TTVEditingEvent", &TCustomTreeView::OnEditing);
    b.Event("OnEdited", "TTVEditedEvent", &TCustomTreeView::OnEdited);
    b.Event("OnExpanding", "TTVExpandingEvent", &TCustomTreeView::OnExpanding);
    b.Event("OnCollapsing", "TTVCollapsingEvent", &TCustomTreeView::OnCollapsing);
    b.Event("OnExpanded", "TTVExpandedEvent", &TCustomTreeView::OnExpanded);
    b.Event("OnCollapsed", "TTVExpandedEvent", &TCustomTreeView::OnCollapsed);
    b.Event("OnDeletion", "TTVExpandedEvent", &TCustomTreeView::OnDeletion);
});
// TTreeView publishes nothing beyond TCustomTreeView.
STEWARD_REGISTER_CLASS(TTreeView, [](auto&) {});

TCustomTreeView::TCustomTreeView(TComponent* owner)
    : TWinControl(owner, new TTreeViewWidget(this)) {
    items_ = std::make_unique<TTreeNodes>(this);
    QTreeWidget* tw = TreeWidget();
    tw->setHeaderHidden(true);
    tw->setColumnCount(1);
    tw->setItemDelegate(new TTreeViewDelegate(this, tw));
    // An editor opens on a click on the already current item or on the platform's edit key, and
    // TTreeViewWidget::edit asks CanEdit first.
    tw->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    WatchWidget(tw->viewport());
    QObject::connect(
        tw, &QTreeWidget::currentItemChanged, tw,
        [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { CurrentChanged(now, before); });
    QObject::connect(tw, &QTreeWidget::itemExpanded, tw,
                     [this](QTreeWidgetItem* i) { ItemExpanded(i, true); });
    QObject::connect(tw, &QTreeWidget::itemCollapsed, tw,
                     [this](QTreeWidgetItem* i) { ItemExpanded(i, false); });
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
    SetHideSelection(true);
}

TCustomTreeView::~TCustomTreeView() {
    Destroying();
    if (images_)
        images_->RemoveFreeNotification(this);
    // programmatic_ silences CurrentChanged during the clear. The items go first, while items_
    // still exists, and then the node objects.
    programmatic_ = true;
    TreeWidget()->clear();
    items_.reset();
}

QTreeWidget* TCustomTreeView::TreeWidget() const {
    return static_cast<QTreeWidget*>(Widget());
}

int TCustomTreeView::ColorRole() const {
    return QPalette::Base;
}

// The selection is the Qt current item, not Qt's set of selected items.
TTreeNode* TCustomTreeView::Selected() const {
    return items_->NodeOf(TreeWidget()->currentItem());
}

// Code selects as the user does: OnChanging may refuse, then OnChange.
void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == Selected())
        return;
    // Choosing the current node again does nothing. Otherwise the Qt signal reaches
    // CurrentChanged, which asks OnChanging.
    TreeWidget()->setCurrentItem(node ? node->TreeItem() : nullptr);
}

void TCustomTreeView::CurrentChanged(QTreeWidgetItem* now, QTreeWidgetItem* before) {
    // Programmatic changes and a Quiet control raise neither event.
    if (programmatic_ || Quiet())
        return;
    // A handler that raises (Abort included) refuses.
    bool allow = false;
    Guard([&] {
        bool ok = true;
        if (OnChanging)
            OnChanging(this, items_->NodeOf(now), ok);
        allow = ok;
    });
    if (!allow) {
        // A refusal puts the previous current item back without raising events again.
        programmatic_ = true;
        TreeWidget()->setCurrentItem(before);
        programmatic_ = false;
        return;
    }
    if (OnChange)
        Guard([&] { OnChange(this, items_->NodeOf(now)); });
}

// Moves the selection without asking OnChanging, but still raises OnChange unless Quiet. Deletion,
// Clear and collapsing use it.
void TCustomTreeView::SelectInstead(TTreeNode* node) {
    programmatic_ = true;
    TreeWidget()->setCurrentItem(node ? node->TreeItem() : nullptr);
    programmatic_ = false;
    if (!Quiet() && OnChange)
        Guard([&] { OnChange(this, node); });
}

bool TCustomTreeView::CanExpand(TTreeNode* node, bool expand) {
    // Expansion is allowed unless OnExpanding or OnCollapsing, chosen by direction, says
    // otherwise.
    bool allow = true;
    TTVExpandingEvent& ask = expand ? OnExpanding : OnCollapsing;
    if (!Quiet() && ask)
        ask(this, node, allow);
    return allow;
}

void TCustomTreeView::ExpandNode(TTreeNode* node, bool expand) {
    // A node without children has nothing to show or hide.
    if (node->Expanded() == expand || (expand && node->Count() == 0))
        return;
    if (!CanExpand(node, expand))
        return;
    // asked_ tells ItemExpanded that the handlers have already agreed. Saving and restoring it
    // keeps nested calls correct.
    bool wasAsked = asked_;
    asked_ = true;
    node->TreeItem()->setExpanded(expand);
    asked_ = wasAsked;
}

// Qt expands and collapses on the user's clicks and keys before anyone can ask; a refusal
// undoes it at once, before anything is painted.
void TCustomTreeView::ItemExpanded(QTreeWidgetItem* item, bool expanded) {
    // undoing_ ignores the signal caused by the undo itself.
    if (undoing_ || Quiet())
        return;
    TTreeNode* node = items_->NodeOf(item);
    if (!asked_) {
        bool allow = false;
        Guard([&] { allow = CanExpand(node, expanded); });
        if (!allow) {
            undoing_ = true;
            item->setExpanded(!expanded);
            undoing_ = false;
            return;
        }
    }
    // A selection inside a collapsed node would be hidden: it moves up to the node.
    QTreeWidgetItem* current = TreeWidget()->currentItem();
    if (!expanded && current)
        for (QTreeWidgetItem* p = current->parent(); p; p = p->parent())
            if (p == item) {
                SelectInstead(node);
                break;
            }
    // OnExpanded or OnCollapsed follows only a change that was allowed.
    TTVChangedEvent& done = expanded ? OnExpanded : OnCollapsed;
    if (done)
        Guard([&] { done(this, node); });
}

void TCustomTreeView::SetImages(TImageList* v) {
    if (v == images_)
        return;
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = v;
    if (v)
        v->FreeNotification(this);
    ApplyImages();
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        if (!IsDestroying())
            ApplyImages();
    }
}

// The icon size follows the image list, and every node's icon is refreshed, collapsed ones
// included.
void TCustomTreeView::ApplyImages() {
    if (images_)
        TreeWidget()->setIconSize(QSize(images_->Width(), images_->Height()));
    for (QTreeWidgetItemIterator it(TreeWidget()); *it; ++it)
        NodeImageChanged(items_->NodeOf(*it));
}

void TCustomTreeView::NodeImageChanged(TTreeNode* node) {
    if (node)
        node->TreeItem()->setIcon(0, ImageIcon(images_, node->ImageIndex()));
}

void TCustomTreeView::SetReadOnly(bool v) {
    // CanEdit reads this first.
    readOnly_ = v;
}

void TCustomTreeView::SetShowLines(bool v) {
    showLines_ = v;
}

void TCustomTreeView::SetShowRoot(bool v) {
    showRoot_ = v;
    // The root's expand decorations need both ShowRoot and ShowButtons.
    TreeWidget()->setRootIsDecorated(v && showButtons_);
}

void TCustomTreeView::SetShowButtons(bool v) {
    showButtons_ = v;
    TreeWidget()->setRootIsDecorated(v && showRoot_);
}

void TCustomTreeView::SetHideSelection(bool v) {
    hideSelection_ = v;
    // When the tree lacks focus, HideSelection paints the selection in the background and text
    // colours, so it disappears. Otherwise it is shown in clBtnFace with clWindowText.
    QPalette pal = TreeWidget()->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 v ? pal.color(QPalette::Inactive, QPalette::Base) : ColorToQColor(clBtnFace));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 v ? pal.color(QPalette::Inactive, QPalette::Text) : ColorToQColor(clWindowText));
    TreeWidget()->setPalette(pal);
}

void TCustomTreeView::FullExpand() {
    // Each top-level node expands with its whole subtree.
    for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextSibling())
        n->Expand(true);
}

void TCustomTreeView::FullCollapse() {
    for (TTreeNode* n = items_->GetFirstNode(); n; n = n->GetNextSibling())
        n->Collapse(true);
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) const {
    // x and y are in the control's coordinates and are mapped into the viewport, where the items
    // are.
    QPoint p = TreeWidget()->viewport()->mapFrom(Widget(), QPoint(x, y));
    return items_->NodeOf(TreeWidget()->itemAt(p));
}

bool TCustomTreeView::IsEditing() const {
    return static_cast<TTreeViewWidget*>(TreeWidget())->Editing();
}

bool TCustomTreeView::CanEdit(TTreeNode* node) {
    // ReadOnly refuses without asking OnEditing.
    bool allow = !readOnly_;
    if (allow && !Quiet() && OnEditing)
        OnEditing(this, node, allow);
    return allow;
}

void TCustomTreeView::Edited(TTreeNode* node, const std::string& text) {
    std::string s = text;
    // OnEdited may change or replace the text through its reference before the node takes it.
    if (!Quiet() && OnEdited)
        OnEdited(this, node, s);
    node->SetText(s);
}
