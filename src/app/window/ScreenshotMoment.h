#pragma once
// When --screenshot takes the window's picture: once the completed update has
// been drawn and the news page has loaded and been drawn. A news server that
// does not answer keeps the loading picture up for good, so the news page is
// waited for only so long.

namespace launcher {

class NewsView;

class ScreenshotMoment {
public:
    // Status ticks (500 ms each) to wait for the news page after the update
    // has completed.
    static constexpr int kNewsPatienceTicks = 20;

    // One status tick: whether the update has completed and whether the news
    // view has settled. True once: at the tick the picture is to be taken.
    bool Tick(bool updateCompleted, bool newsSettled);

private:
    int completedTicks_ = 0;
    int settledTicks_ = 0;
    bool taken_ = false;
};

// The news page has loaded (the loading picture is gone), or the view draws
// its own pages without the web engine, at once.
bool NewsSettled(const NewsView& view);

}  // namespace launcher
