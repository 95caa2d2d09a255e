// A press whose release a modal message box swallows leaves its control
// pressed: a slider paged by a click in its groove pages on and on, raising
// the same message at every step. The message function therefore ends such a
// press once its box is closed, with a release of its own that the handlers
// do not take for the user's.
#pragma once

class QEvent;

// Starts watching which control a mouse press lands on. Once is enough.
void watchMousePresses();
// Posts a release to the control that holds a press, if any: it arrives once
// the handler that raised the message has returned.
void releaseHeldMouse();
// True for the release that releaseHeldMouse() sends.
bool isReleaseAfterMessage(const QEvent *event);
