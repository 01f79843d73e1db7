// List rows whose windows the list recycles: a row window shows one record (its user data) and the record knows the
// window that shows it (`itemWnd`), so a late answer of a record paints only its own window and a window never points
// at a record that is gone.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>

#include "toolkit/SWindow.h"

namespace recycledrows {

// The record `row` shows now, or null.
template <class Record>
Record* Shown(toolkit::SWindow* row) {
    return reinterpret_cast<Record*>(row->GetUserData());
}

// Parts every record of `records` from its window; done before a new list replaces them.
template <class Records>
void DetachAll(const Records& records) {
    for (auto* old : records) {
        if (!old->itemWnd) continue;
        old->itemWnd->SetUserData(0);
        old->itemWnd = nullptr;
    }
}

// Binds `record` to `row`: the record the window showed before, and the window that showed `record`, part.
template <class Record>
void Bind(Record* record, toolkit::SWindow* row) {
    if (Record* previous = Shown<Record>(row); previous && previous != record) previous->itemWnd = nullptr;
    if (record->itemWnd && record->itemWnd != row) record->itemWnd->SetUserData(0);
    record->itemWnd = row;
    row->SetUserData(reinterpret_cast<uintptr_t>(record));
}

// Once per window: its end parts it from the record it shows.
template <class Record>
void PartOnDestroy(toolkit::SWindow* row) {
    row->SubscribeEvent(toolkit::EVT_DESTROY, [row](toolkit::EventArgs*) {
        if (Record* shown = Shown<Record>(row); shown && shown->itemWnd == row) shown->itemWnd = nullptr;
        row->SetUserData(0);
        return false;
    });
}

}  // namespace recycledrows
