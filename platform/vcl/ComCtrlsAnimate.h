// The system animations.
// Included through ComCtrls.h.
#pragma once

#include "Controls.h"

class QPainter;
class QRect;
class QTimer;
enum TCommonAVI {
    aviNone,
    aviFindFolder,
    aviFindFile,
    aviFindComputer,
    aviCopyFiles,
    aviCopyFile,
    aviRecycleFile,
    aviEmptyRecycle,
    aviDeleteFile
};

// The system animations are drawn by the control itself, frame by frame on a timer.
class TAnimate : public TWinControl {
    STEWARD_CLASS(TAnimate, TWinControl)
    explicit TAnimate(TComponent* owner);
    ~TAnimate() override;

    TCommonAVI CommonAVI() const { return commonAVI_; }
    void SetCommonAVI(TCommonAVI v);
    bool Active() const;
    void SetActive(bool v);
    // Frames are numbered from 1.
    int FrameCount() const;
    int StartFrame() const { return startFrame_; }
    void SetStartFrame(int v);
    int StopFrame() const { return stopFrame_; }
    void SetStopFrame(int v);
    // How often the frames play (0: until stopped).
    int Repetitions() const { return repetitions_; }
    void SetRepetitions(int v) { repetitions_ = v; }
    bool Center() const { return center_; }
    void SetCenter(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    int FrameWidth() const;
    int FrameHeight() const;
    // The frame on show.
    int CurrentFrame() const { return frame_; }
    void Play(int fromFrame, int toFrame, int count);
    void Stop();
    void Reset();
    void Seek(int frame);

    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;
    TNotifyEvent OnStart;
    TNotifyEvent OnStop;

    void Loaded() override;

private:
    friend class TAnimateWidget;
    void NextFrame();
    void DrawFrame(QPainter& p, const QRect& r) const;
    TCommonAVI commonAVI_ = aviNone;
    int startFrame_ = 1, stopFrame_ = 0, repetitions_ = 0;
    bool center_ = true, transparent_ = true;
    bool activeWanted_ = false;
    int frame_ = 1;
    int played_ = 0;
    QTimer* timer_ = nullptr;
};
