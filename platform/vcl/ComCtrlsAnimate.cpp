// The system animations, drawn by the control.
#include "ComCtrls.h"
#include "ComCtrlsShared.h"
#include "TypInfo.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

// =======================================================================================
// Animation

class TAnimateWidget : public QWidget {
public:
    explicit TAnimateWidget(TAnimate* owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!owner_->transparent_)
            p.fillRect(rect(), palette().window());
        owner_->DrawFrame(p, rect());
    }

private:
    TAnimate* owner_;
};

namespace {
constexpr int kAnimFrameSize = 48;
int FramesOf(TCommonAVI avi) {
    return avi == aviNone                                                         ? 0
           : avi == aviFindFile || avi == aviFindFolder || avi == aviFindComputer ? 8
                                                                                  : 12;
}
} // namespace

STEWARD_REGISTER_CLASS(TAnimate, [](TPropertyBuilder<TAnimate>& b) {
    static const TTypeInfo& avi = b.Own(MakeEnumType(
        "TCommonAVI", {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles",
                       "aviCopyFile", "aviRecycleFile", "aviEmptyRecycle", "aviDeleteFile"}));
    b.Ord("CommonAVI", avi, &TAnimate::CommonAVI, &TAnimate::SetCommonAVI);
    b.Bool("Active", &TAnimate::Active, &TAnimate::SetActive);
    b.Int("StartFrame", &TAnimate::StartFrame, &TAnimate::SetStartFrame);
    b.Int("StopFrame", &TAnimate::StopFrame, &TAnimate::SetStopFrame);
    b.Int("Repetitions", &TAnimate::Repetitions, &TAnimate::SetRepetitions);
    b.Bool("Center", &TAnimate::Center, &TAnimate::SetCenter);
    b.Bool("Transparent", &TAnimate::Transparent, &TAnimate::SetTransparent);
    b.Int("FrameCount", &TAnimate::FrameCount, nullptr);
    b.Event("OnOpen", "TNotifyEvent", &TAnimate::OnOpen);
    b.Event("OnClose", "TNotifyEvent", &TAnimate::OnClose);
    b.Event("OnStart", "TNotifyEvent", &TAnimate::OnStart);
    b.Event("OnStop", "TNotifyEvent", &TAnimate::OnStop);
});

TAnimate::TAnimate(TComponent* owner) : TWinControl(owner, new TAnimateWidget(this)) {
    timer_ = new QTimer(Widget());
    timer_->setInterval(100);
    QObject::connect(timer_, &QTimer::timeout, Widget(), [this] { Guard([&] { NextFrame(); }); });
    SetBounds(0, 0, 100, 80);
}

TAnimate::~TAnimate() {
    Destroying();
    if (timer_)
        timer_->stop();
}

// Changing the animation stops it if it is running and rewinds to frame 1. The stop frame becomes
// the new frame count, and the start frame is capped to it (at least 1). For example, switching
// from a 12-frame copy with start 10 to aviFindFile gives stop 8 and start 8. Switching to aviNone
// gives stop 0 and start 1.
void TAnimate::SetCommonAVI(TCommonAVI v) {
    if (v == commonAVI_)
        return;
    bool was = Active();
    if (was)
        Stop();
    commonAVI_ = v;
    frame_ = 1;
    stopFrame_ = FrameCount();
    startFrame_ = std::min(startFrame_, std::max(1, stopFrame_));
    if (!Quiet() && v != aviNone && OnOpen)
        Guard([&] { OnOpen(this); });
    Widget()->update();
    // Stop() cleared activeWanted_, so this restarts the new animation from the recomputed range;
    // aviNone is left stopped.
    if (was && v != aviNone)
        SetActive(true);
}

int TAnimate::FrameCount() const {
    return FramesOf(commonAVI_);
}

int TAnimate::FrameWidth() const {
    return commonAVI_ == aviNone ? 0 : kAnimFrameSize;
}

int TAnimate::FrameHeight() const {
    return FrameWidth();
}

// During loading the timer has not started yet, so the recorded wish counts as active until Loaded
// runs.
bool TAnimate::Active() const {
    return timer_->isActive() || (IsLoading() && activeWanted_);
}

// The wish is recorded before the loading check, so Loaded can replay it. A stop frame of 0 means
// play to the last frame.
void TAnimate::SetActive(bool v) {
    activeWanted_ = v;
    if (IsLoading())
        return;
    if (v)
        Play(startFrame_, stopFrame_ > 0 ? stopFrame_ : FrameCount(), repetitions_);
    else if (timer_->isActive())
        Stop();
}

// Only the lower bound is enforced here; Play caps the start frame to the frame count.
void TAnimate::SetStartFrame(int v) {
    startFrame_ = std::max(1, v);
}

void TAnimate::SetStopFrame(int v) {
    stopFrame_ = std::max(0, v);
}

void TAnimate::SetCenter(bool v) {
    center_ = v;
    Widget()->update();
}

void TAnimate::SetTransparent(bool v) {
    transparent_ = v;
    Widget()->update();
}

// Starts the animation after streaming if Active was set while loading.
void TAnimate::Loaded() {
    TWinControl::Loaded();
    if (activeWanted_)
        SetActive(true);
}

