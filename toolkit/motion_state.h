#pragma once
// States of the gesture interpretation that turns raw touches and clicks into presses, holds,
// moves and releases (the web display's and the input devices').

constexpr int MOTION_STATE_NONE = 0;
constexpr int MOTION_STATE_INIT = 1;
constexpr int MOTION_STATE_HOLDING = 2;
constexpr int MOTION_STATE_MOVING = 3;
constexpr int MOTION_STATE_ERROR = 4;
