// Tree view: nodes in a tree, selection, expanding and in-place editing.
// Included through ComCtrls.h.
#pragma once

#include "Controls.h"

#include <memory>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class TTreeNodes;
class TCustomTreeView;
class TTreeView;
enum TNodeAttachMode { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert };

class TTreeNode : public TPersistent {
    STEWARD_CLASS(TTreeNode, TPersistent)
    TTreeNode(TTreeNodes* owner, QTreeWidgetItem* item);
    ~TTreeNode() override;

    TTreeNodes* Owner() const { return owner_; }
    TCustomTreeView* TreeView() const;
    std::string Text() const;
    void SetText(const std::string& s);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int v) { selectedIndex_ = v; }
    void* Data() const { return data_; }
    void SetData(void* p) { data_ = p; }
    TTreeNode* Parent() const;
    int Level() const;
    int Count() const;
    bool HasChildren() const { return Count() > 0; }
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    // Position among its siblings.
    int Index() const;
    // Position in the whole tree, counting every node above it.
    int AbsoluteIndex() const;
    TTreeNode* GetFirstChild() const;
    TTreeNode* GetLastChild() const;
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node in tree order (children first), or null.
    TTreeNode* GetNext() const;
    bool Expanded() const;
    void SetExpanded(bool v);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void SetSelected(bool v);
    bool Focused() const;
    void Delete();
    void DeleteChildren();
    void MakeVisible();
    bool EditText();
    void Assign(TPersistent* source) override;

    QTreeWidgetItem* TreeItem() const { return item_; }

private:
    friend class TTreeNodes;
    TTreeNodes* owner_;
    QTreeWidgetItem* item_;
    int imageIndex_ = -1, selectedIndex_ = -1;
    void* data_ = nullptr;
};

class TTreeNodes : public TPersistent {
    STEWARD_CLASS(TTreeNodes, TPersistent)
    explicit TTreeNodes(TCustomTreeView* owner);
    ~TTreeNodes() override;

    TCustomTreeView* Owner() const { return owner_; }
    // Every node of the tree.
    int Count() const;
    // The node at an absolute position (tree order).
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstNode() const;
    // A node after the last sibling of sibling (null: a new root node).
    TTreeNode* Add(TTreeNode* sibling, const std::string& text);
    TTreeNode* AddFirst(TTreeNode* sibling, const std::string& text);
    // A node after parent's last child (null: a new root node).
    TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
    TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& text);
    TTreeNode* AddObject(TTreeNode* sibling, const std::string& text, void* data);
    TTreeNode* AddChildObject(TTreeNode* parent, const std::string& text, void* data);
    // A node just before sibling.
    TTreeNode* Insert(TTreeNode* sibling, const std::string& text);
    void Delete(TTreeNode* node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    void Assign(TPersistent* source) override;

    // The node of a Qt item (null for items of other trees).
    TTreeNode* NodeOf(const QTreeWidgetItem* item) const;

private:
    friend class TTreeNode;
    TTreeNode* Attach(TTreeNode* relative, const std::string& text, TNodeAttachMode mode);
    void Forget(TTreeNode* node);
    TCustomTreeView* owner_;
    std::vector<std::unique_ptr<TTreeNode>> nodes_;
    int updateCount_ = 0;
};

using TTVChangedEvent = TEvent<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVEditingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = TEvent<void(TObject* Sender, TTreeNode* Node, std::string& S)>;
using TTVExpandingEvent = TEvent<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;

class TCustomTreeView : public TWinControl {
    STEWARD_CLASS(TCustomTreeView, TWinControl)
    explicit TCustomTreeView(TComponent* owner);
    ~TCustomTreeView() override;

    TTreeNodes* Items() const { return items_.get(); }
    void SetItems(TTreeNodes* n) { items_->Assign(n); }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* v);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool v);
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool v);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool v);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool v);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool v) { rowSelect_ = v; }
    bool AutoExpand() const { return autoExpand_; }
    void SetAutoExpand(bool v) { autoExpand_ = v; }
    void FullExpand();
    void FullCollapse();
    TTreeNode* GetNodeAt(int x, int y) const;
    bool IsEditing() const;

    TTVChangedEvent OnChange;
    TTVChangingEvent OnChanging;
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;
    TTVExpandingEvent OnExpanding;
    TTVExpandingEvent OnCollapsing;
    TTVChangedEvent OnExpanded;
    TTVChangedEvent OnCollapsed;
    TTVChangedEvent OnDeletion;

    QTreeWidget* TreeWidget() const;

protected:
    int ColorRole() const override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTreeNodes;
    friend class TTreeNode;
    friend class TTreeViewWidget;
    friend class TTreeViewDelegate;
    bool CanEdit(TTreeNode* node);
    // The user's or code's new current node: OnChanging may refuse it, then OnChange.
    void CurrentChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);
    // Moves the selection without asking (the old one went away or out of sight).
    void SelectInstead(TTreeNode* node);
    // OnExpanding or OnCollapsing.
    bool CanExpand(TTreeNode* node, bool expand);
    // Expands or collapses from code, asking first.
    void ExpandNode(TTreeNode* node, bool expand);
    void ItemExpanded(QTreeWidgetItem* item, bool expanded);
    void Edited(TTreeNode* node, const std::string& text);
    void ApplyImages();
    void NodeImageChanged(TTreeNode* node);
    std::unique_ptr<TTreeNodes> items_;
    TImageList* images_ = nullptr;
    bool readOnly_ = false, showLines_ = true, showRoot_ = true, showButtons_ = true;
    bool hideSelection_ = true, rowSelect_ = false, autoExpand_ = false;
    bool programmatic_ = false;
    bool asked_ = false;   // the expansion under way was asked for already
    bool undoing_ = false; // a refused expansion is being undone
};

class TTreeView : public TCustomTreeView {
    STEWARD_CLASS(TTreeView, TCustomTreeView)
    explicit TTreeView(TComponent* owner) : TCustomTreeView(owner) {}
};