// Both ends are clamped into the frame range. For example, Play(0, 20, 2) on aviFindFile becomes
// frames 1 to 8, played twice.
void TAnimate::Play(int fromFrame, int toFrame, int count) {
    if (commonAVI_ == aviNone || FrameCount() == 0)
        return;
    startFrame_ = std::clamp(fromFrame, 1, FrameCount());
    stopFrame_ = std::clamp(toFrame, startFrame_, FrameCount());
    repetitions_ = std::max(0, count);
    played_ = 0;
    frame_ = startFrame_;
    Widget()->update();
    // OnStart fires only when the timer was idle, so replaying a running animation is silent.
    bool starting = !timer_->isActive();
    timer_->start();
    if (starting && !Quiet() && OnStart)
        OnStart(this);
}

// Clearing activeWanted_ keeps a later Loaded from restarting it. OnStop fires only if the timer
// was running.
void TAnimate::Stop() {
    bool was = timer_->isActive();
    timer_->stop();
    activeWanted_ = false;
    if (was && !Quiet() && OnStop)
        OnStop(this);
}

void TAnimate::Reset() {
    Stop();
    frame_ = 1;
    Widget()->update();
}

void TAnimate::Seek(int frame) {
    Stop();
    // The upper bound is at least 1, so with aviNone the frame still settles on 1.
    frame_ = std::clamp(frame, 1, std::max(1, FrameCount()));
    Widget()->update();
}

// Reaching the stop frame counts one pass. With frames 1 to 8 and 2 repetitions, it shows 1 to 8,
// wraps, shows 1 to 8 again, then stops on the next tick with frame 8 still on show. Repetitions
// of 0 loop until stopped.
void TAnimate::NextFrame() {
    if (frame_ >= stopFrame_) {
        ++played_;
        if (repetitions_ > 0 && played_ >= repetitions_) {
            Stop();
            return;
        }
        frame_ = startFrame_;
    } else {
        ++frame_;
    }
    Widget()->update();
}

// Frames are drawn on a 48 x 48 design grid, scaled into the control (centred or at the
// top left): a sheet of paper (or folder, or screen), and a magnifier circling over it.
void TAnimate::DrawFrame(QPainter& p, const QRect& r) const {
    if (commonAVI_ == aviNone)
        return;
    // The grid is square, so the smaller side sets the scale. For a 100 x 80 control, side is 80
    // and scale is about 1.667; centred, the origin is (10, 0).
    int side = std::min(r.width(), r.height());
    if (side <= 0)
        return;
    p.save();
    double scale = side / double(kAnimFrameSize);
    QPointF origin =
        center_ ? QPointF(r.x() + (r.width() - side) / 2.0, r.y() + (r.height() - side) / 2.0)
                : QPointF(r.topLeft());
    p.translate(origin);
    p.scale(scale, scale);
    // The pen width is given in grid units, so it scales with the frame.
    QPen outline(QColor(64, 64, 64), 1.5);
    // The backdrop.
    switch (commonAVI_) {
    case aviFindFolder:
        p.setPen(outline);
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(6, 14, 30, 22));
        p.drawRect(QRectF(6, 10, 12, 4));
        break;
    case aviFindComputer:
        p.setPen(outline);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(6, 8, 30, 22));
        p.setBrush(QColor(40, 90, 160));
        p.drawRect(QRectF(9, 11, 24, 16));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(12, 32, 18, 4));
        break;
    default:
        p.setPen(outline);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF(
            {QPointF(8, 4), QPointF(28, 4), QPointF(36, 12), QPointF(36, 42), QPointF(8, 42)}));
        p.setPen(QPen(QColor(150, 150, 150), 1));
        for (int y = 14; y <= 36; y += 5)
            p.drawLine(QPointF(12, y), QPointF(32, y));
        break;
    }
    // The count is kept at least 1 so the division below never divides by zero.
    int n = std::max(1, FrameCount());
    // Frame 1 gives angle 0; frame 5 of 8 gives pi, the far side of the circle.
    double angle = 2 * M_PI * (frame_ - 1) / n;
    bool searching =
        commonAVI_ == aviFindFile || commonAVI_ == aviFindFolder || commonAVI_ == aviFindComputer;
    if (searching) {
        // The lens centre circles at radius 8 around grid point (24, 22).
        QPointF c(24 + 8 * std::cos(angle), 22 + 8 * std::sin(angle));
        p.setPen(QPen(QColor(90, 60, 30), 4, Qt::SolidLine, Qt::RoundCap));
        // The handle is drawn before the lens, so the half-transparent lens sits over its inner
        // end.
        p.drawLine(c + QPointF(6, 6), c + QPointF(14, 14));
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.setBrush(QColor(170, 210, 255, 170));
        p.drawEllipse(c, 8, 8);
    } else {
        // Copying, recycling, deleting: a sheet flies from left to right.
        double t = (frame_ - 1) / double(n);
        p.setPen(outline);
        p.setBrush(QColor(255, 255, 220));
        // t runs from 0 to (n-1)/n. Over 12 frames the sheet moves from x 4 to 31.5 and rises by
        // up to 10 units in an arc.
        p.drawRect(QRectF(4 + t * 30, 20 - 10 * std::sin(t * M_PI), 10, 12));
    }
    // Restores the transform and pens so paintEvent's painter is left as it was.
    p.restore();
}
