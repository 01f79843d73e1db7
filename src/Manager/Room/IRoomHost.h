// What a feature of the live room reaches of the controller that owns it: the room's services, the main window's
// views and the sibling features. The controller implements it; a test of one feature implements it with doubles.
//
// Threads: UI thread only.
#pragma once

#include "UI/View/IRoomView.h"

struct RoomServices;

class IRoomHost {
public:
    // The services, valid between the controller's Load and UnLoad (every pointer null outside them).
    virtual const RoomServices& Services() const = 0;
    // The main window's views; null while the main window does not exist.
    virtual IRoomView* View() const = 0;

protected:
    ~IRoomHost() = default;
};
