// The splitter as the user drags it, on each side it can be aligned to: the neighbour
// follows the mouse within MinSize and the room left to the client area, and OnMoved tells
// of each real change.
#include "ExtCtrls.h"
#include "Forms.h"
#include "TypInfo.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int kStartSize = 100;
constexpr int kMinSize = 30;
constexpr int kSplitterSize = 3;

struct Side {
    const char* name;
    TAlign align;
    bool horizontal;
    int grow; // +1 when dragging right or down widens the neighbour
};

class SplitterDrag : public ::testing::TestWithParam<Side> {
protected:
    void SetUp() override {
        const Side& s = GetParam();
        form = Create<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 340);
        form->Show();
        int w = form->ClientWidth(), h = form->ClientHeight();
        neighbour = new TPanel(form);
        neighbour->SetBounds(0, 0, kStartSize, kStartSize);
        // Placed at its edge first so that the alignment keeps it outside the splitter.
        if (s.align == alRight)
            neighbour->SetLeft(w - kStartSize);
        if (s.align == alBottom)
            neighbour->SetTop(h - kStartSize);
        neighbour->SetAlign(s.align);
        neighbour->SetParent(form);
        splitter = new TSplitter(form);
        if (s.horizontal)
            splitter->SetBounds(s.align == alLeft ? 150 : w - 150, 0, kSplitterSize, h);
        else
            splitter->SetBounds(0, s.align == alTop ? 150 : h - 150, w, kSplitterSize);
        splitter->SetAlign(s.align);
        splitter->SetParent(form);
        client = new TPanel(form);
        client->SetAlign(alClient);
        client->SetParent(form);
        splitter->OnMoved = [this](TObject*) { ++moved; };
        QApplication::processEvents();
    }
    void TearDown() override { form->Free(); }

    int Size() const { return GetParam().horizontal ? neighbour->Width() : neighbour->Height(); }
    int Room() const { return GetParam().horizontal ? form->ClientWidth() : form->ClientHeight(); }
    // A point `along` pixels from where the mouse took the splitter, in the direction that
    // widens the neighbour.
    TPoint Along(int along) const {
        int d = along * GetParam().grow;
        return GetParam().horizontal ? TPoint{grab.X + d, grab.Y} : TPoint{grab.X, grab.Y + d};
    }
    void Mouse(QEvent::Type type, TPoint screen, Qt::MouseButtons buttons) {
        QWidget* w = splitter->Widget();
        QPointF global(screen.X, screen.Y);
        QMouseEvent e(type, w->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void Press() {
        grab = splitter->ClientToScreen({1, 1});
        Mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    }
    void DragTo(int along) { Mouse(QEvent::MouseMove, Along(along), Qt::LeftButton); }

    TForm* form = nullptr;
    TPanel *neighbour = nullptr, *client = nullptr;
    TSplitter* splitter = nullptr;
    TPoint grab{0, 0};
    int moved = 0;
};

TEST_P(SplitterDrag, TheNeighbourFollowsTheMouseWithinItsLimits) {
    ASSERT_EQ(splitter->FindControl(), neighbour);
    EXPECT_EQ(splitter->MinSize(), kMinSize);
    Press();
    DragTo(40);
    EXPECT_EQ(Size(), kStartSize + 40);
    EXPECT_EQ(moved, 1);

    // Far past the minimum, then back a little: the mouse is still well beyond the splitter,
    // which stays where the minimum put it.
    DragTo(-200);
    EXPECT_EQ(Size(), kMinSize);
    EXPECT_EQ(moved, 2);
    DragTo(-190);
    EXPECT_EQ(Size(), kMinSize);
    EXPECT_EQ(moved, 2); // nothing moved, nothing said
    DragTo(kMinSize - kStartSize + 5);
    EXPECT_EQ(Size(), kMinSize + 5);

    // Far into the client area: the client keeps MinSize and the splitter stays in sight.
    DragTo(1000);
    EXPECT_EQ(Size(), Room() - kSplitterSize - kMinSize);
    int clientSize = GetParam().horizontal ? client->Width() : client->Height();
    EXPECT_EQ(clientSize, kMinSize);

    // Released, the splitter no longer follows.
    Mouse(QEvent::MouseButtonRelease, Along(1000), Qt::NoButton);
    int after = Size();
    Mouse(QEvent::MouseMove, Along(0), Qt::NoButton);
    EXPECT_EQ(Size(), after);
}

TEST_P(SplitterDrag, MinSizeByNameAndMovesFromCode) {
    SetPropText(splitter, "MinSize", "60");
    splitter->MoveBy(-80 * GetParam().grow);
    EXPECT_EQ(Size(), 60);
    splitter->MoveBy(25 * GetParam().grow);
    EXPECT_EQ(Size(), 85);
    EXPECT_EQ(moved, 2);
    splitter->MoveBy(-1000 * GetParam().grow);
    splitter->MoveBy(-5 * GetParam().grow);
    EXPECT_EQ(Size(), 60);
    EXPECT_EQ(moved, 3);
}

INSTANTIATE_TEST_SUITE_P(Sides, SplitterDrag,
                         ::testing::Values(Side{"left", alLeft, true, 1},
                                           Side{"right", alRight, true, -1},
                                           Side{"top", alTop, false, 1},
                                           Side{"bottom", alBottom, false, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
