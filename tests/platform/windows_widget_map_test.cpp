// Which control a widget belongs to, when widgets come and go behind the controls' backs.
#include "Forms.h"
#include "StdCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstddef>
#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace {

// A control that watches an inner widget of the test's making.
class TInnerControl : public TWinControl {
public:
    explicit TInnerControl(TComponent* owner) : TWinControl(owner) {}
    using TWinControl::WatchWidget;
};

// Qt destroys a watched inner widget without telling the control; a new widget at the very
// same address (placed there on purpose) belongs to whatever its own parents say.
TEST(WidgetMap, AWatchedWidgetDestroyedByQtIsForgotten) {
    TForm* form = Create<TForm>(nullptr);
    auto* watcher = new TInnerControl(form);
    watcher->SetParent(form);
    auto* edit = new TEdit(form);
    edit->SetParent(form);

    alignas(QWidget) std::byte storage[sizeof(QWidget)];
    QWidget* inner = new (storage) QWidget(watcher->Widget());
    watcher->WatchWidget(inner);
    EXPECT_EQ(TControl::FromWidget(inner), watcher);
    inner->~QWidget();

    QWidget* stranger = new (storage) QWidget(edit->Widget());
    ASSERT_EQ(static_cast<void*>(stranger), static_cast<void*>(inner));
    EXPECT_EQ(TControl::FromWidget(stranger), edit);
    EXPECT_EQ(TControl::WatchedAncestor(stranger), edit->Widget());
    EXPECT_EQ(watcher->WatchedWidgets(), std::vector<const QObject*>{watcher->Widget()});
    stranger->~QWidget();
    form->Free();
}

// A combo box drops its line edit when it stops being editable (Qt deletes it later) and
// makes a new one when it is editable again; only the live one is the combo box's.
TEST(WidgetMap, ComboBoxKeepsOnlyItsLiveLineEdit) {
    TForm* form = Create<TForm>(nullptr);
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(8, 8, 120, 21);
    combo->SetStyle(csDropDown);
    QComboBox* box = qobject_cast<QComboBox*>(combo->Widget());
    ASSERT_TRUE(box && box->lineEdit());
    EXPECT_EQ(combo->WatchedWidgets().size(), 2u);

    combo->SetStyle(csDropDownList);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(combo->WatchedWidgets(), std::vector<const QObject*>{box});

    combo->SetStyle(csDropDown);
    QLineEdit* line = box->lineEdit();
    ASSERT_TRUE(line);
    EXPECT_EQ(combo->WatchedWidgets(), (std::vector<const QObject*>{box, line}));
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    form->Show();
    combo->SetFocus();
    QTest::keyClicks(line, "ab");
    EXPECT_EQ(combo->Text(), "ab");
    EXPECT_EQ(changes, 2);
    form->Free();
}

} // namespace
