// Failed members of one restore: the first few get a message box each, the rest only their
// line in the list; at the end one message says how many more there were. A plain counter,
// so the rule stays the same whatever shows the boxes.
#pragma once

class MessageFlood {
public:
    static constexpr int kBoxesShown = 3;
    explicit MessageFlood(int boxes = kBoxesShown) : boxes_(boxes) {}

    // One more failed member: true when it gets a box of its own, false when it is only
    // counted for the closing message.
    bool TakeBox()
    {
        if (shown_ < boxes_) {
            ++shown_;
            return true;
        }
        ++held_;
        return false;
    }
    // Failed members that got no box of their own; the closing message is due when above 0.
    int Held() const { return held_; }

private:
    int boxes_;
    int shown_ = 0;
    int held_ = 0;
};
