#pragma once
// Test hooks of the boxes. Defined in boxes/.

// Back to the start-up state without touching the settings (boxes.h).
void ResetBoxes();
