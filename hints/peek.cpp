#include "hints/peek.h"

#include "board/background.h"
#include "board/rendering.h"
#include "board/screen.h"
#include "geometry/puzzle_model.h"
#include "platform/graphics.h"
#include "platform/ui.h"
#include "services/state_flags.h"
#include "timers/timer.h"

namespace {
uint32_t peekDuration = kPeekMilliseconds;

// The board rectangle (inclusive) that the client area shows at the scroll position.
Rect VisibleBoard() {
    const Rect client = ClientRect();
    return {scrollX, scrollY, scrollX + client.Width() - 1, scrollY + client.Height() - 1};
}
} // namespace

void DrawPeekPicture() {
    const BoardPoint at = PicturePlace();
    BitBlt(backBuffer, at.x, at.y, pictureWidth, pictureHeight, &pictureDC, 0, 0, Rop::SrcCopy);
    DrawCutLines(backBuffer, at.x, at.y);
}

void Peek() {
    if (!backBuffer.GetBitmap()) return;
    {
        TimerListGuard guard;
        peekOverlay = DrawPeekPicture;
        SetFlags(FlagPeeking);
        CopyBackground(ClientRect(), true); // the overlay follows: pieces and boxes hidden
        Present(VisibleBoard());
    }
    // The surface is painted by the UI thread: it must be on screen before the wait, and
    // what the user does meanwhile must not reach the board afterwards.
    PumpMessages();
    WaitDroppingInput(peekDuration);
    TimerListGuard guard;
    ClearFlags(FlagPeeking);
    RedrawWindowRect(ClientRect());
    Present(VisibleBoard());
}

void SetPeekDuration(uint32_t ms) {
    peekDuration = ms ? ms : kPeekMilliseconds;
}
